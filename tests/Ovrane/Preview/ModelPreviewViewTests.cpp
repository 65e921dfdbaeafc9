// The preview drawn for real under Xvfb: a 10 mm cube loaded from an STL file, seen from +z.
#include "PreviewFixtures.h"

#include "Preview/ClippingPlaneRenderer.h"
#include "Preview/MeasurementOverlay.h"
#include "Preview/ModelPreviewView.h"
#include "Preview/PreviewCamera.h"
#include "Preview/WireframeOverlay.h"

#include "TestSupport.h"

#include <QAccessible>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using namespace PreviewFixtures;

namespace {
const QColor grey = QColor::fromRgbF(0.5f, 0.5f, 0.5f);
}

namespace {

class PreviewViewTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        path = dir.filePath(QStringLiteral("cube.stl"));
        TestSupport::writeFile(path, cubeSTL());
        preview.resize(240, 240);
        preview.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&preview, TestSupport::eventWaitMilliseconds));
        inputs.object = PreviewObject{QStringLiteral("cube-1"), 0, QStringLiteral("Cube"), path, ModelFileFormat::stl};
        inputs.displayOptions.showBoundingBox = false;
        inputs.displayOptions.useNeutralBackground = true; // a white model must stand out
        load();
    }

    void load()
    {
        QSignalSpy installed(&preview, &ModelPreviewView::sceneInstalled);
        preview.updateView(inputs);
        ASSERT_TRUE(installed.wait(TestSupport::eventWaitMilliseconds));
        ASSERT_TRUE(QTest::qWaitFor([&] { return preview.sceneView()->isFrameCurrent(); }, TestSupport::eventWaitMilliseconds));
    }

    QImage frame()
    {
        // Frames are drawn on the view's thread: the one of the latest state, as painted.
        EXPECT_TRUE(QTest::qWaitFor([&] { return preview.sceneView()->isFrameCurrent(); }, TestSupport::eventWaitMilliseconds));
        QImage image = preview.sceneView()->grab().toImage();
        if (!qEnvironmentVariableIsEmpty("OVRANE_SAVE_FRAMES"))
            image.save(QStringLiteral("%1/%2-%3.png").arg(qEnvironmentVariable("OVRANE_SAVE_FRAMES"),
                QString::fromUtf8(::testing::UnitTest::GetInstance()->current_test_info()->name())).arg(++frames));
        return image;
    }
    int frames = 0;
    SceneNode& camera() { return *preview.sceneView()->pointOfView(); }
    QPointF at(SceneVector3 p) { return project(*preview.sceneView(), p); }

    QTemporaryDir dir;
    QString path;
    ModelPreviewView preview;
    ModelPreviewView::Inputs inputs;
};

} // namespace

TEST_F(PreviewViewTest, ShowsTheModelFramedInTheMiddle)
{
    ASSERT_TRUE(preview.liveDimensions());
    EXPECT_EQ(*preview.liveDimensions(), (MeshDimensions{10, 10, 10}));
    EXPECT_FALSE(preview.isLoading());
    EXPECT_FALSE(preview.loadErrorMessage());
    const QImage image = frame();
    const auto seen = coverage(image, grey);
    EXPECT_GT(seen.count, 2000);
    EXPECT_NEAR(seen.centroid.x(), image.width() / 2.0, 3);
    EXPECT_NEAR(seen.centroid.y(), image.height() / 2.0, 3);
    EXPECT_FALSE(near(image.pixel(image.width() / 2, image.height() / 2), grey));
    EXPECT_TRUE(near(image.pixel(2, 2), grey));
    EXPECT_EQ(preview.sceneView()->accessibleValue(), QStringLiteral("Modèle entier"));
    EXPECT_EQ(preview.sceneView()->accessibleName(), QStringLiteral("Aperçu 3D de « Cube »"));
}

