/*
 * Wraps one QSettings INI file behind a mutex so that threads can share it. The typed readers go
 * through value(), which takes the lock itself, and turn a missing or unconvertible value into
 * nullopt. Writers change the settings under the lock and announce the change once it is released.
 */
#include "Defaults/UserDefaults.h"

#include "Paths/StandardPaths.h"

#include <QMetaType>

UserDefaults::UserDefaults(const QString& suiteName, QObject* parent)
    : QObject(parent)
    , m_suiteName(suiteName)
    , m_settings(std::make_unique<QSettings>(StandardPaths::configDirectory() + QLatin1Char('/') + suiteName + QStringLiteral(".conf"),
                                             QSettings::IniFormat))
{
}

UserDefaults::~UserDefaults()
{
    QMutexLocker lock(&m_mutex);
    m_settings->sync();
}

UserDefaults& UserDefaults::standard()
{
    // Built once, on the first call, even when several threads arrive together.
    static UserDefaults instance;
    return instance;
}

QString UserDefaults::filePath() const
{
    QMutexLocker lock(&m_mutex);
    return m_settings->fileName();
}

bool UserDefaults::contains(const QString& key) const
{
    QMutexLocker lock(&m_mutex);
    return m_settings->contains(key);
}

QVariant UserDefaults::value(const QString& key) const
{
    QMutexLocker lock(&m_mutex);
    return m_settings->value(key);
}

std::optional<bool> UserDefaults::boolValue(const QString& key) const
{
    // No lock is taken here: the mutex is not recursive, so value() would wait forever for one
    // this thread already held.
    const QVariant stored = value(key);
    if (!stored.isValid())
        return std::nullopt;
    // INI files keep every value as text; only the two Boolean spellings count as Booleans.
    if (stored.typeId() == QMetaType::Bool)
        return stored.toBool();
    const QString text = stored.toString();
    if (text == QLatin1String("true"))
        return true;
    if (text == QLatin1String("false"))
        return false;
    return std::nullopt;
}

std::optional<QString> UserDefaults::stringValue(const QString& key) const
{
    const QVariant stored = value(key);
    if (!stored.isValid() || !stored.canConvert<QString>())
        return std::nullopt;
    return stored.toString();
}

std::optional<double> UserDefaults::doubleValue(const QString& key) const
{
    const QVariant stored = value(key);
    if (!stored.isValid())
        return std::nullopt;
    bool ok = false;
    // Text that is not wholly a number fails: "12abc" gives nullopt, not 12.
    const double number = stored.toDouble(&ok);
    return ok ? std::optional<double>(number) : std::nullopt;
}

void UserDefaults::setValue(const QString& key, const QVariant& value)
{
    {
        QMutexLocker lock(&m_mutex);
        m_settings->setValue(key, value);
    }
    // Emitted outside the lock, since a directly connected slot may read the defaults again and
    // would deadlock.
    emit valueChanged(key);
}

void UserDefaults::remove(const QString& key)
{
    {
        QMutexLocker lock(&m_mutex);
        m_settings->remove(key);
    }
    emit valueChanged(key);
}

void UserDefaults::clear()
{
    {
        QMutexLocker lock(&m_mutex);
        m_settings->clear();
        m_settings->sync();
    }
    // Listeners get an empty key here, since the change covers the whole suite rather than one
    // key.
    emit valueChanged(QString());
}

void UserDefaults::sync()
{
    QMutexLocker lock(&m_mutex);
    m_settings->sync();
}
