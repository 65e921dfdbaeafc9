// The renderer draws for real (Mesa under Xvfb): images are probed for coverage and colour.
#include "Concurrency/BackgroundPriority.h"
#include "Concurrency/WorkPools.h"
#include "Render/OffscreenRenderer.h"
#include "Render/SceneHandover.h"
#include "Render/SceneRenderer.h"
#include "Memory/LargeBuffer.h"

#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFramebufferObject>
#include <QOpenGLFunctions>

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <map>
#include <chrono>
#include <fstream>
#include <future>
#include <thread>

#include <sys/resource.h>

namespace {

// A square of side 2 centred on the origin in the z = 0 plane, facing +z.
std::shared_ptr<SceneNode> square(SceneColor colour, bool doubleSided = false)
{
    auto geometry = SceneGeometry::make(
        GeometrySource::makeVectors(GeometrySource::Semantic::vertex, {{-1, -1, 0}, {1, -1, 0}, {1, 1, 0}, {-1, 1, 0}}),
        GeometryElement::makeTriangles({0, 1, 2, 0, 2, 3}));
    geometry->materials()[0]->diffuse = colour;
    geometry->materials()[0]->lightingModel = SceneMaterial::LightingModel::constant;
    geometry->materials()[0]->isDoubleSided = doubleSided;
    return SceneNode::make(geometry);
}

// A camera on +z at distance 4 looking at the origin (60° vertical field).
std::shared_ptr<SceneNode> cameraAt(SceneVector3 position = {0, 0, 4})
{
    auto node = SceneNode::make();
    auto camera = std::make_shared<SceneCamera>();
    camera->zNear = 0.1;
    camera->zFar = 100;
    node->setCamera(camera);
    node->setPosition(position);
    node->lookAt({0, 0, 0});
    return node;
}

// A frame drawn straight by a SceneRenderer: neither clipped nor cancellable, on the given
// background (else the frame's own).
SceneRenderer::Frame frameOf(QSize size, SceneColor background = SceneRenderer::Frame().background)
{
    return {.pixelSize = size, .background = background, .clipping = {}, .cancellation = {}};
}

QImage snapshot(Scene scene, std::shared_ptr<SceneNode> camera, int side = 64, SceneColor background = {0, 0, 0, 0})
{
    OffscreenRenderer::Request request{std::move(scene), std::move(camera), side, side, 4, background};
    auto reply = OffscreenRenderer::shared().render(std::move(request)).get();
    EXPECT_TRUE(reply.hasValue()) << (reply ? QString() : reply.error().detail).toStdString();
    return reply ? *reply : QImage();
}

int coveredPixels(const QImage& image)
{
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            n += qAlpha(image.pixel(x, y)) > 128;
    return n;
}

// A context of our own on the test thread, for the renderer's own statistics and failures.
struct OwnContext {
    QOffscreenSurface surface;
    QOpenGLContext context;
    std::unique_ptr<QOpenGLFramebufferObject> framebuffer;
    OwnContext()
    {
        surface.setFormat(OffscreenRenderer::defaultFormat());
        surface.create();
        context.setFormat(OffscreenRenderer::defaultFormat());
        EXPECT_TRUE(context.create());
        EXPECT_TRUE(context.makeCurrent(&surface));
        QOpenGLFramebufferObjectFormat format;
        format.setAttachment(QOpenGLFramebufferObject::CombinedDepthStencil);
        framebuffer = std::make_unique<QOpenGLFramebufferObject>(QSize(32, 32), format);
        framebuffer->bind();
    }
};

} // namespace

TEST(OffscreenRenderer, DrawsTheModelFramedOnATransparentBackground)
{
    Scene scene;
    scene.rootNode()->addChild(square({1, 0, 0, 1}));
    const QImage image = snapshot(std::move(scene), cameraAt(), 64);
    ASSERT_EQ(image.size(), QSize(64, 64));
    const QRgb centre = image.pixel(32, 32);
    EXPECT_GT(qRed(centre), 240);
    EXPECT_LT(qGreen(centre), 10);
    EXPECT_EQ(qAlpha(image.pixel(1, 1)), 0); // the corner shows nothing
    // The square spans 2 / (2 · 4 · tan 30°) ≈ 43 % of the height: about 28 pixels of 64.
    const int covered = coveredPixels(image);
    EXPECT_NEAR(covered, 28 * 28, 120);
}

