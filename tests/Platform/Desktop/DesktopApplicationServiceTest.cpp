/*
 * Plays the desktop's side of application activation over a private message bus. One connection
 * registers the service, a second tries for the same name and is refused, and a third calls the
 * three methods as a launcher would. The callbacks given to the service only record what reaches
 * them, and the records are compared at the end.
 */
#include "Desktop/DesktopApplicationService.h"

#include "PrivateBus.h"

#include <QDBusConnection>
#include <QDBusMessage>

#include <gtest/gtest.h>

TEST(DesktopApplicationService, TheDesktopActivatesOpensAndRunsActionsOverABus)
{
    PrivateBus bus;
    ASSERT_FALSE(bus.address.isEmpty()) << "dbus-daemon did not start";
    int activations = 0;
    QStringList opened;
    QStringList actions;
    DesktopApplicationService service({[&] { ++activations; }, [&](const QStringList& uris) { opened += uris; },
                                       [&](const QString& action) {
                                           actions.append(action);
                                           return true;
                                       }});
    QDBusConnection application = QDBusConnection::connectToBus(bus.address, QStringLiteral("application"));
    ASSERT_TRUE(service.registerOn(application));
    // A second instance cannot take the name.
    DesktopApplicationService other({});
    EXPECT_FALSE(other.registerOn(QDBusConnection::connectToBus(bus.address, QStringLiteral("other"))));

    QDBusConnection launcher = QDBusConnection::connectToBus(bus.address, QStringLiteral("launcher"));
    const auto call = [&](const char* method, const QVariantList& arguments) {
        QDBusMessage message = QDBusMessage::createMethodCall(QLatin1String(DesktopApplicationService::serviceName),
                                                              QLatin1String(DesktopApplicationService::objectPath),
                                                              QStringLiteral("org.freedesktop.Application"), QLatin1String(method));
        message.setArguments(arguments);
        // Service and caller live on the same thread, so the wait has to keep processing events. A
        // plain blocking call would keep the service from answering until the five seconds ran
        // out.
        return launcher.call(message, QDBus::BlockWithGui, 5000);
    };
    EXPECT_EQ(call("Activate", {QVariantMap()}).type(), QDBusMessage::ReplyMessage);
    EXPECT_EQ(call("Open", {QStringList{QStringLiteral("ovrane://object/A")}, QVariantMap()}).type(), QDBusMessage::ReplyMessage);
    EXPECT_EQ(call("ActivateAction", {QStringLiteral("missing-files"), QVariant::fromValue(QVariantList()), QVariantMap()}).type(),
              QDBusMessage::ReplyMessage);
    // The exact values show that each request reached its own callback once: neither opening an
    // address nor running an action counts as a further activation.
    EXPECT_EQ(activations, 1);
    EXPECT_EQ(opened, QStringList{QStringLiteral("ovrane://object/A")});
    EXPECT_EQ(actions, QStringList{QStringLiteral("missing-files")});
}
