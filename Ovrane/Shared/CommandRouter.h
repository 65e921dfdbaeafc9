#pragma once

#include <QObject>
#include <QPointer>

#include <functional>
#include <vector>

class QMainWindow;
class QMenuBar;
class QWidget;

// How menu commands reach the window the user works in. Each window publishes its command
// objects under a key (the catalogue window its catalogue commands, an object viewer its
// inspector visibility, a preview its camera commands); the menus ask the router for the
// active window's object and act on it, or disable themselves when it has none.
class CommandRouter : public QObject {
    Q_OBJECT
public:
    static constexpr const char* catalogWindowCommandsKey = "catalogWindowCommands";
    static constexpr const char* inspectorVisibilityKey = "inspectorVisibility";
    static constexpr const char* previewCameraCommandsKey = "previewCameraCommands";

    // Adds a window's menus to a menu bar (the catalogue menus come this way).
    using MenuContributor = std::function<void(QMenuBar* bar, QMainWindow* window, CommandRouter& router)>;

    explicit CommandRouter(QObject* parent = nullptr);

    // Publishes (or, with null, withdraws) a window's command object under a key.
    static void publish(QWidget* window, const char* key, QObject* value);
    static QObject* value(const QWidget* window, const char* key);

    // The application's active window, or the last one that was.
    QWidget* activeWindow() const { return m_active; }
    // The active window's object under the key (null when it publishes none).
    QObject* focusedValue(const char* key) const;

    void addMenuContributor(MenuContributor contributor) { m_contributors.push_back(std::move(contributor)); }
    void contributeMenus(QMenuBar* bar, QMainWindow* window);

signals:
    void activeWindowChanged(QWidget* window);

private:
    QPointer<QWidget> m_active;
    std::vector<MenuContributor> m_contributors;
};
