#pragma once

#include <QObject>
#include <QString>

// The application's notification centre: one object per process with one signal per
// notification name. Posting from any thread is allowed; observers always hear the signal on
// the GUI thread (at once when posted there, queued otherwise).
class NotificationHub : public QObject {
    Q_OBJECT
public:
    // The notification names, as other parts of the system know them.
    static constexpr const char* catalogDidChangeName = "OvraneCatalogDidChange";
    static constexpr const char* externalImportRequestedName = "OvraneExternalImportRequested";
    static constexpr const char* openObjectName = "OvraneOpenObject";
    static constexpr const char* didImportName = "OvraneDidImport";
    static constexpr const char* cloudDidImportName = "OvraneCloudKitDidImport";
    static constexpr const char* cloudChangesLandedName = "OvraneCloudChangesLanded";
    static constexpr const char* backupDidRestoreName = "OvraneBackupDidRestore";
    static constexpr const char* cloudNoticeName = "OvraneCloudNotice";
    // The user-info key of openObject.
    static constexpr const char* searchIdentifierKey = "searchIdentifier";

    // The process's hub, made on first use and living on the GUI thread.
    static NotificationHub& shared();

    void postCatalogDidChange();
    void postExternalImportRequested();
    void postOpenObject(const QString& searchIdentifier);
    void postDidImport();
    // An import of other computers' changes ended having brought some; whether they may hold
    // twins of records (the merge of duplicates runs only then).
    void postCloudDidImport(bool mayHoldDuplicates);
    // Other computers' changes were saved into the catalogue while an import goes on.
    void postCloudChangesLanded();
    void postBackupDidRestore();
    // The mirror did by itself something every window tells at once (the catalogue joined
    // another one): what the user reads.
    void postCloudNotice(const QString& text);

signals:
    void catalogDidChange();
    void externalImportRequested();
    void openObject(const QString& searchIdentifier);
    void didImport();
    void cloudDidImport(bool mayHoldDuplicates);
    void cloudChangesLanded();
    void backupDidRestore();
    void cloudNotice(const QString& text);

private:
    NotificationHub();
    template <class Emit>
    void deliver(Emit emitSignal);
};
