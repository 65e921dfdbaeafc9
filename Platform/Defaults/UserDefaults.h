#pragma once

#include <QMutex>
#include <QObject>
#include <QSettings>
#include <QVariant>

#include <memory>
#include <optional>

// User preferences, one INI file per suite in the settings folder: the standard suite is
// ~/.config/Ovrane/Ovrane.conf; UI tests use a suite of their own that is cleared at launch.
// Safe to use from any thread; valueChanged is emitted on the thread that wrote.
class UserDefaults : public QObject {
    Q_OBJECT
public:
    static constexpr const char* standardSuiteName = "Ovrane";

    explicit UserDefaults(const QString& suiteName = QString::fromLatin1(standardSuiteName), QObject* parent = nullptr);
    ~UserDefaults() override;

    // The process-wide standard suite.
    static UserDefaults& standard();

    QString suiteName() const { return m_suiteName; }
    QString filePath() const;

    bool contains(const QString& key) const;
    // An invalid QVariant when absent.
    QVariant value(const QString& key) const;
    // A Boolean value; a value stored with another type gives std::nullopt, like an absent one.
    std::optional<bool> boolValue(const QString& key) const;
    std::optional<QString> stringValue(const QString& key) const;
    std::optional<double> doubleValue(const QString& key) const;

    void setValue(const QString& key, const QVariant& value);
    void remove(const QString& key);
    // Removes every key of the suite (the UI-testing suite is cleared this way).
    void clear();
    // Writes pending changes to disk.
    void sync();

signals:
    void valueChanged(const QString& key);

private:
    QString m_suiteName;
    mutable QMutex m_mutex;
    std::unique_ptr<QSettings> m_settings;
};
