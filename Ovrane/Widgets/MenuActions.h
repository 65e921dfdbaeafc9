#pragma once

#include <QAction>
#include <QMenu>
#include <QString>

// Menu items titled with a name shown verbatim (an "&" is not a mnemonic) whose action runs
// after the menu's signal has returned: what the action changes may rebuild the menu, which
// deletes the item that was triggered.
namespace MenuActions {

inline QString verbatim(const QString& name)
{
    return QString(name).replace(QLatin1Char('&'), QStringLiteral("&&"));
}

template <class Action>
QAction* add(QMenu* menu, const QString& name, QObject* context, Action action)
{
    QAction* item = menu->addAction(verbatim(name));
    QObject::connect(item, &QAction::triggered, context, std::move(action), Qt::QueuedConnection);
    return item;
}

} // namespace MenuActions