// Four samples a pixel either way: drawn at twice the size and averaged, the image shows what
// the multisampled one shows (same size, coverage, shading, ground), its edges blended.
TEST(OffscreenRenderer, ASupersampledImageShowsWhatTheMultisampledOneShows)
{
    Scene scene;
    auto tilted = square({0.2f, 0.6f, 0.9f, 1});
    tilted->geometry()->materials()[0]->lightingModel = SceneMaterial::LightingModel::blinn;
    tilted->setOrientation(SceneQuaternion::fromAxisAngle({0.6, 0.5, 0.3}, 0.7)); // slanted edges, lit at an angle
    scene.rootNode()->addChild(tilted);
    auto draw = [&](bool supersamples) {
        OffscreenRenderer::Request request{scene.clone(), cameraAt(), 96, 96, 4, {0, 0, 0, 0}};
        request.supersamples = supersamples;
        auto reply = OffscreenRenderer::shared().render(std::move(request)).get();
        EXPECT_TRUE(reply.hasValue());
        return reply ? *reply : QImage();
    };
    const QImage multisampled = draw(false), supersampled = draw(true);
    ASSERT_EQ(supersampled.size(), QSize(96, 96));
    ASSERT_EQ(supersampled.format(), QImage::Format_ARGB32_Premultiplied);
    EXPECT_EQ(qAlpha(supersampled.pixel(1, 1)), 0);
    EXPECT_NEAR(coveredPixels(supersampled), coveredPixels(multisampled), 40);
    int blended = 0;
    double difference = 0;
    for (int y = 0; y < 96; ++y)
        for (int x = 0; x < 96; ++x) {
            const QRgb a = supersampled.pixel(x, y), b = multisampled.pixel(x, y);
            blended += qAlpha(a) > 20 && qAlpha(a) < 235;
            difference += std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) + std::abs(qBlue(a) - qBlue(b))
                + std::abs(qAlpha(a) - qAlpha(b));
        }
    EXPECT_GT(blended, 40); // the edges are smoothed, not stair-stepped
    EXPECT_LT(difference / (96 * 96 * 4), 1.5);
    const QRgb centre = supersampled.pixel(48, 48), reference = multisampled.pixel(48, 48);
    EXPECT_NEAR(qBlue(centre), qBlue(reference), 3);
    EXPECT_NEAR(qGreen(centre), qGreen(reference), 3);
}

TEST(OffscreenRenderer, EmptySceneGivesATransparentImageOfTheAskedSize)
{
    const QImage image = snapshot(Scene(), cameraAt(), 512);
    EXPECT_EQ(image.size(), QSize(512, 512));
    EXPECT_EQ(coveredPixels(image), 0);
}

TEST(OffscreenRenderer, BackFacesOfSingleSidedMaterialsAreCulledHiddenNodesAndOtherwiseLitOnes)
{
    Scene scene;
    auto front = square({0, 1, 0, 1});
    scene.rootNode()->addChild(front);
    // Seen from behind, a single-sided square disappears, a double-sided one stays.
    EXPECT_EQ(coveredPixels(snapshot(scene.clone(), cameraAt({0, 0, -4}))), 0);
    front->geometry()->materials()[0]->isDoubleSided = true;
    EXPECT_GT(coveredPixels(snapshot(scene.clone(), cameraAt({0, 0, -4}))), 500);
    front->setHidden(true);
    EXPECT_EQ(coveredPixels(snapshot(scene.clone(), cameraAt())), 0);
    // A lit material facing the headlight is shaded near its full colour.
    front->setHidden(false);
    front->geometry()->materials()[0]->lightingModel = SceneMaterial::LightingModel::blinn;
    const QRgb lit = snapshot(scene.clone(), cameraAt()).pixel(32, 32);
    EXPECT_GT(qGreen(lit), 200);
    EXPECT_LT(qRed(lit), 20);
}

