#pragma once

#include <QLoggingCategory>
#include <QString>

// Logging categories "ovrane.<category>" (for example ovrane.persistence). User data
// (paths, names) goes through Log::privateText, which hides it unless the debug setting
// OVRANE_LOG_PRIVATE=1 is in the environment; identifiers and counts are logged as they are.
namespace Log {

// The category "ovrane.<name>", created once and kept for the life of the process.
const QLoggingCategory& category(const char* name);

bool showsPrivateData();
QString privateText(const QString& text);

} // namespace Log

#define OVRANE_LOG_DEBUG(name) qCDebug(Log::category(name))
#define OVRANE_LOG_INFO(name) qCInfo(Log::category(name))
#define OVRANE_LOG_WARNING(name) qCWarning(Log::category(name))
#define OVRANE_LOG_ERROR(name) qCCritical(Log::category(name))