TEST_F(PreviewViewTest, CameraCommandsOrbitZoomAndRecentreOncePerCounterChange)
{
    const SceneVector3 start = camera().worldPosition();
    const SceneVector3 pivot{5, 5, 5};
    const double distance = (start - pivot).length();

    inputs.orbitTrigger = {1, CameraOrbitDirection::left};
    preview.updateView(inputs);
    const SceneVector3 once = camera().worldPosition();
    EXPECT_NEAR((once - pivot).length(), distance, 1e-3);
    EXPECT_GT((once - start).length(), 1);
    preview.updateView(inputs); // same serial: nothing
    EXPECT_EQ(camera().worldPosition(), once);
    // The view turned too: the centre of the model stays in the middle of the view.
    EXPECT_NEAR(at(pivot).x(), 120, 1);
    for (int k = 2; k <= 24; ++k) {
        inputs.orbitTrigger.serial = k; // same direction, a new serial: one more step
        preview.updateView(inputs);
    }
    EXPECT_NEAR((camera().worldPosition() - start).length(), 0, 1e-3 * distance);

    inputs.zoomInTrigger = 1;
    preview.updateView(inputs);
    const SceneVector3 closer = camera().worldPosition();
    EXPECT_NEAR((start - closer).length(), 0.25 * std::sqrt(300.0) / 2, 1e-3);
    const int nearCoverage = coverage(frame(), grey).count;
    inputs.zoomOutTrigger = 1;
    preview.updateView(inputs);
    EXPECT_NEAR((camera().worldPosition() - start).length(), 0, 1e-3);
    EXPECT_GT(nearCoverage, coverage(frame(), grey).count); // closer looks bigger

    // A user drag moves the camera; recentring brings back the framed view.
    QTest::mousePress(preview.sceneView(), Qt::LeftButton, {}, QPoint(60, 120));
    QTest::mouseMove(preview.sceneView(), QPoint(140, 100));
    QTest::mouseRelease(preview.sceneView(), Qt::LeftButton, {}, QPoint(140, 100));
    EXPECT_GT((camera().worldPosition() - start).length(), 1);
    inputs.cameraResetTrigger = 1;
    preview.updateView(inputs);
    EXPECT_NEAR((camera().worldPosition() - start).length(), 0, 1e-3);
}

// In a view taller than wide (the preview beside the inspector), recentring brings back the
// picture the user started from: the model as large as it was, whole, never cut at the sides.
TEST_F(PreviewViewTest, RecentringInATallViewBringsBackTheFirstView)
{
    preview.resize(150, 300);
    ASSERT_TRUE(QTest::qWaitFor([&] { return preview.sceneView()->size() == QSize(150, 300); }, TestSupport::eventWaitMilliseconds));
    inputs.object->identifier = QStringLiteral("cube-2"); // installed anew at this shape
    load();
    const auto whole = [](const QImage& image) {
        for (int y = 0; y < image.height(); ++y)
            if (!near(image.pixel(0, y), grey, 24) || !near(image.pixel(image.width() - 1, y), grey, 24))
                return false;
        return true;
    };
    const QImage first = frame();
    const int seen = coverage(first, grey).count;
    ASSERT_GT(seen, 1000);
    ASSERT_TRUE(whole(first));

    QTest::mousePress(preview.sceneView(), Qt::LeftButton, {}, QPoint(40, 150));
    QTest::mouseMove(preview.sceneView(), QPoint(110, 120));
    QTest::mouseRelease(preview.sceneView(), Qt::LeftButton, {}, QPoint(110, 120));
    inputs.zoomInTrigger = 1;
    preview.updateView(inputs);
    inputs.cameraResetTrigger = 1;
    preview.updateView(inputs);
    const QImage again = frame();
    EXPECT_TRUE(whole(again));
    EXPECT_NEAR(coverage(again, grey).count, seen, seen / 50);
}

TEST_F(PreviewViewTest, ClickMeasuresAKnownDistanceOnTheCube)
{
    QSignalSpy edited(&preview, &ModelPreviewView::measurementStateEdited);
    // Inactive: a click adds nothing.
    QTest::mouseClick(preview.sceneView(), Qt::LeftButton, {}, at({0.3, 0.3, 10}).toPoint());
    EXPECT_EQ(edited.count(), 0);

    inputs.measurementState.isActive = true;
    preview.updateView(inputs);
    // Clicks just inside two opposite edges of the top face snap onto the edges.
    QTest::mouseClick(preview.sceneView(), Qt::LeftButton, {}, at({0.3, 5, 10}).toPoint());
    QTest::mouseClick(preview.sceneView(), Qt::LeftButton, {}, at({9.7, 5, 10}).toPoint());
    ASSERT_EQ(edited.count(), 2);
    const auto state = edited.last().at(0).value<MeasurementState>();
    ASSERT_TRUE(state.distance());
    EXPECT_NEAR(*state.distance(), 10, 0.02);
    EXPECT_NEAR(state.points[0].x, 0, 1e-5);
    EXPECT_NEAR(state.points[1].x, 10, 1e-5);
    // A third click on a complete distance adds nothing.
    QTest::mouseClick(preview.sceneView(), Qt::LeftButton, {}, at({5, 5, 10}).toPoint());
    EXPECT_EQ(edited.count(), 2);

    // The overlay: two markers of radius 0.01 × the scene's radius and one segment.
    const auto overlay = preview.sceneView()->scene()->rootNode()->childNode(MeasurementOverlay::overlayName, false);
    ASSERT_TRUE(overlay);
    EXPECT_EQ(overlay->children().size(), 3u);
    EXPECT_EQ(overlay->children()[0]->categoryBitMask(), 2u);
    EXPECT_NEAR(overlay->children()[0]->boundingBox().max.x, 0.01 * std::sqrt(300.0) / 2, 1e-4);
    // The segment joining them shows in orange along the (blue-grey) top face.
    const QPointF middle = at({5, 5, 10});
    bool orange = false;
    const QImage image = frame();
    for (int dy = -2; dy <= 2; ++dy) {
        const QRgb p = image.pixel(int(middle.x()), int(middle.y()) + dy);
        orange = orange || (qRed(p) > 180 && qRed(p) - qBlue(p) > 80);
    }
    EXPECT_TRUE(orange);
}


