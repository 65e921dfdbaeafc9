/*
 * Switches one stack between three pages: progress, unavailable and a content page made anew by
 * each refresh() that finds a result. m_content doubles as the state: while it is set,
 * refreshReading() leaves the page alone. A subclass has to call refresh() once its own members
 * are ready, as this constructor cannot reach its overrides.
 */
#include "ObjectPanel/InsightDetailsView.h"

#include "Preview/PaneMessageView.h"

#include <QLabel>
#include <QProgressBar>
#include <QScrollArea>
#include <QStackedLayout>
#include <QVBoxLayout>

InsightDetailsView::InsightDetailsView(Texts texts, QWidget* parent)
    : QWidget(parent), m_stack(new QStackedLayout(this)), m_progress(new QWidget(this)),
      m_progressLabel(new QLabel(texts.progress, m_progress)), m_unavailable(new PaneMessageView(this))
{
    auto* layout = new QVBoxLayout(m_progress);
    layout->addStretch();
    auto* bar = new QProgressBar(m_progress);
    // An equal minimum and maximum of 0 makes the bar a busy indicator.
    bar->setRange(0, 0);
    bar->setTextVisible(false);
    bar->setMaximumWidth(160);
    layout->addWidget(bar, 0, Qt::AlignHCenter);
    layout->addWidget(m_progressLabel, 0, Qt::AlignHCenter);
    layout->addStretch();
    m_unavailable->setMessage(texts.symbol, texts.unavailableTitle, texts.unavailableMessage);
    m_stack->addWidget(m_progress);
    m_stack->addWidget(m_unavailable);
}

InsightDetailsView::~InsightDetailsView() { m_cancellation.cancel(); }

void InsightDetailsView::refresh()
{
    if (m_content) {
        m_stack->removeWidget(m_content);
        m_content->deleteLater();
        // Cleared before makeContent() is tried: if that returns null, refreshReading() would
        // otherwise take the removed page for a current one and return early.
        m_content = nullptr;
    }
    if (QWidget* content = makeContent(this)) {
        auto* scroll = new QScrollArea(this);
        scroll->setWidgetResizable(true);
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setWidget(content);
        m_content = scroll;
        m_stack->addWidget(m_content);
        m_stack->setCurrentWidget(m_content);
        m_shown = Shown::content;
        return;
    }
    refreshReading();
}

void InsightDetailsView::refreshReading()
{
    if (m_content)
        return;
    m_shown = isReading() ? Shown::progress : Shown::unavailable;
    m_stack->setCurrentWidget(m_shown == Shown::progress ? m_progress : static_cast<QWidget*>(m_unavailable));
}
