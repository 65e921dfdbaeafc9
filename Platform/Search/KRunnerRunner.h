#pragma once

#include "Search/DesktopSearchSource.h"

#include <QDBusArgument>
#include <QDBusContext>
#include <QList>
#include <QObject>
#include <QVariantMap>

// The KRunner runner (org.kde.krunner1) over the search index: matches come from a pool thread
// through a delayed reply; running a match opens the object.
// One match of the runner: identifier, text, icon name, type, relevance, properties.
struct KRunnerMatch {
    QString id;
    QString text;
    QString iconName;
    int type = 0;
    double relevance = 0;
    QVariantMap properties;
};
// One action of the runner: identifier, text, icon name.
struct KRunnerAction {
    QString id;
    QString text;
    QString iconName;
};
Q_DECLARE_METATYPE(KRunnerMatch)
Q_DECLARE_METATYPE(KRunnerAction)
QDBusArgument& operator<<(QDBusArgument& argument, const KRunnerMatch& match);
const QDBusArgument& operator>>(const QDBusArgument& argument, KRunnerMatch& match);
QDBusArgument& operator<<(QDBusArgument& argument, const KRunnerAction& action);
const QDBusArgument& operator>>(const QDBusArgument& argument, KRunnerAction& action);

class KRunnerRunner : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.krunner1")
public:
    explicit KRunnerRunner(DesktopSearchSource source, QObject* parent = nullptr);

    // Registers the structures above with the D-Bus type system (once per process).
    static void registerTypes();

public slots:
    QList<KRunnerAction> Actions();
    QList<KRunnerMatch> Match(const QString& query);
    void Run(const QString& matchId, const QString& actionId);

private:
    DesktopSearchSource m_source;
};
