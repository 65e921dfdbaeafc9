#pragma once

#include "Search/DesktopSearchSource.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QVariant>

#include <functional>
#include <QObject>

// The search index offered to the desktop's own search over D-Bus, under one bus name: the
// GNOME Shell search provider (org.gnome.Shell.SearchProvider2) and the KRunner runner
// (org.kde.krunner1). Both answer from the index file on a pool thread (the shells drop slow
// providers, and the window must not wait for them) and open a result in the application.
namespace DesktopSearchProviders {

inline constexpr const char* serviceName = "fr.ovrane.Ovrane.SearchProvider";
inline constexpr const char* gnomeObjectPath = "/fr/ovrane/Ovrane/SearchProvider";
inline constexpr const char* krunnerObjectPath = "/fr/ovrane/Ovrane/Runner";

// Registers both objects and the bus name on the connection; false when the name is taken
// or an object cannot be registered. The objects are children of `owner`.
bool registerOn(QDBusConnection connection, const DesktopSearchSource& source, QObject* owner);

// Answers a call later: `work` runs on a pool thread and its value is the reply (the caller has
// marked the call's reply as delayed).
void replyLater(const QDBusConnection& connection, const QDBusMessage& call, std::function<QVariant()> work);

} // namespace DesktopSearchProviders
