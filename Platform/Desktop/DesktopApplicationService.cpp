/*
 * Passes incoming D-Bus calls on to the handlers given at construction, skipping any left unset;
 * the object is exported before the bus name is claimed, so a caller that finds the name also
 * finds the object behind it.
 */
#include "Desktop/DesktopApplicationService.h"

DesktopApplicationService::DesktopApplicationService(Handlers handlers, QObject* parent)
    : QObject(parent)
    , m_handlers(std::move(handlers))
{
}

bool DesktopApplicationService::registerOn(QDBusConnection connection)
{
    if (!connection.registerObject(QLatin1String(objectPath), this, QDBusConnection::ExportAllSlots))
        return false;
    if (connection.registerService(QLatin1String(serviceName)))
        return true;
    // A refused name undoes the export, so a failed registration leaves nothing of this object on
    // the connection.
    connection.unregisterObject(QLatin1String(objectPath));
    return false;
}

void DesktopApplicationService::Activate(const QVariantMap&)
{
    if (m_handlers.activate)
        m_handlers.activate();
}

void DesktopApplicationService::Open(const QStringList& uris, const QVariantMap&)
{
    if (m_handlers.open)
        m_handlers.open(uris);
}

void DesktopApplicationService::ActivateAction(const QString& actionName, const QVariantList&, const QVariantMap&)
{
    if (m_handlers.activateAction)
        m_handlers.activateAction(actionName);
}
