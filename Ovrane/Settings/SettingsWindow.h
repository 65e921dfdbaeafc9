#pragma once

#include "Settings/SettingsPane.h"

#include <QHash>
#include <QList>
#include <QWidget>

#include <functional>

class QStackedWidget;
class QAction;
class QToolBar;
class UserDefaults;

// The settings window's content: a toolbar of the seven panes (checkable actions, the symbol
// over the title, one checked at a time) over the selected pane. The window is 620 px wide and as high as the selected pane asks (it grows
// and shrinks as the user moves between panes); the selection is written to the defaults at
// once and the window opens on it next time. A pane is made the first time it is shown and
// told each time it is shown, so it loads its data then.
class SettingsWindow : public QWidget {
    Q_OBJECT
public:
    struct Pane {
        QWidget* widget = nullptr;
        // Runs each time the pane is shown; may be empty.
        std::function<void()> shown;
    };
    using PaneFactory = std::function<Pane(SettingsPane pane, QWidget* parent)>;

    SettingsWindow(UserDefaults& defaults, PaneFactory factory, QWidget* parent = nullptr);

    SettingsPane selectedPane() const { return m_selected; }
    void showPane(SettingsPane pane);
    // Loads the pane on screen again, as when it is shown, without moving or sizing the
    // window: the catalogue changed under it. Nothing while the window is hidden (it loads
    // when it opens).
    void reloadShownPane();
    // The pane's widget, made on demand.
    QWidget* paneWidget(SettingsPane pane);
    // The panes' actions, in order.
    const QList<QAction*>& paneActions() const { return m_actions; }
    QSize windowSize() const { return {SettingsPanes::windowWidth, SettingsPanes::windowHeight(m_selected)}; }

signals:
    void paneShown(SettingsPane pane);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void applyWindowSize();

    UserDefaults& m_defaults;
    PaneFactory m_factory;
    QToolBar* m_toolbar = nullptr;
    QList<QAction*> m_actions;
    QStackedWidget* m_stack = nullptr;
    QHash<int, Pane> m_panes;
    SettingsPane m_selected = SettingsPane::general;
    bool m_placed = false; // centred on the screen at its first showing
};
