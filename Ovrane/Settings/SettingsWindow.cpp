#include "Settings/SettingsWindow.h"

#include "Views/Symbols.h"

#include <QLabel>
#include <QShowEvent>
#include <QStackedWidget>
#include <QTabBar>
#include <QVBoxLayout>

SettingsWindow::SettingsWindow(UserDefaults& defaults, PaneFactory factory, QWidget* parent)
    : QWidget(parent), m_defaults(defaults), m_factory(std::move(factory)), m_tabs(new QTabBar(this)),
      m_stack(new QStackedWidget(this))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 6, 0, 0);
    layout->setSpacing(0);
    m_tabs->setExpanding(false);
    m_tabs->setDrawBase(true);
    m_tabs->setDocumentMode(true);
    m_tabs->setIconSize(QSize(18, 18));
    for (SettingsPane pane : SettingsPanes::all()) {
        const int index = m_tabs->addTab(Symbols::icon(SettingsPanes::systemImage(pane)), SettingsPanes::title(pane));
        m_tabs->setTabData(index, SettingsPanes::rawValue(pane));
        m_stack->addWidget(new QWidget(m_stack)); // filled when first shown
    }
    layout->addWidget(m_tabs, 0, Qt::AlignHCenter);
    layout->addWidget(m_stack, 1);
    m_selected = SettingsPanes::stored(m_defaults);
    m_tabs->setCurrentIndex(int(SettingsPanes::all().indexOf(m_selected)));
    connect(m_tabs, &QTabBar::currentChanged, this, [this](int index) {
        if (index >= 0)
            showPane(SettingsPanes::all().at(index));
    });
}

QWidget* SettingsWindow::paneWidget(SettingsPane pane)
{
    const int index = int(SettingsPanes::all().indexOf(pane));
    if (!m_panes.contains(index)) {
        Pane made = m_factory ? m_factory(pane, m_stack) : Pane{};
        if (!made.widget)
            made.widget = new QLabel(SettingsPanes::title(pane), m_stack);
        QWidget* placeholder = m_stack->widget(index);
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
    if (m_tabs->currentIndex() != index) {
        m_tabs->setCurrentIndex(index); // comes back here through currentChanged
        return;
    }
    QWidget* widget = paneWidget(pane);
    m_stack->setCurrentWidget(widget);
    applyWindowSize();
    if (const auto& shown = m_panes.value(index).shown)
        shown();
    emit paneShown(pane);
}

void SettingsWindow::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (!event->spontaneous())
        showPane(m_selected);
}

void SettingsWindow::applyWindowSize()
{
    window()->setFixedSize(windowSize());
}
