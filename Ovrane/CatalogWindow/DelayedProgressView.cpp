/*
 * Reveals a busy bar only after the view has stayed shown for the whole delay: showing starts a
 * single-shot timer, hiding stops it, and the timeout shows the bar, which then stays for later
 * shows.
 */
#include "CatalogWindow/DelayedProgressView.h"

#include <QCoreApplication>
#include <QProgressBar>
#include <QTimer>
#include <QVBoxLayout>

DelayedProgressView::DelayedProgressView(int delayMilliseconds, QWidget* parent) : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->setAlignment(Qt::AlignCenter);
    auto* bar = new QProgressBar(this);
    // An empty range makes QProgressBar show a busy animation instead of a percentage.
    bar->setRange(0, 0);
    bar->setTextVisible(false);
    bar->setFixedWidth(160);
    bar->setAccessibleName(QCoreApplication::translate("DelayedProgressView", "Chargement…"));
    QSizePolicy keep = bar->sizePolicy();
    keep.setRetainSizeWhenHidden(true);
    bar->setSizePolicy(keep);
    bar->hide();
    m_indicator = bar;
    layout->addWidget(bar);
    m_timer = new QTimer(this);
    m_timer->setSingleShot(true);
    m_timer->setInterval(delayMilliseconds);
    connect(m_timer, &QTimer::timeout, this, [this] {
        m_isVisible = true;
        m_indicator->show();
    });
}

void DelayedProgressView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (!m_isVisible)
        m_timer->start();
}

void DelayedProgressView::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    // A wait cut short does not count: hidden after 100 of 250 ms, the view waits the full 250
    // next time.
    m_timer->stop();
}