// A model without colour of its own, seen at an angle: each visible face of a cube in a shade
// of its own, every one apart from a white, a light-grey and a dark ground.
TEST(OffscreenRenderer, AColourlessModelShowsItsShapeOnAnyGround)
{
    std::vector<std::array<float, 3>> corners;
    std::vector<std::uint32_t> triangles;
    using Corner = std::array<float, 3>;
    const auto face = [&](Corner a, Corner b, Corner c, Corner d) {
        const auto first = std::uint32_t(corners.size());
        corners.insert(corners.end(), {a, b, c, d});
        triangles.insert(triangles.end(), {first, first + 1, first + 2, first, first + 2, first + 3});
    };
    face({-1, -1, 1}, {1, -1, 1}, {1, 1, 1}, {-1, 1, 1});     // front
    face({-1, 1, 1}, {1, 1, 1}, {1, 1, -1}, {-1, 1, -1});     // top
    face({1, -1, 1}, {1, -1, -1}, {1, 1, -1}, {1, 1, 1});     // right
    face({-1, -1, -1}, {-1, 1, -1}, {1, 1, -1}, {1, -1, -1}); // back
    auto geometry = SceneGeometry::make(GeometrySource::makeVectors(GeometrySource::Semantic::vertex, corners),
                                        GeometryElement::makeTriangles(std::move(triangles)));
    Scene scene;
    scene.rootNode()->addChild(SceneNode::make(geometry));
    for (const SceneColor ground : {SceneColor{1, 1, 1, 1}, SceneColor{0.88f, 0.88f, 0.88f, 1}, SceneColor{0.12f, 0.12f, 0.12f, 1}}) {
        const QImage image = snapshot(scene.clone(), cameraAt({3, 3.5, 4}), 128, ground);
        if (!qEnvironmentVariableIsEmpty("OVRANE_SAVE_GRABS"))
            image.save(qEnvironmentVariable("OVRANE_SAVE_GRABS") + QStringLiteral("/cube-%1.png").arg(qGray(image.pixel(0, 0))));
        const QRgb background = image.pixel(0, 0);
        // The shades of the model's pixels, each with how many pixels show it.
        std::map<int, int> shades;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (const QRgb pixel = image.pixel(x, y); pixel != background)
                    ++shades[qGray(pixel)];
        std::vector<int> faces; // shades that cover a face, not an edge's blend
        for (const auto& [shade, count] : shades)
            if (count > 300) {
                EXPECT_GT(std::abs(shade - qGray(background)), 40) << "ground " << qGray(background);
                faces.push_back(shade);
            }
        ASSERT_EQ(faces.size(), 3u) << "ground " << qGray(background);
        EXPECT_GT(faces[1] - faces[0], 10);
        EXPECT_GT(faces[2] - faces[1], 10);
    }
}

TEST(OffscreenRenderer, TheCutIsAnOptionOfOneRequestAndShowsTheInsideThroughIt)
{
    Scene scene;
    scene.rootNode()->addChild(square({1, 1, 1, 1}));
    auto draw = [&](std::shared_ptr<SceneNode> camera, bool clipped) {
        OffscreenRenderer::Request request{scene.clone(), std::move(camera), 64, 64, 4, {0, 0, 0, 0}};
        request.clipping = {clipped, ScenePlane{1, 0, 0, 0}, SceneColor{0, 0, 1, 1}}; // keep x ≥ 0
        auto reply = OffscreenRenderer::shared().render(std::move(request)).get();
        EXPECT_TRUE(reply.hasValue());
        return reply ? *reply : QImage();
    };
    const QImage cut = draw(cameraAt(), true);
    EXPECT_EQ(qAlpha(cut.pixel(24, 32)), 0);   // left half removed
    EXPECT_GT(qAlpha(cut.pixel(40, 32)), 200); // right half kept
    // The same scene drawn next without the cut is whole: nothing stayed on its materials.
    EXPECT_GT(qAlpha(draw(cameraAt(), false).pixel(24, 32)), 200);
    // Seen from behind, the single-sided square shows its kept half in the inside colour (on
    // the left of the image, as x grows to the left from there); uncut, it is culled.
    const QImage behind = draw(cameraAt({0, 0, -4}), true);
    EXPECT_GT(qBlue(behind.pixel(24, 32)), 240);
    EXPECT_LT(qRed(behind.pixel(24, 32)), 10);
    EXPECT_EQ(qAlpha(behind.pixel(40, 32)), 0);
    EXPECT_EQ(coveredPixels(draw(cameraAt({0, 0, -4}), false)), 0);
}

