/*
 * Turns calls from any thread into signals on the hub's own thread. Each post method wraps its
 * signal in a lambda and hands it to deliver(), which runs it at once or queues it.
 */
#include "Shared/NotificationHub.h"

#include <QCoreApplication>
#include <QThread>

NotificationHub::NotificationHub()
{
    // Without an application object yet, the hub stays on the thread that first asked for it.
    if (QCoreApplication* app = QCoreApplication::instance())
        moveToThread(app->thread());
}

NotificationHub& NotificationHub::shared()
{
    static NotificationHub* hub = new NotificationHub; // lives as long as the process
    return *hub;
}

template <class Emit>
void NotificationHub::deliver(Emit emitSignal)
{
    // On the hub's thread the observers have run by the time the post returns; from another thread
    // it returns before they do.
    if (QThread::currentThread() == thread())
        emitSignal();
    else
        QMetaObject::invokeMethod(this, emitSignal, Qt::QueuedConnection);
}

void NotificationHub::postCatalogDidChange()
{
    deliver([this] { emit catalogDidChange(); });
}

void NotificationHub::postExternalImportRequested()
{
    deliver([this] { emit externalImportRequested(); });
}

void NotificationHub::postOpenObject(const QString& searchIdentifier)
{
    // The text is captured by value because a queued call runs after the caller's reference may
    // have expired.
    deliver([this, searchIdentifier] { emit openObject(searchIdentifier); });
}

void NotificationHub::postDidImport()
{
    deliver([this] { emit didImport(); });
}

void NotificationHub::postCloudDidImport(bool mayHoldDuplicates)
{
    deliver([this, mayHoldDuplicates] { emit cloudDidImport(mayHoldDuplicates); });
}

void NotificationHub::postCloudChangesLanded()
{
    deliver([this] { emit cloudChangesLanded(); });
}

void NotificationHub::postBackupDidRestore()
{
    deliver([this] { emit backupDidRestore(); });
}

void NotificationHub::postCloudNotice(const QString& text)
{
    deliver([this, text] { emit cloudNotice(text); });
}
