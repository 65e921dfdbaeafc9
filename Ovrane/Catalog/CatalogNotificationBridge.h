#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

class CloudSyncMonitor;
class DuplicateMerger;
class LibraryViewModel;
class NotificationHub;
class Object3D;

// The road by which the application's notifications reach one window's catalogue state, the
// same for every window that shows objects. Every window reloads after an edit elsewhere and
// after a restored backup, and takes other computers' changes in as they land, a few times a
// second at most (the rows of the objects they changed; the list, off the GUI thread, only when
// objects came, went or were renamed), and once more when their import ends: what it heard of
// is taken, never kept. A catalogue window also selects the object asked for from outside,
// reloads after an import, reindexes after a restore, merges the duplicates an import from
// another computer may have brought, and shows in its notice what the mirror did by itself
// that the user must hear of at once (the catalogue joined another one). An object viewer
// answers none of these: it shows one object, which the main window opens and merges. It lives
// as long as the window it is parented to.
class CatalogNotificationBridge : public QObject {
    Q_OBJECT
public:
    enum class Window { catalogue, viewer };

    // `merger`: the application's one merger (none: remote changes only reload); a viewer
    // never asks it.
    CatalogNotificationBridge(LibraryViewModel& state, Window window, DuplicateMerger* merger, NotificationHub& hub,
                              QObject* parent);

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
    // The object asked for from outside is shown and selected: the window's commands act on it.
    void objectOpened(Object3D* object);
    // The catalogue holds no object with the identifier asked for from outside (after the
    // reload): the window that took the request says so.
    void openObjectMissed();

private:
    QPointer<LibraryViewModel> m_state;
    Window m_window;
    QPointer<DuplicateMerger> m_merger;
    QTimer m_landed; // gathers the landings of a long import
};