TEST(OffscreenRenderer, ACancelledRequestEndsInACancellationAndTheNextOneDraws)
{
    // The first request's callback holds the thread while the second, queued behind it, is
    // cancelled: the renderer never draws it.
    OffscreenRenderer renderer;
    std::promise<void> letGo;
    std::shared_future<void> released = letGo.get_future().share();
    Scene first;
    first.rootNode()->addChild(square({1, 0, 0, 1}));
    OffscreenRenderer::Request holding{std::move(first), cameraAt(), 32, 32, 4, {}};
    holding.finished = [released] { released.wait_for(std::chrono::seconds(10)); };
    auto held = renderer.render(std::move(holding));
    CancellationSource source;
    Scene second;
    second.rootNode()->addChild(square({0, 1, 0, 1}));
    OffscreenRenderer::Request cancelled{std::move(second), cameraAt(), 32, 32, 4, {}};
    cancelled.cancellation = source.token();
    auto dropped = renderer.render(std::move(cancelled));
    source.cancel();
    letGo.set_value();
    ASSERT_TRUE(held.get().hasValue());
    const auto reply = dropped.get();
    ASSERT_FALSE(reply.hasValue());
    EXPECT_TRUE(reply.error().isCancellation());
    EXPECT_EQ(renderer.statistics().cancelledRequests, 1);
    EXPECT_EQ(renderer.statistics().frame.drawCalls, 1); // still the first request's frame

    // A frame whose token is cancelled while it is drawn stops before its next draw and leaves
    // the context usable.
    OwnContext own;
    SceneRenderer direct;
    ASSERT_TRUE(direct.initialize().hasValue());
    Scene both;
    both.rootNode()->addChild(square({1, 0, 0, 1}));
    both.rootNode()->addChild(square({0, 0, 1, 1}));
    const auto camera = cameraAt();
    SceneRenderer::Frame frame = frameOf(QSize(32, 32));
    frame.cancellation = source.token();
    const auto stopped = direct.render(both, *camera, frame);
    ASSERT_FALSE(stopped.hasValue());
    EXPECT_TRUE(stopped.error().isCancellation());
    frame.cancellation = {};
    const auto whole = direct.render(both, *camera, frame);
    ASSERT_TRUE(whole.hasValue());
    EXPECT_EQ(whole->drawCalls, 2);
    direct.releaseResources();

    Scene third;
    third.rootNode()->addChild(square({0, 1, 0, 1}));
    const auto next = renderer.render({std::move(third), cameraAt(), 32, 32, 4, {}}).get();
    ASSERT_TRUE(next.hasValue());
    EXPECT_GT(qGreen(next->pixel(16, 16)), 240);
}

TEST(OffscreenRenderer, RequestsAreServedInOrderFromSeveralThreads)
{
    // Each thread asks for images of its own colour; every reply carries the asker's colour,
    // and within one thread the replies become ready in the order they were asked.
    OffscreenRenderer::shared(); // made on the GUI thread, which is about to wait for the others
    std::vector<std::thread> threads;
    std::atomic<int> failures{0};
    for (int t = 0; t < 3; ++t) {
        threads.emplace_back([t, &failures] {
            std::vector<std::future<OffscreenRenderer::Reply>> replies;
            for (int k = 0; k < 4; ++k) {
                Scene scene;
                scene.rootNode()->addChild(square({float(t) / 2, float(k) / 3, 1, 1}));
                replies.push_back(OffscreenRenderer::shared().render({std::move(scene), cameraAt(), 32, 32, 4, {}}));
            }
            replies.back().wait();
            for (int k = 0; k < 4; ++k) {
                if (replies[std::size_t(k)].wait_for(std::chrono::seconds(0)) != std::future_status::ready)
                    ++failures; // an earlier request still pending when a later one is done
                const auto reply = replies[std::size_t(k)].get();
                if (!reply || std::abs(qGreen(reply->pixel(16, 16)) - k * 255 / 3) > 3
                    || std::abs(qRed(reply->pixel(16, 16)) - t * 255 / 2) > 3)
                    ++failures;
            }
        });
    }
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(failures.load(), 0);
}

