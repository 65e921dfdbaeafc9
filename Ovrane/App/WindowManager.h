#pragma once

#include <QHash>
#include <QMargins>
#include <QRect>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSize>

#include <functional>
#include <optional>

class QMainWindow;
class QWidget;

// The application's windows: any number of main catalogue windows, one manual window, one
// About window, object viewer windows (one per object, by persistent identifier) and one
// settings window. Opening a single window again brings the existing one back (restored when
// minimised). The order in which windows were last activated stands for the desktop's window
// order. Window contents come from factories, so the catalogue window, the viewer and the
// settings drop in without changes here; until then a placeholder fills them.
class WindowManager : public QObject {
    Q_OBJECT
public:
    static constexpr QSize mainDefaultSize{1200, 760};
    // The first size of a main window on a screen whose free area is `available`: nine tenths
    // of it, at least the default size and at most 1680 × 1050, never more than the screen.
    static QSize initialMainSize(const QSize& available);
    static constexpr QSize livretDefaultSize{760, 860};
    static constexpr QSize livretMinimumSize{560, 600};
    static constexpr QSize objectViewerDefaultSize{900, 600};
    // How far a new window is set from one it would hide, when the window manager's title bar
    // is not known.
    static constexpr int cascadeStep = 28;
    // Where a viewer window goes, as the geometry of its content: the default size, or as much
    // of it as the free area of the screen holds with the window's frame, centred on the window
    // it was opened from (the free area's centre without one) and moved back inside the free
    // area where it would cross an edge.
    static QRect viewerGeometry(const QRect& available, const QMargins& frame, std::optional<QPoint> openerCentre);
    // A window's geometry moved down and to the right by `step` until its corner is none of
    // the `taken` corners of the windows on screen, as the desktop sets a new window beside one
    // it would hide; back at the free area's corner when the move would leave it.
    static QRect cascaded(QRect placed, const QList<QPoint>& taken, const QRect& available, int step);
    // Gives the viewer window that geometry on the screen of `opener` (the active window when
    // it was asked for; none: the primary screen), cascaded from the windows on screen.
    static void placeViewer(QWidget* viewer, const QWidget* opener);
    static constexpr QSize settingsDefaultSize{720, 520};
    static constexpr int aboutWidth = 340;

    // The scene identifiers windows carry (main windows' begin with "main").
    static constexpr const char* mainScene = "main";
    static constexpr const char* livretScene = "livret";
    static constexpr const char* aboutScene = "about";
    static constexpr const char* objectViewerScene = "object-viewer";
    static constexpr const char* settingsScene = "settings";

    using MainContentFactory = std::function<QWidget*(QMainWindow* window)>;
    using ObjectViewerContentFactory = std::function<QWidget*(QMainWindow* window, const QString& persistentIdentifier)>;
    using SettingsContentFactory = std::function<QWidget*(QWidget* window)>;
    // Gives a main or viewer window its menu bar.
    using MenuBarInstaller = std::function<void(QMainWindow* window)>;
    // Gives a window without a menu bar (manual, About, settings) the application's shortcuts.
    using ShortcutInstaller = std::function<void(QWidget* window)>;

    explicit WindowManager(QObject* parent = nullptr);
    ~WindowManager() override;

    void setMainContentFactory(MainContentFactory factory) { m_mainContent = std::move(factory); }
    void setObjectViewerContentFactory(ObjectViewerContentFactory factory) { m_viewerContent = std::move(factory); }
    void setSettingsContentFactory(SettingsContentFactory factory) { m_settingsContent = std::move(factory); }
    void setMenuBarInstaller(MenuBarInstaller installer) { m_menuBar = std::move(installer); }
    void setShortcutInstaller(ShortcutInstaller installer) { m_shortcuts = std::move(installer); }

    // A new main window, shown.
    QMainWindow* openMainWindow();
    // The "Ouvrir la fenêtre principale" command: the first main window in window order that
    // is visible or minimised is restored when minimised, raised and activated; without one a
    // new main window opens.
    void showMainWindow();
    // Makes sure a main window is on screen before an outside request is announced: nothing
    // when one is visible; else the first minimised one is restored (not raised); else a new
    // one opens.
    void bringMainWindowToFront();
    QWidget* openLivret();
    QWidget* openAbout();
    QWidget* openSettings();
    // Whether a new viewer may join other viewers as a tab: "Ouvrir dans une fenêtre
    // indépendante" opens one that keeps a window of its own.
    enum class ViewerTabbing { allowed, disallowed };
    QMainWindow* openObjectViewer(const QString& persistentIdentifier, ViewerTabbing tabbing = ViewerTabbing::allowed);

    QList<QMainWindow*> mainWindows() const;
    QWidget* livretWindow() const { return m_livret; }
    QWidget* aboutWindow() const { return m_about; }
    QWidget* settingsWindow() const { return m_settings; }
    QMainWindow* objectViewer(const QString& persistentIdentifier) const;
    // Every open window, most recently activated first; never activated ones last, oldest first.
    QList<QWidget*> windowsInOrder() const;

    static QString sceneIdentifier(const QWidget* window);

signals:
    void mainWindowOpened(QMainWindow* window);
    // An object viewer was opened (`isNew`) or brought back, with the tabbing it was asked with.
    void objectViewerShown(QMainWindow* window, bool isNew, WindowManager::ViewerTabbing tabbing);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void track(QWidget* window, const char* scene);
    static void bringBack(QWidget* window);

    MainContentFactory m_mainContent;
    ObjectViewerContentFactory m_viewerContent;
    SettingsContentFactory m_settingsContent;
    MenuBarInstaller m_menuBar;
    ShortcutInstaller m_shortcuts;
    QList<QPointer<QWidget>> m_order; // most recently activated first
    QPointer<QWidget> m_livret;
    QPointer<QWidget> m_about;
    QPointer<QWidget> m_settings;
    QHash<QString, QPointer<QMainWindow>> m_viewers;
};
