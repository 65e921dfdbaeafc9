/*
 * Decides whether each viewer window announced by the window manager stays a window or becomes a
 * tab of a shared host. viewerShown takes the decision, group moves a viewer in, standAlone moves
 * it out, and ensureHost builds the host on first need. The host deletes itself on close and takes
 * its tab widget along, so a null guarded pointer means there is no host.
 */
#include "App/ObjectViewerTabs.h"

#include "App/WindowManager.h"

#include <QMainWindow>
#include <QTabBar>
#include <QTabWidget>

ObjectViewerTabs::ObjectViewerTabs(WindowManager& windows, QObject* parent) : QObject(parent), m_windows(windows)
{
    connect(&m_windows, &WindowManager::objectViewerShown, this, &ObjectViewerTabs::viewerShown);
}

// The host has no parent, so it is deleted here, along with the viewers still in its tabs.
ObjectViewerTabs::~ObjectViewerTabs() { delete m_host; }

bool ObjectViewerTabs::isGrouped(const QMainWindow* viewer) const
{
    return m_tabs && viewer && m_tabs->indexOf(const_cast<QMainWindow*>(viewer)) >= 0;
}

void ObjectViewerTabs::viewerShown(QMainWindow* viewer, bool isNew, WindowManager::ViewerTabbing tabbing)
{
    if (isGrouped(viewer)) {
        m_tabs->setCurrentWidget(viewer);
        if (m_host->isMinimized())
            m_host->showNormal();
        m_host->raise();
        m_host->activateWindow();
        return;
    }
    if (tabbing == WindowManager::ViewerTabbing::disallowed)
        return; // a window of its own, which later viewers do not join either
    // With grouping on, viewer A opens alone and is only remembered. B then finds no host, so A
    // goes in as tab 0 and B as tab 1; C finds the host and joins it directly.
    if (isNew && m_groupsNewViewers) {
        const bool hadHost = bool(m_tabs) && m_tabs->count() > 0;
        QPointer<QMainWindow> previous = m_lastViewer;
        if (!hadHost && previous && previous != viewer && previous->isWindow())
            group(previous);
        if (hadHost || (previous && previous != viewer))
            group(viewer);
    }
    m_lastViewer = viewer;
}

void ObjectViewerTabs::ensureHost()
{
    if (m_host)
        return;
    m_host = new QMainWindow;
    m_host->setObjectName(QStringLiteral("objectViewerTabs"));
    m_host->setAttribute(Qt::WA_DeleteOnClose);
    m_host->resize(WindowManager::objectViewerDefaultSize);
    m_tabs = new QTabWidget(m_host);
    m_tabs->setDocumentMode(true);
    m_tabs->setTabsClosable(true);
    m_tabs->setMovable(true);
    m_host->setCentralWidget(m_tabs);
    connect(m_tabs, &QTabWidget::tabCloseRequested, m_tabs, [this](int index) {
        if (QWidget* page = m_tabs->widget(index))
            page->close(); // the viewer deletes itself on close
    });
    connect(m_tabs, &QTabWidget::currentChanged, m_host, [this](int index) {
        if (QWidget* page = m_tabs->widget(index))
            m_host->setWindowTitle(page->windowTitle());
    });
}

void ObjectViewerTabs::group(QMainWindow* viewer)
{
    if (!viewer || isGrouped(viewer))
        return;
    ensureHost();
    // Read before addTab reparents the viewer: after that its geometry is relative to the tab
    // area, no longer a place on the screen.
    const QRect placed = viewer->geometry();
    const bool firstTab = m_tabs->count() == 0;
    // Hidden first, so no paint is pending for its own window while it moves.
    viewer->hide();
    const int index = m_tabs->addTab(viewer, viewer->windowTitle());
    connect(viewer, &QWidget::windowTitleChanged, m_tabs, [this, viewer](const QString& title) {
        // The tabs are movable, so the position is looked up at each change; the index addTab
        // returned may be out of date.
        if (const int at = m_tabs->indexOf(viewer); at >= 0) {
            m_tabs->setTabText(at, title);
            if (at == m_tabs->currentIndex())
                m_host->setWindowTitle(title);
        }
    });
    connect(viewer, &QObject::destroyed, m_tabs, [this] {
        if (m_tabs && m_tabs->count() == 0 && m_host)
            m_host->close();
    });
    viewer->show();
    m_tabs->setCurrentIndex(index);
    if (firstTab)
        m_host->setGeometry(placed); // where the first viewer was placed, within the screen
    m_host->show();
    m_host->raise();
}

void ObjectViewerTabs::standAlone(QMainWindow* viewer)
{
    if (!isGrouped(viewer))
        return;
    viewer->hide();
    m_tabs->removeTab(m_tabs->indexOf(viewer));
    // Cuts the title and destruction handlers that group connected with the tabs as receiver;
    // otherwise joining again would double them.
    disconnect(viewer, nullptr, m_tabs, nullptr);
    viewer->setParent(nullptr, Qt::Window);
    WindowManager::placeViewer(viewer, m_host);
    viewer->show();
    viewer->raise();
    viewer->activateWindow();
    if (m_tabs->count() == 0)
        m_host->close();
}
