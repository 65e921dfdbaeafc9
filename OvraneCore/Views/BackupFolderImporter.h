#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <functional>
#include <optional>

class BackupDestinationStore;
class QMessageBox;
class QWidget;

// The folder chooser of the backup views: the system's folder dialog, whose folder becomes
// the backup destination; a refusal shows the "Dossier refusé" alert.
class BackupFolderImporter : public QObject {
    Q_OBJECT

public:
    BackupFolderImporter(BackupDestinationStore& destination, QWidget* parent);

    // Shows the folder dialog (window-modal, not blocking).
    void present();
    // What the dialog answered: a folder, or nothing with `failed` when it could not open one.
    void handleSelection(const std::optional<QUrl>& folder, bool failed = false);

    // The text of the alert on screen, if any.
    std::optional<QString> failure() const { return m_failure; }

signals:
    // A folder was stored as the destination.
    void chosen();

private:
    void showFailure(const QString& text);

    BackupDestinationStore& m_destination;
    QWidget* m_parent;
    std::optional<QString> m_failure;
    QPointer<QMessageBox> m_alert;
};
