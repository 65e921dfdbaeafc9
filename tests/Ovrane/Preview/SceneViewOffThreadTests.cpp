// Every frame is drawn on the view's own thread, never with OpenGL on the GUI thread: the view
// shows each frame once it is done and draws again after every change, the last one included,
// and the window it lies in stays raster-composited.
#include "Preview/SceneView.h"
#include "TestSupport.h"

#include <QCoreApplication>
#include <QSignalSpy>
#include <QTimer>
#include <QWindow>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// A flat red square of side 2 in z = 0, cut into many unshared triangles (a draw that takes
// long enough on a software rasteriser for changes to arrive while it is drawn).
Scene largeSquare()
{
    constexpr int cells = 400; // 320,000 triangles
    std::vector<float> xyz;
    xyz.reserve(std::size_t(cells) * cells * 18);
    for (int y = 0; y < cells; ++y)
        for (int x = 0; x < cells; ++x) {
            const float x0 = -1 + 2.0f * float(x) / cells, x1 = -1 + 2.0f * float(x + 1) / cells;
            const float y0 = -1 + 2.0f * float(y) / cells, y1 = -1 + 2.0f * float(y + 1) / cells;
            xyz.insert(xyz.end(), {x0, y0, 0, x1, y0, 0, x1, y1, 0, x0, y0, 0, x1, y1, 0, x0, y1, 0});
        }
    const auto triangles = std::int64_t(xyz.size() / 9);
    auto geometry = SceneGeometry::make(GeometrySource::makeVectors(GeometrySource::Semantic::vertex, std::move(xyz)),
                                        GeometryElement::makeSequentialTriangles(triangles));
    geometry->materials()[0]->diffuse = {1, 0, 0, 1};
    geometry->materials()[0]->lightingModel = SceneMaterial::LightingModel::constant;
    Scene scene;
    scene.rootNode()->addChild(SceneNode::make(geometry));
    return scene;
}

std::shared_ptr<SceneNode> cameraOnZ(double y = 0)
{
    auto node = SceneNode::make();
    auto camera = std::make_shared<SceneCamera>();
    camera->zNear = 0.1;
    camera->zFar = 100;
    node->setCamera(camera);
    node->setPosition({0, y, 4});
    node->lookAt({0, y, 0});
    return node;
}

} // namespace

TEST(SceneViewOffThread, ScenesAreDrawnOnTheViewsThreadAndRedrawnAfterEachChange)
{
    SceneView view;
    view.resize(120, 120);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view, TestSupport::eventWaitMilliseconds));
    QSignalSpy rendered(&view, &SceneView::frameRendered);
    view.setScene(largeSquare());
    view.setPointOfView(cameraOnZ());
    ASSERT_TRUE(rendered.wait(TestSupport::eventWaitMilliseconds));
    auto pixel = [&](int x, int y) { return view.grab().toImage().pixelColor(x, y); };
    EXPECT_EQ(pixel(60, 60), QColor(Qt::red));
    EXPECT_EQ(pixel(2, 2), QColor(Qt::white));
    EXPECT_EQ(view.frameStatistics().triangles, 320'000);
    EXPECT_GT(view.bufferStatistics().uploads, 0);
    // Seen from below, the square fills the top of the view: the frame is shown upright.
    view.setPointOfView(cameraOnZ(-1.5));
    QTRY_COMPARE_WITH_TIMEOUT(pixel(60, 5), QColor(Qt::red), TestSupport::eventWaitMilliseconds);
    EXPECT_EQ(pixel(60, 115), QColor(Qt::white));
    view.setPointOfView(cameraOnZ());

    // Two changes in a row, the second while the first is drawn: the last one is shown.
    view.setBackgroundColor(Qt::black);
    view.setBackgroundColor(Qt::blue);
    QTRY_COMPARE_WITH_TIMEOUT(pixel(2, 2), QColor(Qt::blue), TestSupport::eventWaitMilliseconds);
    EXPECT_EQ(pixel(60, 60), QColor(Qt::red));

    // The window was never switched to OpenGL composition.
    EXPECT_EQ(view.windowHandle()->surfaceType(), QSurface::RasterSurface);

    // A new scene while a frame of the old one is drawn: that frame is never shown.
    view.setNeedsDisplay();
    view.repaint(); // asks the thread for the frame
    Scene small;
    small.rootNode()->addChild(SceneNode::make(SceneGeometry::make(
        GeometrySource::makeVectors(GeometrySource::Semantic::vertex, {{-1, -1, 0}, {1, -1, 0}, {1, 1, 0}}),
        GeometryElement::makeSequentialTriangles(1))));
    view.setScene(std::move(small));
    view.setPointOfView(cameraOnZ());
    std::vector<std::int64_t> shown;
    QObject::connect(&view, &SceneView::frameRendered, [&] { shown.push_back(view.frameStatistics().triangles); });
    QTRY_VERIFY_WITH_TIMEOUT(view.isFrameCurrent(), TestSupport::eventWaitMilliseconds);
    EXPECT_EQ(shown, std::vector<std::int64_t>{1});
    EXPECT_EQ(pixel(2, 2), QColor(Qt::blue));
    EXPECT_NE(pixel(60, 60), QColor(Qt::red));
}

TEST(SceneViewOffThread, AViewGoneWhileItsFrameIsDrawnIsNotWaitedForNorToldOfIt)
{
    auto timers = [] { return QCoreApplication::instance()->findChildren<QTimer*>(Qt::FindDirectChildrenOnly).size(); };
    const auto before = timers();
    {
        SceneView view;
        view.resize(120, 120);
        view.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&view, TestSupport::eventWaitMilliseconds));
        view.setScene(largeSquare());
        view.setPointOfView(cameraOnZ());
        view.repaint(); // asks the thread for the frame
        EXPECT_FALSE(view.isFrameCurrent());
    }
    // Its thread finishes the frame, tells no one, and ends on this thread afterwards.
    QTRY_COMPARE_WITH_TIMEOUT(timers(), before, TestSupport::eventWaitMilliseconds);
}