TEST(OffscreenRenderer, LostContextIsRemadeAndAnUnusableOneEndsInAnError)
{
    OffscreenRenderer renderer;
    Scene first;
    first.rootNode()->addChild(square({1, 0, 0, 1}));
    ASSERT_TRUE(renderer.render({std::move(first), cameraAt(), 32, 32, 4, {}}).get().hasValue());
    renderer.dropContextForTesting();
    Scene second;
    second.rootNode()->addChild(square({1, 0, 0, 1}));
    const auto again = renderer.render({std::move(second), cameraAt(), 32, 32, 4, {}}).get();
    ASSERT_TRUE(again.hasValue());
    EXPECT_GT(qRed(again->pixel(16, 16)), 240);

    // An OpenGL ES context is not the 3.3 core the renderer needs: an error, not a crash.
    QSurfaceFormat es = OffscreenRenderer::defaultFormat();
    es.setRenderableType(QSurfaceFormat::OpenGLES);
    es.setVersion(2, 0);
    OffscreenRenderer unusable(es);
    Scene third;
    third.rootNode()->addChild(square({1, 0, 0, 1}));
    const auto refused = unusable.render({std::move(third), cameraAt(), 32, 32, 4, {}}).get();
    EXPECT_FALSE(refused.hasValue());
    // A request without a camera is refused as such.
    EXPECT_EQ(renderer.render({Scene(), nullptr, 32, 32, 4, {}}).get().error().kind, RenderError::Kind::invalidRequest);
}

TEST(OffscreenRenderer, ASurfaceMadeAfterTheContextComesWhenTheGuiThreadTurnsAndNeverBlocksTheEnd)
{
    using Timing = OffscreenRenderer::SurfaceTiming;
    std::atomic<int> finished{0};
    {
        OffscreenRenderer renderer(OffscreenRenderer::defaultFormat(), 0, Timing::afterContext);
        Scene scene;
        scene.rootNode()->addChild(square({1, 0, 0, 1}));
        OffscreenRenderer::Request request{std::move(scene), cameraAt(), 32, 32, 4, {}};
        request.finished = [&] { ++finished; };
        auto reply = renderer.render(std::move(request));
        // The GUI thread must turn for the surface to be made.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (reply.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready
               && std::chrono::steady_clock::now() < deadline)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        const auto image = reply.get();
        ASSERT_TRUE(image.hasValue());
        EXPECT_GT(qRed(image->pixel(16, 16)), 240);
    }
    EXPECT_EQ(finished, 1); // told once, after the reply
    // Ended before the GUI thread ever turned: the queued request fails instead of waiting
    // for a surface that will not come, and the destructor returns.
    std::future<OffscreenRenderer::Reply> orphan;
    {
        OffscreenRenderer renderer(OffscreenRenderer::defaultFormat(), 0, Timing::afterContext);
        Scene scene;
        scene.rootNode()->addChild(square({1, 0, 0, 1}));
        orphan = renderer.render({std::move(scene), cameraAt(), 32, 32, 4, {}});
    }
    QCoreApplication::processEvents(); // a surface request still queued went with the renderer
    EXPECT_EQ(orphan.get().error().kind, RenderError::Kind::noContext);
}

// The driver starts (its loading, the context, its threads) at the renderer thread's own
// priority, so a busy machine does not stretch it to seconds; once started, the thread and
// every thread the driver made for it draw lowered.
TEST(OffscreenRenderer, TheDriverStartsAtNormalPriorityAndItsThreadsDrawLowered)
{
    const std::vector<long> before = BackgroundPriority::processThreads();
    const auto madeSince = [&before] {
        std::map<long, std::string> made;
        for (const long id : BackgroundPriority::processThreads()) {
            std::ifstream comm("/proc/self/task/" + std::to_string(id) + "/comm");
            std::string name;
            if (!std::binary_search(before.begin(), before.end(), id) && comm && std::getline(comm, name))
                made[id] = name;
        }
        return made;
    };
    const auto niceness = [](long id) { return getpriority(PRIO_PROCESS, id_t(id)); };
    OffscreenRenderer renderer(OffscreenRenderer::defaultFormat(), 0, OffscreenRenderer::SurfaceTiming::afterContext);
    // The context is made while this thread does not turn: the renderer's thread then waits for
    // its surface, started but not lowered yet.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    const auto rasteriser = [&] {
        for (const auto& [id, name] : madeSince())
            if (name.starts_with("llvmpipe-"))
                return true;
        return false;
    };
    while (!rasteriser() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    if (!rasteriser())
        GTEST_SKIP() << "the driver is not the software rasteriser";
    for (const auto& [id, name] : madeSince()) {
        if (!name.ends_with(":disk$0")) { // the driver's own cache writer lowers itself
            EXPECT_EQ(niceness(id), 0) << name;
        }
    }

    Scene scene;
    scene.rootNode()->addChild(square({1, 0, 0, 1}));
    auto reply = renderer.render({std::move(scene), cameraAt(), 32, 32, 4, {}});
    while (reply.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready && std::chrono::steady_clock::now() < deadline)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    ASSERT_TRUE(reply.get().hasValue());
    const auto made = madeSince();
    EXPECT_GE(made.size(), 2u);
    for (const auto& [id, name] : made)
        EXPECT_GE(niceness(id), 10) << name;
}

