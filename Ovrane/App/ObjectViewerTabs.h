#pragma once

#include <QObject>
#include <QPointer>

#include <QMainWindow>
#include <QTabWidget>
class WindowManager;

// Groups object viewer windows as tabs of one host window, the way the desktop would tab a
// document application's windows: while grouping is on, a viewer opened next to another one
// joins the host (made from the first two when there is none); a grouped viewer brought back
// has its tab selected; one asked to stand alone leaves the host for a window of its own, and
// the host closes with its last tab. A lone viewer stays a window.
class ObjectViewerTabs : public QObject {
    Q_OBJECT
public:
    explicit ObjectViewerTabs(WindowManager& windows, QObject* parent = nullptr);
    ~ObjectViewerTabs() override;

    bool groupsNewViewers() const { return m_groupsNewViewers; }
    void setGroupsNewViewers(bool on) { m_groupsNewViewers = on; }

    // Moves the viewer window into the host (made when needed) as a tab.
    void group(QMainWindow* viewer);
    // Moves a grouped viewer out into a window of its own.
    void standAlone(QMainWindow* viewer);
    bool isGrouped(const QMainWindow* viewer) const;

    QMainWindow* host() const { return m_host; }
    QTabWidget* tabWidget() const { return m_tabs; }

private:
    void viewerShown(QMainWindow* viewer, bool isNew);
    void ensureHost();

    WindowManager& m_windows;
    bool m_groupsNewViewers = true;
    QPointer<QMainWindow> m_host;
    QPointer<QTabWidget> m_tabs;
    QPointer<QMainWindow> m_lastViewer;
};
