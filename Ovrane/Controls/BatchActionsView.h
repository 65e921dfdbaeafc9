#pragma once

#include "Catalog/ProtectiveCopier.h"
#include "Catalog/SelectionSummary.h"

#include <QDialog>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>

class LibraryOperations;
class LibraryViewModel;
class Object3D;
class QLabel;
class QLineEdit;
class QPushButton;
class QStringListModel;
class QToolButton;

// The panel that acts on a multiple selection: add it to a library or to a new one, take it
// out of a library holding all of it, send it to the slicer, mark or unmark it as favourite,
// set one printer, one material and one more tag on every object, and ask for its removal from
// the catalogue (the window confirms). Replacing printers or materials is protected by a fresh
// copy first; only adding a tag is not.
class BatchActionsView : public QWidget {
    Q_OBJECT
public:
    // The slicer hand-over of the file actions: its menu title and the action.
    struct Slicer {
        QString title;
        std::function<void(const QList<Object3D*>& objects)> send;
    };

    BatchActionsView(LibraryViewModel& viewModel, LibraryOperations& operations, ProtectiveCopier backups,
                     Slicer slicer = {}, QWidget* parent = nullptr);

    // The known tag names that begin with the typed tag (case and accents ignored), at most 8.
    QStringList tagSuggestions() const;
    // The action of "Appliquer à la sélection" on the given objects.
    void applyGroupedMetadata(const QList<Object3D*>& objects);

    QLabel* countLabel() const { return m_count; }
    QToolButton* addMenuButton() const { return m_addMenu; }
    QToolButton* removeMenuButton() const { return m_removeMenu; }
    QPushButton* favoriteButton() const { return m_favorite; }
    QLineEdit* printerField() const { return m_printer; }
    QLineEdit* materialField() const { return m_material; }
    QLineEdit* tagField() const { return m_tag; }
    QPushButton* applyButton() const { return m_apply; }
    QPushButton* removeButton() const { return m_remove; }
    QDialog* newLibrarySheet() const { return m_newLibrarySheet; }

private:
    void refresh();
    // The selection shown, in name order (made when an action runs).
    QList<Object3D*> selectedObjects() const;
    void updateApply();
    void updateSuggestions();

    LibraryViewModel& m_viewModel;
    LibraryOperations& m_operations;
    ProtectiveCopier m_backups;
    Slicer m_slicer;
    std::shared_ptr<const SelectionSummary> m_selection;
    QLabel* m_count;
    QToolButton* m_addMenu;
    QToolButton* m_removeMenu;
    QPushButton* m_slicerButton;
    QPushButton* m_favorite;
    QLineEdit* m_printer;
    QLineEdit* m_material;
    QLineEdit* m_tag;
    QStringListModel* m_suggestions;
    QPushButton* m_apply;
    QPushButton* m_remove;
    QPointer<QDialog> m_newLibrarySheet;
};
