#include "Shared/CommandRouter.h"

#include <QApplication>
#include <QWidget>
#include <QWindow>

CommandRouter::CommandRouter(QObject* parent)
    : QObject(parent)
{
    connect(qApp, &QApplication::focusWindowChanged, this, [this] {
        QWidget* window = QApplication::activeWindow();
        if (!window || window == m_active)
            return;
        m_active = window;
        emit activeWindowChanged(window);
    });
}

void CommandRouter::publish(QWidget* window, const char* key, QObject* value)
{
    window->setProperty(key, QVariant::fromValue(QPointer<QObject>(value)));
}

QObject* CommandRouter::value(const QWidget* window, const char* key)
{
    return window ? window->property(key).value<QPointer<QObject>>().data() : nullptr;
}

QObject* CommandRouter::focusedValue(const char* key) const
{
    return value(m_active, key);
}

void CommandRouter::contributeMenus(QMenuBar* bar, QMainWindow* window)
{
    for (const MenuContributor& contributor : m_contributors)
        contributor(bar, window, *this);
}
