/*
 * Puts both provider objects and the bus name on one connection, and gives the providers their
 * shared way of answering a call from a pool thread.
 */
#include "Search/DesktopSearchProviders.h"

#include "Concurrency/WorkPools.h"
#include "Search/GnomeShellSearchProvider.h"
#include "Search/KRunnerRunner.h"

#include <QDBusConnectionInterface>
#include <QThreadPool>

namespace DesktopSearchProviders {

bool registerOn(QDBusConnection connection, const DesktopSearchSource& source, QObject* owner)
{
    KRunnerRunner::registerTypes();
    auto* gnome = new GnomeShellSearchProvider(source, owner);
    auto* krunner = new KRunnerRunner(source, owner);
    // The objects go up before the name, so whoever sees the name appear finds both paths served.
    if (!connection.registerObject(QLatin1String(gnomeObjectPath), gnome, QDBusConnection::ExportAllSlots) ||
        !connection.registerObject(QLatin1String(krunnerObjectPath), krunner, QDBusConnection::ExportAllSlots)) {
        connection.unregisterObject(QLatin1String(gnomeObjectPath));
        delete gnome;
        delete krunner;
        return false;
    }
    return connection.registerService(QLatin1String(serviceName));
}

void replyLater(const QDBusConnection& connection, const QDBusMessage& call, std::function<QVariant()> work)
{
    WorkPools::general().start([connection, call, work = std::move(work)] {
        // The captured connection is const in this lambda while send is not, hence the temporary
        // copy, which refers to the same connection.
        QDBusConnection(connection).send(call.createReply(work()));
    });
}

} // namespace DesktopSearchProviders