TEST_F(PreviewViewTest, ClippingHidesHalfTheModelAndClicksNeverLandOnTheCutAwayPart)
{
    const QImage whole = frame();
    const int leftWhole = coverage(whole, grey, QRect(0, 0, 118, 240)).count;
    const int rightWhole = coverage(whole, grey, QRect(122, 0, 118, 240)).count;
    ASSERT_GT(leftWhole, 1000);

    inputs.clippingOptions = {true, ClippingAxis::x, 5, false}; // keep x ≥ 5
    preview.updateView(inputs);
    const QImage cut = frame();
    // The perspective shows a little of the inside (painted red) past the cut: only the
    // outer part of the left half must be gone.
    EXPECT_LT(coverage(cut, grey, QRect(0, 0, 100, 240)).count, leftWhole / 20);
    EXPECT_NEAR(coverage(cut, grey, QRect(122, 0, 118, 240)).count, rightWhole, rightWhole / 20);
    EXPECT_EQ(preview.sceneView()->accessibleValue(), QStringLiteral("Plan de coupe actif"));

    // Keep z ≤ 5: the top face the camera looks at is cut away; a click there measures on
    // what is drawn below the cut, never on the removed top.
    inputs.clippingOptions = {true, ClippingAxis::z, 5, true};
    inputs.measurementState.isActive = true;
    preview.updateView(inputs);
    QSignalSpy edited(&preview, &ModelPreviewView::measurementStateEdited);
    QTest::mouseClick(preview.sceneView(), Qt::LeftButton, {}, at({5, 5, 10}).toPoint());
    ASSERT_EQ(edited.count(), 1);
    const auto picked = edited.last().at(0).value<MeasurementState>().points.at(0);
    EXPECT_LE(picked.z, 5 + 1e-6);

    // The marker just built is cut with the rest of the scene: the cut is the frame's, and
    // no material was written for it.
    const auto overlay = preview.sceneView()->scene()->rootNode()->childNode(MeasurementOverlay::overlayName, false);
    ASSERT_TRUE(overlay);
    EXPECT_EQ(preview.sceneView()->clipping(), ClippingPlaneRenderer::frameClipping(inputs.clippingOptions));

    inputs.clippingOptions.isEnabled = false;
    preview.updateView(inputs);
    EXPECT_EQ(preview.sceneView()->accessibleValue(), QStringLiteral("Modèle entier"));
}

TEST_F(PreviewViewTest, WireframeIsDrawnOverTheMeshBuiltOnceAndClippedWhenBuiltLate)
{
    const QRect face(at({1, 9, 10}).toPoint(), at({9, 1, 10}).toPoint());
    auto dark = [&](const QImage& image) {
        int n = 0;
        for (int y = face.top(); y <= face.bottom(); ++y)
            for (int x = face.left(); x <= face.right(); ++x)
                n += qGray(image.pixel(x, y)) < 60;
        return n;
    };
    EXPECT_EQ(dark(frame()), 0);

    inputs.clippingOptions = {true, ClippingAxis::y, 0, false}; // on, cutting nothing
    QSignalSpy attached(&preview, &ModelPreviewView::wireframeAttached);
    inputs.displayOptions.showWireframe = true;
    preview.updateView(inputs);
    ASSERT_TRUE(attached.wait(5000));
    const Scene& scene = *preview.sceneView()->scene();
    EXPECT_EQ(WireframeOverlay::overlayCount(scene), 1);
    // The triangles' diagonal crosses the top face: a black line over the grey surface.
    EXPECT_GT(dark(frame()), 40);
    const auto overlay = scene.rootNode()->childNode(WireframeOverlay::overlayName);
    EXPECT_TRUE(preview.sceneView()->clipping().isEnabled); // the late overlay is cut like the rest
    // STL triangles share no vertices: each keeps its three edges.
    EXPECT_EQ(overlay->geometry()->elements()[0].primitiveCount, 36);

    inputs.displayOptions.showWireframe = false;
    preview.updateView(inputs);
    EXPECT_EQ(dark(frame()), 0);
    inputs.displayOptions.showWireframe = true;
    preview.updateView(inputs);
    QTest::qWait(50);
    EXPECT_EQ(attached.count(), 1);
    EXPECT_EQ(WireframeOverlay::overlayCount(scene), 1);
    EXPECT_GT(dark(frame()), 40);
}

