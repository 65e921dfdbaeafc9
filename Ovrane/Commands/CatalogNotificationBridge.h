#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

class DuplicateMerger;
class LibraryViewModel;
class NotificationHub;

// Turns the application's notifications into actions of one catalogue window's state: select
// the object asked for, reload after an import or an edit elsewhere, reload and have duplicates
// merged after remote changes, reload and reindex after a restore. It lives as long as the
// window it is parented to.
class CatalogNotificationBridge : public QObject {
    Q_OBJECT
public:
    // `merger`: the application's one merger (none: remote changes only reload).
    CatalogNotificationBridge(LibraryViewModel& state, DuplicateMerger* merger, NotificationHub& hub, QObject* window);

    // The five handlers (called by the hub's signals; public for tests).
    void openObject(const QString& searchIdentifier);
    void reload();
    void remoteChange();
    void restore();

signals:
    // An object asked for from outside is being selected: the identifier the application kept
    // for a window that was not listening yet is spent.
    void openObjectTaken();

private:
    QPointer<LibraryViewModel> m_state;
    QPointer<DuplicateMerger> m_merger;
};
