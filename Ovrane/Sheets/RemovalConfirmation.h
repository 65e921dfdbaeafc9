#pragma once

#include "Catalog/ProtectiveCopier.h"

#include <QList>
#include <QMessageBox>
#include <QObject>
#include <QPointer>

class LibraryOperations;
class LibraryViewModel;
class Object3D;
class QWidget;

// The catalogue window's confirmation before objects leave the catalogue: shown, window-modal,
// while the state's `objectsPendingRemoval` is not empty. "Retirer du catalogue" (Return)
// confirms, "Annuler" (Escape) and every dismissal empty the pending list. Removing several
// objects first takes a fresh protective copy; when it fails nothing is removed and the state
// shows the protection failure.
class RemovalConfirmation : public QObject {
    Q_OBJECT
public:
    RemovalConfirmation(QWidget* window, LibraryViewModel& viewModel, LibraryOperations& operations,
                        ProtectiveCopier backups);

    // "Retirer « name » du catalogue ?" for one object, else the plural with the count.
    static QString title(const QList<Object3D*>& objects);
    // Takes and empties the pending list (the dialog closes), then removes.
    void confirmRemoval();

    QMessageBox* dialog() const { return m_dialog; }

private:
    void update();

    QWidget* m_window;
    LibraryViewModel& m_viewModel;
    LibraryOperations& m_operations;
    ProtectiveCopier m_backups;
    QPointer<QMessageBox> m_dialog;
};
