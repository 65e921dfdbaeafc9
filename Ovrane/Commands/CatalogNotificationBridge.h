#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>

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
    struct Hooks {
        // Clears the identifier the application kept for a window that was not listening yet.
        std::function<void()> clearPendingOpenObject;
        // The application's one merger (none: remote changes only reload).
        DuplicateMerger* merger = nullptr;
    };

    CatalogNotificationBridge(LibraryViewModel& state, Hooks hooks, NotificationHub& hub, QObject* window);

    // The five handlers (called by the hub's signals; public for tests).
    void openObject(const QString& searchIdentifier);
    void reload();
    void remoteChange();
    void restore();

private:
    QPointer<LibraryViewModel> m_state;
    Hooks m_hooks;
};
