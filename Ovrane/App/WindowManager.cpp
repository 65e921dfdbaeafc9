/*
 * Creates the application's windows, keeps them in activation order and brings back those that
 * must exist only once. Each opener passes its new window through track(), which tags it with a
 * scene, makes closing delete it and lists it in m_order; eventFilter() then moves it to the front
 * whenever it is activated. Windows are held through QPointers, so a closed one reads as null and
 * the next opening builds a fresh one. Contents, menu bars and shortcuts come from callbacks that
 * are asked once, while a window is built, so they must be set before it is opened.
 */
#include "App/WindowManager.h"

#include "App/AboutWindow.h"
#include "LivretView.h"
#include "Resources/AppResources.h"

#include <QApplication>

#include <algorithm>
#include <QEvent>
#include <QLabel>
#include <QMainWindow>
#include <QScreen>
#include <QVBoxLayout>

namespace {

constexpr const char* sceneProperty = "ovrane.scene";

// What fills a window whose content does not exist yet.
QWidget* placeholder(const QString& title, const QString& text)
{
    // The widget has no parent yet: the caller hands it to a window or layout, which then owns it.
    // The stretches above and below the two labels keep them vertically centred.
    auto* widget = new QWidget;
    auto* column = new QVBoxLayout(widget);
    column->addStretch();
    auto* heading = new QLabel(title, widget);
    QFont font = heading->font();
    font.setPointSizeF(font.pointSizeF() * 1.6);
    font.setWeight(QFont::DemiBold);
    heading->setFont(font);
    heading->setAlignment(Qt::AlignCenter);
    column->addWidget(heading);
    auto* body = new QLabel(text, widget);
    body->setAlignment(Qt::AlignCenter);
    body->setWordWrap(true);
    body->setForegroundRole(QPalette::PlaceholderText);
    body->setTextFormat(Qt::PlainText);
    column->addWidget(body);
    column->addStretch();
    return widget;
}

} // namespace

WindowManager::WindowManager(QObject* parent)
    : QObject(parent)
{
}

WindowManager::~WindowManager()
{
    // The windows go with their manager: their contents may use what the application owns.
    const QList<QPointer<QWidget>> windows = m_order;
    // A copy of the order is walked, so nothing that changes m_order during a deletion disturbs
    // the loop. Each pointer is tested because deleting one window may already have destroyed
    // another.
    for (const QPointer<QWidget>& window : windows) {
        if (window) {
            window->removeEventFilter(this);
            delete window.data();
        }
    }
}

// Gives an empty string for a null window and for one that never went through track().
QString WindowManager::sceneIdentifier(const QWidget* window)
{
    return window ? window->property(sceneProperty).toString() : QString();
}

// Must run before the window is first shown, so that the filter sees its first activation. Until
// then the window stands at the end of m_order, behind the activated ones. Since a close deletes
// the window, nothing may keep a plain pointer to it across a return to the event loop.
void WindowManager::track(QWidget* window, const char* scene)
{
    window->setProperty(sceneProperty, QString::fromLatin1(scene));
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->installEventFilter(this);
    m_order.append(window);
}

bool WindowManager::eventFilter(QObject* watched, QEvent* event)
{
    // With the order A, B, C, activating C gives C, A, B. The event is only observed: the base
    // class returns false, so the window still handles it.
    if (event->type() == QEvent::WindowActivate) {
        auto* window = qobject_cast<QWidget*>(watched);
        m_order.removeAll(window);
        m_order.prepend(window);
    }
    return QObject::eventFilter(watched, event);
}

QList<QWidget*> WindowManager::windowsInOrder() const
{
    QList<QWidget*> windows;
    for (const QPointer<QWidget>& window : m_order) {
        // A deleted window leaves a null entry in m_order, which is skipped here.
        if (window)
            windows.append(window);
    }
    return windows;
}

QList<QMainWindow*> WindowManager::mainWindows() const
{
    QList<QMainWindow*> windows;
    for (QWidget* window : windowsInOrder()) {
        // The cast is valid because openMainWindow() alone uses a scene that begins with "main",
        // and it builds a QMainWindow. A new scene with that prefix has to be one too.
        if (sceneIdentifier(window).startsWith(QLatin1String(mainScene)))
            windows.append(static_cast<QMainWindow*>(window));
    }
    return windows;
}

QMainWindow* WindowManager::objectViewer(const QString& persistentIdentifier) const
{
    // Null both for an object never opened and for a viewer already closed.
    return m_viewers.value(persistentIdentifier);
}

void WindowManager::bringBack(QWidget* window)
{
    if (window->isMinimized())
        window->showNormal();
    else
        window->show();
    window->raise();
    window->activateWindow();
}

