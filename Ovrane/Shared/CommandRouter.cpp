/*
 * Finds which published objects the menus should act on, given where the focus is. Focus and
 * activation changes lead to follow(), which walks the scenes from the focus widget outwards,
 * moves the event filters onto them and compares the value under each key with the one last
 * announced. Publishing sets a dynamic property, which the filter hears and answers with a
 * deferred follow(). However many keys changed, one pass emits a single signal.
 */
#include "Shared/CommandRouter.h"

#include <QApplication>
#include <QDynamicPropertyChangeEvent>
#include <QMainWindow>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <utility>

CommandRouter::CommandRouter(QObject* parent)
    : QObject(parent)
{
    connect(qApp, &QApplication::focusWindowChanged, this, [this] {
        QWidget* window = QApplication::activeWindow();
        // No window is active while another application has the focus; the last one is kept, so
        // the menus still have a target.
        if (!window || window == m_active)
            return;
        m_active = window;
        emit activeWindowChanged(window);
        follow();
    });
    // Within the active window the focus may move into another scene (a viewer's tab).
    connect(qApp, &QApplication::focusChanged, this, [this] { follow(); });
}

void CommandRouter::publish(QWidget* scene, const char* key, QObject* value)
{
    // A dynamic property: setting it tells the scene (QEvent::DynamicPropertyChange), where
    // the router hears it.
    scene->setProperty(key, QVariant::fromValue(QPointer<QObject>(value)));
}

QObject* CommandRouter::value(const QWidget* scene, const char* key)
{
    // A missing property converts to a null QPointer, and so does one whose object has been
    // destroyed: both read as nothing published.
    return scene ? scene->property(key).value<QPointer<QObject>>().data() : nullptr;
}

QWidget* CommandRouter::sceneOf(QWidget* widget)
{
    for (QWidget* ancestor = widget; ancestor; ancestor = ancestor->parentWidget()) {
        if (qobject_cast<QMainWindow*>(ancestor) || ancestor->isWindow())
            return ancestor;
    }
    return nullptr;
}

QList<QWidget*> CommandRouter::focusPath() const
{
    QList<QWidget*> path;
    if (!m_active)
        return path;
    // A window remembers its focus widget while inactive, so the path still starts there; without
    // one it starts at the window itself.
    QWidget* start = m_active->focusWidget() ? m_active->focusWidget() : m_active.data();
    // With the focus in a main window nested inside a host window, the path is the nested one,
    // then the host. A top-level window ends the walk.
    for (QWidget* scene = sceneOf(start); scene; scene = scene->isWindow() ? nullptr : sceneOf(scene->parentWidget()))
        path.append(scene);
    return path;
}

QObject* CommandRouter::focusedValue(const char* key) const
{
    for (QWidget* scene : focusPath())
        if (QObject* published = value(scene, key))
            return published;
    return nullptr;
}

void CommandRouter::follow()
{
    // Filters come off the scenes that left the path, so publishing there no longer triggers a
    // pass.
    const QList<QWidget*> path = focusPath();
    for (const QPointer<QWidget>& watched : std::as_const(m_watched))
        if (watched && !path.contains(watched.data()))
            watched->removeEventFilter(this);
    m_watched.clear();
    for (QWidget* scene : path) {
        scene->installEventFilter(this); // installed once however often it is asked
        m_watched.append(scene);
    }

    bool changed = false;
    for (std::size_t i = 0; i < keys.size(); ++i) {
        QObject* now = focusedValue(keys[i]);
        // A value destroyed since counts as changed, whatever comes at its address.
        if (now != m_raw[i] || (m_raw[i] && !m_values[i])) {
            m_values[i] = now;
            // The bare address outlives the object: a set address beside a null QPointer reveals a
            // destroyed value. It is compared, not dereferenced.
            m_raw[i] = now;
            changed = true;
        }
    }
    if (changed)
        emit focusedValuesChanged();
}

bool CommandRouter::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::DynamicPropertyChange) {
        const QByteArray name = static_cast<QDynamicPropertyChangeEvent*>(event)->propertyName();
        for (const char* key : keys)
            if (name == key) {
                // At the next turn: a scene may publish while it is being taken down.
                if (!std::exchange(m_followPending, true))
                    QTimer::singleShot(0, this, [this] {
                        // Cleared before the pass, so something published during it schedules
                        // another. Until then, further changes share the one timer.
                        m_followPending = false;
                        follow();
                    });
                break;
            }
    }
    return QObject::eventFilter(watched, event);
}

void CommandRouter::contributeMenus(QMenuBar* bar, QMainWindow* window)
{
    for (const MenuContributor& contributor : m_contributors)
        contributor(bar, window, *this);
}