// Once the application quits, a renderer draws nothing more (the quit waits for its thread):
// what it is asked ends cancelled.
TEST(OffscreenRenderer, NothingIsDrawnOnceTheApplicationQuits)
{
    OffscreenRenderer renderer;
    const auto redSquare = [] {
        Scene scene;
        scene.rootNode()->addChild(square({1, 0, 0, 1}));
        return scene;
    };
    ASSERT_TRUE(renderer.render({redSquare(), cameraAt(), 32, 32, 4, {}}).get().hasValue());
    WorkPools::beginQuitting();
    const auto reply = renderer.render({redSquare(), cameraAt(), 32, 32, 4, {}}).get();
    ASSERT_FALSE(reply.hasValue());
    EXPECT_EQ(reply.error().kind, RenderError::Kind::cancelled);
}

TEST(OffscreenRenderer, EndingWithoutWaitingReturnsWhileARequestIsServedWhichStillGetsItsReply)
{
    // The request's callback holds the thread until the test lets it go: ending the renderer
    // must return before that.
    std::promise<void> letGo;
    std::shared_future<void> released = letGo.get_future().share();
    std::atomic<bool> endReturned{false};
    std::atomic<bool> endReturnedFirst{false};
    auto renderer = std::make_unique<OffscreenRenderer>();
    Scene scene;
    scene.rootNode()->addChild(square({1, 0, 0, 1}));
    OffscreenRenderer::Request request{std::move(scene), cameraAt(), 32, 32, 4, {}};
    request.finished = [&] {
        released.wait_for(std::chrono::seconds(10));
        endReturnedFirst = endReturned.load();
    };
    auto reply = renderer->render(std::move(request));
    OffscreenRenderer::endWithoutWaiting(std::move(renderer));
    endReturned = true;
    letGo.set_value();
    EXPECT_TRUE(reply.get().hasValue());
    // The renderer is deleted on the GUI thread once its thread has ended.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!QCoreApplication::instance()->findChildren<QTimer*>(Qt::FindDirectChildrenOnly).isEmpty()
           && std::chrono::steady_clock::now() < deadline)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(QCoreApplication::instance()->findChildren<QTimer*>(Qt::FindDirectChildrenOnly).isEmpty());
    EXPECT_TRUE(endReturnedFirst);
}

// A renderer that stopped (the shared one stops with the application, while pool threads may
// still ask it for images) answers every later request at once with a failure: never a broken
// promise, never a wait. Requests queued before the stop are still served.
TEST(OffscreenRenderer, AStoppedRendererAnswersLaterRequestsWithAFailure)
{
    OffscreenRenderer renderer;
    const auto request = [] {
        Scene scene;
        scene.rootNode()->addChild(square({1, 0, 0, 1}));
        return OffscreenRenderer::Request{std::move(scene), cameraAt(), 16, 16, 0, {}};
    };
    auto before = renderer.render(request());
    renderer.stop();
    EXPECT_TRUE(before.get().hasValue());
    bool finished = false;
    auto after = renderer.render([&] {
        auto late = request();
        late.finished = [&] { finished = true; };
        return late;
    }());
    ASSERT_EQ(after.wait_for(std::chrono::seconds(0)), std::future_status::ready);
    const auto reply = after.get(); // a broken promise would throw here
    ASSERT_FALSE(reply.hasValue());
    EXPECT_EQ(reply.error().kind, RenderError::Kind::noContext);
    EXPECT_TRUE(finished);
}