QSize WindowManager::initialMainSize(const QSize& available)
{
    // The cap applies first, then the default size, and the free area has the last word. A free
    // area of 1440 × 875 gives 1296 × 787, one of 2560 × 1400 gives 1680 × 1050, and one of 1024 ×
    // 700 is filled whole because the default size does not fit.
    const auto side = [](int free, int least, int most) {
        return std::min(free, std::max(least, std::min(free * 9 / 10, most)));
    };
    return {side(available.width(), mainDefaultSize.width(), 1680), side(available.height(), mainDefaultSize.height(), 1050)};
}

QRect WindowManager::viewerGeometry(const QRect& available, const QMargins& frame, std::optional<QPoint> openerCentre)
{
    // The size is limited without the frame and the position is worked out with it. In a free area
    // of 1000 × 500 with a 30-pixel title bar and no other border, the content gets 900 × 470 and
    // the outer rectangle is 900 × 500.
    const QSize room = available.size().shrunkBy(frame);
    QRect outer(QPoint(), objectViewerDefaultSize.boundedTo(room).grownBy(frame));
    outer.moveCenter(openerCentre.value_or(available.center()));
    // Back inside the free area, the bottom and right edges first: a window taller than the
    // area keeps its title bar on screen.
    if (outer.right() > available.right())
        outer.moveRight(available.right());
    if (outer.bottom() > available.bottom())
        outer.moveBottom(available.bottom());
    if (outer.left() < available.left())
        outer.moveLeft(available.left());
    if (outer.top() < available.top())
        outer.moveTop(available.top());
    return outer.marginsRemoved(frame);
}

void WindowManager::placeViewer(QWidget* viewer, const QWidget* opener)
{
    const QScreen* screen = opener && opener->screen() ? opener->screen() : QGuiApplication::primaryScreen();
    // Without any screen there is no free area to place the viewer in, so only its size is set.
    if (!screen) {
        viewer->resize(objectViewerDefaultSize);
        return;
    }
    // The opener's frame stands for the new window's, which the window manager draws only later.
    QMargins frame;
    std::optional<QPoint> centre;
    // Without a visible opener the margins stay zero and the centre stays empty, so the viewer is
    // centred on the free area.
    if (opener && opener->isVisible()) {
        const QRect outer = opener->frameGeometry();
        const QRect inner = opener->geometry();
        frame = QMargins(inner.left() - outer.left(), inner.top() - outer.top(), outer.right() - inner.right(),
                         outer.bottom() - inner.bottom());
        centre = outer.center();
    }
    // A viewer opened from the same window as another one would lie exactly over it.
    QList<QPoint> taken;
    for (const QWidget* window : QApplication::topLevelWidgets())
        if (window != viewer && window->isVisible() && !(window->windowType() == Qt::Popup))
            taken.append(window->geometry().topLeft());
    // Corners are compared as content geometry, so the free area loses the frame too. The step is
    // at least the opener's title bar, which leaves the title of the window underneath readable: a
    // top margin of 37 steps by 37, an unknown one by 28.
    const QRect available = screen->availableGeometry().marginsRemoved(frame);
    viewer->setGeometry(cascaded(viewerGeometry(screen->availableGeometry(), frame, centre), taken, available,
                                 std::max(frame.top(), cascadeStep)));
}

// With a step of 28 and the corners (100, 100) and (128, 128) taken, a window placed at (100, 100)
// ends at (156, 156). The bound on the tries also ends the loop for a window so large that every
// step sends it back to the area's corner.
QRect WindowManager::cascaded(QRect placed, const QList<QPoint>& taken, const QRect& available, int step)
{
    // At most one step for each window: after that many, one corner at least is free.
    for (qsizetype tries = 0; tries <= taken.size() && taken.contains(placed.topLeft()); ++tries) {
        placed.translate(step, step);
        if (placed.right() > available.right() || placed.bottom() > available.bottom())
            placed.moveTopLeft(available.topLeft());
    }
    return placed;
}

QMainWindow* WindowManager::openMainWindow()
{
    auto* window = new QMainWindow;
    track(window, mainScene);
    // The window is already tracked here, so the factory finds it in mainWindows(). It may also
    // set the title, which is why the default title is given later and only to a window without
    // one.
    QWidget* content = m_mainContent ? m_mainContent(window) : nullptr;
    if (!content)
        content = placeholder(QStringLiteral("Ovrane"), AppResources::text("Le catalogue s'affichera ici."));
    window->setCentralWidget(content);
    const QScreen* screen = QGuiApplication::primaryScreen();
    window->resize(screen ? initialMainSize(screen->availableGeometry().size()) : mainDefaultSize);
    if (window->windowTitle().isEmpty())
        window->setWindowTitle(QStringLiteral("Ovrane"));
    if (m_menuBar)
        m_menuBar(window);
    window->show();
    // Sent once the window is complete and shown, so receivers can use its content and menu bar.
    emit mainWindowOpened(window);
    return window;
}

