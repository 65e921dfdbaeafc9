/*
 * Creates categories on first request and keeps them in one map behind a mutex, so threads can ask
 * for the same name at once. Entries are not erased, which keeps the returned references valid.
 */
#include "Logging/Log.h"

#include <QByteArray>
#include <QMutex>

#include <map>
#include <memory>
#include <string>

namespace Log {

const QLoggingCategory& category(const char* name)
{
    // QLoggingCategory keeps a pointer to its name, so names live as long as their category.
    struct Entry {
        QByteArray fullName;
        std::unique_ptr<QLoggingCategory> category;
    };
    static QMutex mutex;
    static std::map<std::string, Entry> categories;
    QMutexLocker lock(&mutex);
    auto it = categories.find(name);
    if (it == categories.end()) {
        Entry entry;
        entry.fullName = QByteArray("ovrane.") + name;
        // The category points at fullName's heap characters, which stay in place when the entry
        // moves into the map.
        entry.category = std::make_unique<QLoggingCategory>(entry.fullName.constData());
        it = categories.emplace(name, std::move(entry)).first;
    }
    return *it->second.category;
}

bool showsPrivateData()
{
    // Read once, at the first call; changing the variable later has no effect.
    static const bool shown = qEnvironmentVariableIntValue("OVRANE_LOG_PRIVATE") == 1;
    return shown;
}

QString privateText(const QString& text)
{
    return showsPrivateData() ? text : QStringLiteral("<private>");
}

} // namespace Log
