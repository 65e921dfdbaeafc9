#pragma once

#include <QList>
#include <QObject>
#include <QPointer>

#include <array>
#include <functional>
#include <vector>

class QMainWindow;
class QMenuBar;
class QWidget;

// How menu commands reach the window the user works in. Each scene publishes its command
// objects under a key (the catalogue window its catalogue commands, an object viewer its
// inspector visibility, a preview its camera commands) on the main window that stands for the
// scene (an object viewer grouped as a tab stays a main window of its own inside the host).
// The menus ask the router for the focused values: walking from the active window's focus
// widget up to the window, the nearest scene publishing under the key wins.
//
// The router watches those scenes: whenever a value is published or withdrawn there (heard at
// the next turn of the event loop), another window becomes active or the focus moves into
// another scene, it says so once (`focusedValuesChanged`), so the menus follow what is
// published whenever that happens, not only when the active window changes.
class CommandRouter : public QObject {
    Q_OBJECT
public:
    static constexpr const char* catalogWindowCommandsKey = "catalogWindowCommands";
    static constexpr const char* inspectorVisibilityKey = "inspectorVisibility";
    static constexpr const char* previewCameraCommandsKey = "previewCameraCommands";

    // Adds a window's menus to a menu bar (the catalogue menus come this way).
    using MenuContributor = std::function<void(QMenuBar* bar, QMainWindow* window, CommandRouter& router)>;

    explicit CommandRouter(QObject* parent = nullptr);

    // Publishes (or, with null, withdraws) a scene's command object under a key.
    static void publish(QWidget* scene, const char* key, QObject* value);
    static QObject* value(const QWidget* scene, const char* key);
    // The scene a widget belongs to: its nearest main window (itself included), else its window.
    static QWidget* sceneOf(QWidget* widget);

    // The application's active window, or the last one that was.
    QWidget* activeWindow() const { return m_active; }
    // The focused object under the key (null when no scene on the focus path publishes one).
    QObject* focusedValue(const char* key) const;

    void addMenuContributor(MenuContributor contributor) { m_contributors.push_back(std::move(contributor)); }
    void contributeMenus(QMenuBar* bar, QMainWindow* window);

signals:
    void activeWindowChanged(QWidget* window);
    // What `focusedValue` answers for one of the keys may have changed.
    void focusedValuesChanged();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    static constexpr std::array keys{catalogWindowCommandsKey, inspectorVisibilityKey, previewCameraCommandsKey};
    // The widgets whose published values count, nearest first.
    QList<QWidget*> focusPath() const;
    // Watches the scenes on the focus path again, and tells when the focused values changed.
    void follow();

    QPointer<QWidget> m_active;
    QList<QPointer<QWidget>> m_watched;
    // What the menus were last told, to tell them only of a change.
    std::array<QPointer<QObject>, keys.size()> m_values;
    std::array<const QObject*, keys.size()> m_raw{};
    std::vector<MenuContributor> m_contributors;
    bool m_followPending = false;
};