void WindowManager::showMainWindow()
{
    for (QMainWindow* window : mainWindows()) {
        if (window->isVisible() || window->isMinimized()) {
            bringBack(window);
            return;
        }
    }
    QMainWindow* window = openMainWindow();
    window->raise();
    window->activateWindow();
}

void WindowManager::bringMainWindowToFront()
{
    const QList<QMainWindow*> windows = mainWindows();
    for (QMainWindow* window : windows) {
        // Qt still reports a minimised window as visible, hence the second test. All windows are
        // checked for one on screen before any is restored, so a visible window late in the order
        // wins over a minimised one before it.
        if (window->isVisible() && !window->isMinimized())
            return;
    }
    for (QMainWindow* window : windows) {
        if (window->isMinimized()) {
            window->showNormal();
            return;
        }
    }
    openMainWindow();
}

QWidget* WindowManager::openLivret()
{
    // The pointer clears itself when the window is closed and deleted, so this test tells an open
    // window from one to build again. openAbout() and openSettings() rely on the same rule.
    if (m_livret) {
        bringBack(m_livret);
        return m_livret;
    }
    auto* window = new LivretView(false);
    track(window, livretScene);
    if (m_shortcuts)
        m_shortcuts(window);
    window->setWindowTitle(AppResources::text("Livret de Ovrane"));
    window->setMinimumSize(livretMinimumSize);
    window->resize(livretDefaultSize);
    m_livret = window;
    bringBack(window);
    return window;
}

QWidget* WindowManager::openAbout()
{
    if (m_about) {
        bringBack(m_about);
        return m_about;
    }
    auto* window = new AboutWindow;
    track(window, aboutScene);
    if (m_shortcuts)
        m_shortcuts(window);
    window->setWindowTitle(AppResources::text("À propos de Ovrane"));
    m_about = window;
    bringBack(window);
    return window;
}

QWidget* WindowManager::openSettings()
{
    if (m_settings) {
        bringBack(m_settings);
        return m_settings;
    }
    auto* window = new QWidget;
    track(window, settingsScene);
    if (m_shortcuts)
        m_shortcuts(window);
    window->setWindowTitle(AppResources::text("Réglages"));
    auto* layout = new QVBoxLayout(window);
    layout->setContentsMargins(0, 0, 0, 0);
    QWidget* content = m_settingsContent ? m_settingsContent(window) : nullptr;
    layout->addWidget(content ? content : placeholder(AppResources::text("Réglages"), AppResources::text("Les réglages s'afficheront ici.")));
    window->resize(settingsDefaultSize);
    m_settings = window;
    bringBack(window);
    return window;
}

QMainWindow* WindowManager::openObjectViewer(const QString& persistentIdentifier, ViewerTabbing tabbing)
{
    if (QMainWindow* existing = m_viewers.value(persistentIdentifier)) {
        bringBack(existing);
        emit objectViewerShown(existing, false, tabbing);
        return existing;
    }
    auto* window = new QMainWindow;
    track(window, objectViewerScene);
    window->setProperty("ovrane.persistentIdentifier", persistentIdentifier);
    QWidget* content = m_viewerContent ? m_viewerContent(window, persistentIdentifier) : nullptr;
    window->setCentralWidget(content ? content : placeholder(QStringLiteral("Ovrane"), AppResources::text("L'objet s'affichera ici.")));
    // The active window is read before the viewer is shown, while it is still the one the user
    // opened it from.
    placeViewer(window, QApplication::activeWindow());
    if (window->windowTitle().isEmpty())
        window->setWindowTitle(QStringLiteral("Ovrane"));
    if (m_menuBar)
        m_menuBar(window);
    m_viewers.insert(persistentIdentifier, window);
    // The stored pointer is already null when destroyed is emitted, so the entry goes. If a new
    // viewer of the same object has taken the key meanwhile, its pointer is not null and the entry
    // stays.
    connect(window, &QObject::destroyed, this, [this, persistentIdentifier] {
        if (!m_viewers.value(persistentIdentifier))
            m_viewers.remove(persistentIdentifier);
    });
    bringBack(window);
    emit objectViewerShown(window, true, tabbing);
    return window;
}
