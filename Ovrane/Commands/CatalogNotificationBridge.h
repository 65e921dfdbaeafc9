#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

class CloudSyncMonitor;
class DuplicateMerger;
class LibraryViewModel;
class NotificationHub;

// Turns the application's notifications into actions of one catalogue window's state: select
// the object asked for, reload after an import or an edit elsewhere, reload and reindex after
// a restore. Other computers' changes are taken in as they land, a few times a second at most
// (the rows of the objects they changed; the list only when objects came, went or were
// renamed), and once more when their import ends, when the duplicates are merged if the
// import may have brought some. What the mirror did by itself that the user must hear of at
// once (the catalogue joined another one) shows in the window's notice. It lives as long as the window it is parented to.
class CatalogNotificationBridge : public QObject {
    Q_OBJECT
public:
    // `merger`: the application's one merger (none: remote changes only reload).
    CatalogNotificationBridge(LibraryViewModel& state, DuplicateMerger* merger, NotificationHub& hub, QObject* window);

    // Posts what the sync monitor hears of other computers' changes on the hub, for every
    // window: their landing during an import, the end of an import that brought some, and a
    // notice of the mirror that is told at once.
    static void relay(CloudSyncMonitor& monitor, NotificationHub& hub, QObject* owner);

    // The handlers (called by the hub's signals; public for tests).
    void openObject(const QString& searchIdentifier);
    void reload();
    void remoteChange(bool mayHoldDuplicates = true);
    void remoteChangesLanded();
    void restore();
    void cloudNotice(const QString& text);

signals:
    // An object asked for from outside is being selected: the identifier the application kept
    // for a window that was not listening yet is spent.
    void openObjectTaken();

private:
    QPointer<LibraryViewModel> m_state;
    QPointer<DuplicateMerger> m_merger;
    QTimer m_landed; // gathers the landings of a long import
};
