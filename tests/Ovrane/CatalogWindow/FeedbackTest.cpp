// The delayed progress indicator: invisible until its delay is over, without moving anything.

#include "CatalogWindowFixture.h"

#include "CatalogWindow/DelayedProgressView.h"

#include <QVBoxLayout>

TEST(DelayedProgress, AppearsOnlyOnceTheDelayIsOverAndKeepsItsPlace)
{
    QWidget window;
    auto* column = new QVBoxLayout(&window);
    auto* progress = new DelayedProgressView(120, &window);
    auto* below = new QWidget(&window);
    below->setMinimumHeight(10);
    column->addWidget(progress);
    column->addWidget(below);
    window.resize(300, 200);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    const QPoint before = below->pos();
    EXPECT_FALSE(progress->isIndicatorVisible());
    QTest::qWait(60);
    EXPECT_FALSE(progress->isIndicatorVisible());
    EXPECT_TRUE(waitUntil([&] { return progress->isIndicatorVisible(); }, 2000));
    EXPECT_EQ(below->pos(), before);
}

TEST(DelayedProgress, RemovedBeforeItsDelayItNeverShows)
{
    QWidget window;
    auto* progress = new DelayedProgressView(80, &window);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    progress->hide();
    QTest::qWait(200);
    EXPECT_FALSE(progress->isIndicatorVisible());
}