TEST_F(PreviewViewTest, FailedLoadClearsTheSceneAndALaterLoadClearsTheError)
{
    inputs.object = PreviewObject{QStringLiteral("missing"), 0, QStringLiteral("Absent"), dir.filePath("absent.stl"),
                                  ModelFileFormat::stl};
    load();
    EXPECT_FALSE(preview.sceneView()->scene());
    ASSERT_TRUE(preview.loadErrorMessage());
    EXPECT_FALSE(preview.loadErrorMessage()->isEmpty());
    EXPECT_FALSE(preview.liveDimensions());
    EXPECT_EQ(preview.sceneView()->accessibleValue(), QStringLiteral("Modèle entier"));

    // The same object with its file relinked (a new revision) loads again.
    inputs.object = PreviewObject{QStringLiteral("cube-1"), 1, QStringLiteral("Cube"), path, ModelFileFormat::stl};
    load();
    EXPECT_TRUE(preview.sceneView()->scene());
    EXPECT_FALSE(preview.loadErrorMessage());
    // A further update with nothing changed does not load again.
    QSignalSpy loading(&preview, &ModelPreviewView::loadingChanged);
    preview.updateView(inputs);
    QTest::qWait(20);
    EXPECT_EQ(loading.count(), 0);

    // No object: the view empties at once, and further updates read nothing.
    inputs.object.reset();
    preview.updateView(inputs);
    EXPECT_FALSE(preview.sceneView()->scene());
    EXPECT_FALSE(preview.liveDimensions());
    loading.clear();
    preview.updateView(inputs);
    QTest::qWait(20);
    EXPECT_EQ(loading.count(), 0);
    EXPECT_FALSE(preview.isLoading());
}

TEST_F(PreviewViewTest, BackgroundFollowsTheSchemeAndTheNeutralSwitch)
{
    const QColor dark = ModelPreviewView::backgroundColor({}, true);
    EXPECT_NEAR(dark.redF(), 0.08, 0.005);
    SceneDisplayOptions neutral;
    neutral.useNeutralBackground = true;
    EXPECT_NEAR(ModelPreviewView::backgroundColor(neutral, true).redF(), 0.5, 0.005);
    EXPECT_NEAR(ModelPreviewView::backgroundColor(neutral, false).redF(), 0.5, 0.005);
    EXPECT_EQ(ModelPreviewView::backgroundColor({}, false), QColor(Qt::white));
    inputs.darkColorScheme = true;
    inputs.displayOptions.useNeutralBackground = false;
    preview.updateView(inputs);
    EXPECT_TRUE(near(frame().pixel(2, 2), dark, 3));
}

TEST_F(PreviewViewTest, AccessibilityOffersTheSevenCameraActions)
{
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(preview.sceneView());
    ASSERT_TRUE(accessible);
    EXPECT_EQ(accessible->role(), QAccessible::Graphic);
    auto* actions = accessible->actionInterface();
    ASSERT_TRUE(actions);
    EXPECT_EQ(actions->actionNames(),
              QStringList({"Pivoter vers la gauche", "Pivoter vers la droite", "Pivoter vers le haut", "Pivoter vers le bas",
                           "Zoom avant", "Zoom arrière", "Recentrer la caméra"}));
    const SceneVector3 start = camera().worldPosition();
    actions->doAction(QStringLiteral("Zoom avant"));
    EXPECT_GT((camera().worldPosition() - start).length(), 1);
    actions->doAction(QStringLiteral("Recentrer la caméra"));
    EXPECT_NEAR((camera().worldPosition() - start).length(), 0, 1e-3);
}

TEST_F(PreviewViewTest, ResizingShowsAFrozenPictureUntilTheBurstEnds)
{
    SceneView& view = *preview.sceneView();
    EXPECT_FALSE(view.isFrozen());
    preview.resize(300, 240);
    EXPECT_TRUE(view.isFrozen());
    EXPECT_TRUE(view.isInLiveResize());
    EXPECT_EQ(view.antialiasingSamples(), 0);
    QTest::qWait(150);
    preview.resize(320, 200); // within the delay: the thaw is postponed
    QTest::qWait(200);
    EXPECT_TRUE(view.isFrozen());
    EXPECT_TRUE(QTest::qWaitFor([&] { return !view.isFrozen(); }, 2000));
    EXPECT_EQ(view.antialiasingSamples(), 4);
    // The camera follows the new shape.
    EXPECT_EQ(camera().camera()->projectionDirection, SceneCamera::ProjectionDirection::vertical);
    preview.resize(200, 320);
    EXPECT_EQ(camera().camera()->projectionDirection, SceneCamera::ProjectionDirection::horizontal);
}
