#include "Concurrency/WorkPools.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <QThreadPool>

#include <chrono>
#include <future>
#include <thread>

// Qt's painting splits a tall fill across the threads of Qt's own pool and waits for them: work
// of ours filling every thread of its general pool leaves such a paint waiting for nothing.
TEST(WorkPools, PaintingNeverWaitsForTheGeneralPoolsWork)
{
    QThreadPool& general = WorkPools::general();
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    for (int i = 0; i < general.maxThreadCount(); ++i)
        general.start([released] { released.wait(); });

    std::packaged_task<void()> paint([] {
        QImage image(64, 2000, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::white);
        QPainter painter(&image);
        // A translucent colour over the image: the kind of fill Qt splits.
        painter.fillRect(image.rect(), QColor(0, 0, 0, 128));
    });
    std::future<void> painted = paint.get_future();
    // Off this thread, so that a paint waiting for the pool fails the test instead of hanging it.
    std::thread painter(std::move(paint));
    const bool done = painted.wait_for(std::chrono::seconds(5)) == std::future_status::ready;
    release.set_value();
    painter.join();
    general.waitForDone();
    EXPECT_TRUE(done) << "the paint waited for the general pool's work";
}
