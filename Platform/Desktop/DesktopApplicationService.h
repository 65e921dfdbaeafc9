#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>

#include <functional>

// The application as the desktop reaches it over D-Bus (org.freedesktop.Application): bring
// it forward, open addresses, run one of the desktop entry's actions. Registered by the running
// instance under its bus name, so a launcher that speaks D-Bus needs no new process.
class DesktopApplicationService : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Application")
public:
    static constexpr const char* serviceName = "fr.ovrane.Ovrane";
    static constexpr const char* objectPath = "/fr/ovrane/Ovrane";

    struct Handlers {
        std::function<void()> activate;
        std::function<void(const QStringList& uris)> open;
        // The action's name as the desktop entry gives it; false for an unknown action.
        std::function<bool(const QString& action)> activateAction;
    };

    explicit DesktopApplicationService(Handlers handlers, QObject* parent = nullptr);

    // Registers this object and the bus name; false when either is refused.
    bool registerOn(QDBusConnection connection);

public slots:
    void Activate(const QVariantMap& platformData);
    void Open(const QStringList& uris, const QVariantMap& platformData);
    void ActivateAction(const QString& actionName, const QVariantList& parameter, const QVariantMap& platformData);

private:
    Handlers m_handlers;
};
