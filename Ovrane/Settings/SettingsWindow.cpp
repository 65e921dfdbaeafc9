/*
 * Gives each pane one toolbar action and one stack page, both at the pane's position in
 * SettingsPanes::all(); that position is also the key of the made panes. A triggered action, a
 * caller or a show event leads to showPane, which stores the choice, makes the pane if needed,
 * sizes the window and then runs the pane's shown callback. reloadShownPane runs that callback
 * alone.
 */
#include "Settings/SettingsWindow.h"

#include "Views/Symbols.h"

#include <QAction>
#include <QActionGroup>
#include <QFrame>
#include <QLabel>
#include <QScreen>
#include <QShowEvent>
#include <QStackedWidget>
#include <QToolBar>
#include <QVBoxLayout>

#include <algorithm>

SettingsWindow::SettingsWindow(UserDefaults& defaults, PaneFactory factory, QWidget* parent)
    : QWidget(parent), m_defaults(defaults), m_factory(std::move(factory)), m_toolbar(new QToolBar(this)),
      m_stack(new QStackedWidget(this))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 4, 0, 0);
    layout->setSpacing(0);
    m_toolbar->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    m_toolbar->setIconSize(QSize(24, 24));
    m_toolbar->setMovable(false);
    auto* group = new QActionGroup(this);
    group->setExclusive(true);
    m_selected = SettingsPanes::stored(m_defaults);
    for (SettingsPane pane : SettingsPanes::all()) {
        QAction* action = m_toolbar->addAction(Symbols::icon(SettingsPanes::systemImage(pane)), SettingsPanes::title(pane));
        action->setCheckable(true);
        action->setChecked(pane == m_selected);
        group->addAction(action);
        m_actions.append(action);
        // The placeholder keeps stack indexes equal to pane positions, so a later pane can be made
        // before an earlier one.
        m_stack->addWidget(new QWidget(m_stack)); // filled when first shown
        connect(action, &QAction::triggered, this, [this, pane] { showPane(pane); });
    }
    layout->addWidget(m_toolbar, 0, Qt::AlignHCenter);
    auto* line = new QFrame(this);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    layout->addWidget(line);
    layout->addWidget(m_stack, 1);
}

QWidget* SettingsWindow::paneWidget(SettingsPane pane)
{
    const int index = int(SettingsPanes::all().indexOf(pane));
    if (!m_panes.contains(index)) {
        Pane made = m_factory ? m_factory(pane, m_stack) : Pane{};
        if (!made.widget)
            made.widget = new QLabel(SettingsPanes::title(pane), m_stack);
        QWidget* placeholder = m_stack->widget(index);
        // With index 2, the new widget takes 2 and pushes the placeholder to 3; removing the
        // placeholder brings the later pages back to their own indexes. The stack does not delete
        // what it removes, hence deleteLater.
        m_stack->insertWidget(index, made.widget);
        m_stack->removeWidget(placeholder);
        placeholder->deleteLater();
        m_panes.insert(index, made);
    }
    return m_panes.value(index).widget;
}

void SettingsWindow::showPane(SettingsPane pane)
{
    m_selected = pane;
    SettingsPanes::store(m_defaults, pane);
    const int index = int(SettingsPanes::all().indexOf(pane));
    // setChecked does not emit triggered, so this cannot call showPane again.
    m_actions.at(index)->setChecked(true);
    QWidget* widget = paneWidget(pane);
    m_stack->setCurrentWidget(widget);
    applyWindowSize();
    if (const auto& shown = m_panes.value(index).shown)
        shown();
    emit paneShown(pane);
}

void SettingsWindow::reloadShownPane()
{
    if (!isVisible())
        return;
    const int index = int(SettingsPanes::all().indexOf(m_selected));
    if (const auto& shown = m_panes.value(index).shown)
        shown();
}

void SettingsWindow::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Spontaneous show events come from the window system, such as a restore after minimizing, and
    // do not load the pane again.
    if (!event->spontaneous())
        showPane(m_selected);
}

void SettingsWindow::applyWindowSize()
{
    QWidget* shown = window();
    QSize size = windowSize();
    const QScreen* screen = shown->screen();
    const QRect free = screen ? screen->availableGeometry() : QRect();
    // On a screen lower than the pane the pane scrolls and the window stays on the screen
    // (its title bar's height left for the window manager).
    constexpr int titleRoom = 48;
    // With 700 px available, a pane asking for 800 gets 652.
    if (free.isValid())
        size.setHeight(std::min(size.height(), free.height() - titleRoom));
    shown->setFixedSize(size);
    if (!free.isValid())
        return;
    if (!m_placed) {
        // The first time, centred on the screen, so that the tallest pane fits under the title.
        m_placed = true;
        shown->move(free.left() + (free.width() - size.width()) / 2,
                    free.top() + std::max(0, (free.height() - size.height() - titleRoom) / 2));
    } else if (shown->frameGeometry().bottom() > free.bottom()) {
        // Later showings keep the place the user chose and move the window up only when its frame
        // passes the screen's bottom.
        shown->move(shown->x(), std::max(free.top(), free.bottom() - shown->frameGeometry().height()));
    }
}