TEST(SceneRenderer, GeometryIsUploadedOnceWhateverTheCameraAndBadIndicesAreSkipped)
{
    OwnContext own;
    SceneRenderer renderer;
    ASSERT_TRUE(renderer.initialize().hasValue());
    Scene scene;
    scene.rootNode()->addChild(square({1, 1, 1, 1}));
    // A clone (as handed to a view) shares the bytes, so it shares the GPU copy too.
    scene.rootNode()->addChild(SceneHandover::withOwnMaterials(scene).rootNode()->children()[0]);
    SceneRenderer::Frame frame = frameOf(QSize(32, 32), {0, 0, 0, 1});
    auto first = renderer.render(scene, *cameraAt(), frame);
    ASSERT_TRUE(first.hasValue());
    EXPECT_EQ(first->drawCalls, 2);
    const auto uploads = renderer.bufferStatistics().uploads;
    EXPECT_EQ(uploads, 2); // one vertex buffer, one index buffer
    for (int k = 0; k < 5; ++k)
        ASSERT_TRUE(renderer.render(scene, *cameraAt({double(k), 1, 4}), frame).hasValue());
    EXPECT_EQ(renderer.bufferStatistics().uploads, uploads);

    // An element naming a vertex that does not exist is never handed to the GPU.
    auto broken = SceneGeometry::make(
        GeometrySource::makeVectors(GeometrySource::Semantic::vertex, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}),
        GeometryElement::makeTriangles({0, 1, 7}));
    Scene bad;
    bad.rootNode()->addChild(SceneNode::make(broken));
    const auto drawn = renderer.render(bad, *cameraAt(), frame);
    ASSERT_TRUE(drawn.hasValue());
    EXPECT_EQ(drawn->drawCalls, 0);
    EXPECT_EQ(drawn->skippedElements, 1);

    // Freed bytes free their GPU copy at the next frame once the frames that drew them are
    // done (bytes that happened to sit on their own page are read in place until then).
    scene = Scene();
    QOpenGLContext::currentContext()->functions()->glFinish();
    ASSERT_TRUE(renderer.render(bad, *cameraAt(), frame).hasValue());
    EXPECT_EQ(renderer.bufferStatistics().liveBuffers, 2); // the broken geometry's own
    renderer.releaseResources();
}

TEST(SceneRenderer, ASequentialElementIsDrawnAsArraysWithoutAnIndexBuffer)
{
    OwnContext own;
    SceneRenderer renderer;
    ASSERT_TRUE(renderer.initialize().hasValue());
    // The square as two triangles of their own corners, by explicit indices and by order.
    const std::vector<std::array<float, 3>> corners{{-1, -1, 0}, {1, -1, 0}, {1, 1, 0}, {-1, -1, 0}, {1, 1, 0}, {-1, 1, 0}};
    auto draw = [&](GeometryElement element) {
        Scene scene;
        scene.rootNode()->addChild(SceneNode::make(
            SceneGeometry::make(GeometrySource::makeVectors(GeometrySource::Semantic::vertex, corners), std::move(element))));
        const auto drawn = renderer.render(scene, *cameraAt(), frameOf(QSize(32, 32), {0, 0, 0, 0}));
        EXPECT_TRUE(drawn.hasValue() && drawn->triangles == 2);
        return own.framebuffer->toImage(true);
    };
    const QImage byIndices = draw(GeometryElement::makeTriangles({0, 1, 2, 3, 4, 5}));
    const auto uploads = renderer.bufferStatistics().uploads;
    EXPECT_EQ(draw(GeometryElement::makeSequentialTriangles(2)), byIndices);
    EXPECT_GT(coveredPixels(byIndices), 150); // the square, about 14 pixels a side
    EXPECT_EQ(renderer.bufferStatistics().uploads, uploads + 1); // its vertices only
    // One triangle more than the vertices hold: skipped, never read past them.
    Scene beyond;
    beyond.rootNode()->addChild(SceneNode::make(SceneGeometry::make(
        GeometrySource::makeVectors(GeometrySource::Semantic::vertex, corners), GeometryElement::makeSequentialTriangles(3))));
    const auto skipped = renderer.render(beyond, *cameraAt(), frameOf(QSize(32, 32)));
    ASSERT_TRUE(skipped.hasValue());
    EXPECT_EQ(skipped->skippedElements, 1);
    renderer.releaseResources();
}

TEST(SceneRenderer, PageAlignedBytesAreReadInPlaceAndKeptOnlyWhileAFrameMayReadThem)
{
    OwnContext own;
    // The square's corners at the start of a megabyte of mapped, page-aligned floats.
    auto corners = [] {
        std::vector<float, LargeBuffer::Allocator<float>> floats;
        floats.reserve(LargeBuffer::Allocator<float>::mappedFrom / sizeof(float));
        floats.insert(floats.end(), {-1, -1, 0, 1, -1, 0, 1, 1, 0, -1, 1, 0});
        return GeometryBuffer::adopt(std::move(floats));
    };
    auto drawSquare = [&](SceneRenderer& renderer, const GeometryBuffer& bytes) {
        auto geometry = SceneGeometry::make(GeometrySource::make(GeometrySource::Semantic::vertex, bytes, 4, 3, true, 4, 0, 12),
                                            GeometryElement::makeTriangles({0, 1, 2, 0, 2, 3}));
        Scene scene;
        scene.rootNode()->addChild(SceneNode::make(geometry));
        EXPECT_TRUE(renderer.render(scene, *cameraAt(), frameOf(QSize(32, 32), {0, 0, 0, 0})).hasValue());
        return own.framebuffer->toImage(true);
    };
    SceneRenderer copying;
    copying.setAllowsPinnedMemory(false);
    ASSERT_TRUE(copying.initialize().hasValue());
    const QImage copied = drawSquare(copying, corners());
    EXPECT_EQ(copying.bufferStatistics().pinnedBytes, 0);
    copying.releaseResources();

    SceneRenderer renderer;
    ASSERT_TRUE(renderer.initialize().hasValue());
    std::weak_ptr<const void> owner;
    {
        const GeometryBuffer bytes = corners();
        owner = bytes.watchOwner();
        EXPECT_EQ(drawSquare(renderer, bytes), copied);
    }
    if (!QOpenGLContext::currentContext()->hasExtension("GL_AMD_pinned_memory"))
        GTEST_SKIP() << "the driver cannot read client memory in place";
    EXPECT_GT(renderer.bufferStatistics().pinnedBytes, 0);
    // The scene is gone but its frame may still be reading the bytes: they are kept until
    // the frame is known to have finished.
    EXPECT_FALSE(owner.expired());
    renderer.collectFinishedFrames(); // the read-back above finished it
    EXPECT_TRUE(owner.expired());
    ASSERT_TRUE(renderer.render(Scene(), *cameraAt(), frameOf(QSize(32, 32))).hasValue());
    EXPECT_EQ(renderer.bufferStatistics().pinnedBytes, 0);
    EXPECT_EQ(renderer.bufferStatistics().liveBuffers, 0);
    renderer.releaseResources();
}

TEST(SceneRenderer, WithoutAUsableContextItFailsInsteadOfDrawing)
{
    SceneRenderer renderer;
    QOpenGLContext* previous = QOpenGLContext::currentContext();
    if (previous)
        previous->doneCurrent();
    const auto refused = renderer.initialize();
    ASSERT_FALSE(refused.hasValue());
    EXPECT_EQ(refused.error().kind, RenderError::Kind::noContext);
    EXPECT_FALSE(renderer.render(Scene(), *cameraAt(), frameOf(QSize(8, 8))).hasValue());

    // Initialised in one context, asked to draw while another is current: lost, not drawn.
    {
        OwnContext first;
        ASSERT_TRUE(renderer.initialize().hasValue());
        OwnContext second;
        const auto lost = renderer.render(Scene(), *cameraAt(), frameOf(QSize(8, 8)));
        ASSERT_FALSE(lost.hasValue());
        EXPECT_EQ(lost.error().kind, RenderError::Kind::contextLost);
        first.context.makeCurrent(&first.surface);
        renderer.releaseResources();
    }
}
