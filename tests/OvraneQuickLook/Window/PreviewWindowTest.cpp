/*
 * Runs the preview from a file on disk to the pixels drawn, in real windows. Each test writes its
 * files to a temporary folder and has the window or its controller open them; the tests that need
 * a result then look at the hosting view, which gives access to the sidebar and the 3D view.
 * Reading ends after the call that starts it, so tests turn the event loop before they check
 * anything. Tests of the drawing are skipped where OpenGL is not available, and compare shares of
 * teal pixels instead of a stored picture.
 */
#include "../Readers/ZipWriter.h"

#include "Inspector/InspectorPreviewView.h"
#include "Inspector/InspectorSections.h"
#include "Inspector/InspectorSidebar.h"
#include "Preview/PreviewViewController.h"
#include "Preview/PreviewWindow.h"
#include "Scene/ModelSceneView.h"

#include "TestSupport.h"

#include <QGuiApplication>
#include <QLabel>
#include <QOpenGLContext>
#include <QScreen>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QTest>
#include <QToolButton>
#include <QWindow>

#include <gtest/gtest.h>

using namespace OvraneQuickLook;

namespace {

// The share of pixels near the teal of the default material.
double tealShare(const QImage& image)
{
    qsizetype teal = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            // Blue and green must both stand clear of red: (0, 128, 128) counts, while a grey such
            // as (128, 128, 128) does not, whatever its brightness.
            if (c.blue() > c.red() + 40 && c.green() > c.red() + 30)
                ++teal;
        }
    return double(teal) / double(image.width() * image.height());
}

bool openAndWait(PreviewWindow& window, const QString& path)
{
    // The spy is connected before open() so that it cannot miss the signal. wait() counts just the
    // signals that arrive while it turns the event loop.
    QSignalSpy finished(&window, &PreviewWindow::previewFinished);
    window.open(path);
    // False means either a failed preview or 20 seconds without an answer, so tests that expect a
    // failure also check the error text.
    return finished.wait(20000) && finished.first().first().toBool();
}

QStringList labelTexts(QWidget* root)
{
    // Labels and tool buttons together, in no useful order. Tests look for whole texts, not for
    // parts of them.
    QStringList texts;
    for (const QLabel* label : root->findChildren<QLabel*>())
        texts.append(label->text());
    for (const QToolButton* button : root->findChildren<QToolButton*>())
        texts.append(button->text());
    return texts;
}

} // namespace

TEST(PreviewWindow, ShowsTheModelAndItsInspector)
{
    QTemporaryDir folder;
    // The last argument closes the model's start tag early and leaves its own last tag open, and
    // model() adds the missing ">". The two metadata elements thus land between the start tag and
    // the resources.
    const QByteArray model = ZipWriter::model(
        ZipWriter::cubeObject("1"), "<item objectid=\"1\"/>",
        "><metadata name=\"Title\">Cube</metadata><metadata name=\"Description\">&lt;p&gt;Un cube.&lt;/p&gt;</metadata");
    const QString path = folder.filePath("cube.3mf");
    TestSupport::writeFile(path, ZipWriter::package(model, {{"Metadata/model_settings.config", "x"}}));

    PreviewWindow window;
    window.resize(1000, 600);
    window.show();
    // The window must be on screen before a file is opened, since the drawing below depends on it.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window, TestSupport::eventWaitMilliseconds));
    ASSERT_TRUE(openAndWait(window, path));

    InspectorPreviewView* preview = window.controller()->hostingView();
    ASSERT_TRUE(preview);
    // "12" is the number of triangles in the cube, "Titre" the label of the key Title, and the (1)
    // counts the one configuration file in the package.
    const QStringList texts = labelTexts(preview->sidebar());
    for (const char* expected : {"cube.3mf", "3MF", "Géométrie", "Triangles", "12", "Masse estimée", "PLA", "Description",
                                 "Un cube.", "Métadonnées", "Titre", "Cube", "Configuration du trancheur (1)"})
        EXPECT_TRUE(texts.contains(QString::fromUtf8(expected))) << expected;
    auto* files = preview->sidebar()->findChild<ConfigurationFilesSection*>();
    ASSERT_TRUE(files);
    EXPECT_FALSE(files->isExpanded());

    ModelSceneView* view = preview->sceneView();
    // A test process that could not reach the display for a moment draws off screen, without GL:
    // the inspector is there, a text stands in for the view.
    if (!ModelSceneView::isSupported()) {
        EXPECT_FALSE(view);
        GTEST_SKIP() << "no OpenGL on platform " << QGuiApplication::platformName().toStdString();
    }
    // Gives pending layout and painting time to settle, because this picture is the reference for
    // the comparisons below.
    QTest::qWait(100);
    const QImage surface = view->grabFramebuffer();
    const QColor centre = surface.pixelColor(surface.width() / 2, surface.height() / 2);
    EXPECT_GT(centre.blue(), centre.red() + 40) << centre.name().toStdString();
    const double filled = tealShare(surface);
    EXPECT_GT(filled, 0.05);

    // Dragging on the model's own window turns it: the picture changes, and dragging back
    // brings it back.
    QWindow* modelWindow = nullptr;
    // The model is drawn in a native window of its own inside the preview. It is told apart by its
    // OpenGL surface and by having a parent, which a top-level window lacks.
    for (QWindow* window : QGuiApplication::allWindows())
        if (window->surfaceType() == QSurface::OpenGLSurface && window->isVisible() && window->parent())
            modelWindow = window;
    ASSERT_TRUE(modelWindow);
    // The events go to the native window, not to the widget, so positions are in that window's
    // coordinates.
    const auto drag = [modelWindow](QPoint from, QPoint to) {
        QTest::mousePress(modelWindow, Qt::LeftButton, {}, from);
        QTest::mouseMove(modelWindow, to);
        QTest::mouseRelease(modelWindow, Qt::LeftButton, {}, to);
    };
    const QPoint middle(modelWindow->width() / 2, modelWindow->height() / 2);
    drag(middle, middle + QPoint(120, 0));
    const QImage turned = view->grabFramebuffer();
    EXPECT_NE(turned, surface);
    // The same path backwards. The pictures are compared pixel by pixel, so the rotation must add
    // up to nothing, with no movement left over after the release.
    drag(middle + QPoint(120, 0), middle);
    EXPECT_EQ(view->grabFramebuffer(), surface);

    // The mode buttons are found by object name, not by the label shown.
    view->findChild<QToolButton*>("wireframe")->click();
    EXPECT_EQ(view->renderMode(), MeshRenderMode::wireframe);
    const double lines = tealShare(view->grabFramebuffer());
    EXPECT_GT(lines, 0.0);
    // Edges alone cover far fewer pixels than filled faces; less than half tells the modes apart
    // without depending on line width.
    EXPECT_LT(lines, filled / 2);
    view->findChild<QToolButton*>("surface")->click();
    EXPECT_NEAR(tealShare(view->grabFramebuffer()), filled, 0.01);
    EXPECT_EQ(view->accessibleName(), "Aperçu 3D interactif");

    // For a look at the whole window during review: OVRANE_SCREENSHOT_DIR=/some/folder.
    if (const QString dir = qEnvironmentVariable("OVRANE_SCREENSHOT_DIR"); !dir.isEmpty()) {
        // The section starts folded, so it is opened first to show its files in the picture.
        files->setExpanded(true);
        QTest::qWait(100);
        // From the display, so the model's own native window is in the picture too.
        window.screen()->grabWindow(window.winId()).save(dir + "/quick-preview.png");
    }
}

TEST(PreviewWindow, AFailedSecondFileKeepsThePreview)
{
    QTemporaryDir folder;
    const QString good = folder.filePath("good.stl");
    // One triangle given by bare vertex lines, without facet or loop lines, is enough for a
    // preview.
    TestSupport::writeFile(good, "solid a\nvertex 0 0 0\nvertex 10 0 0\nvertex 0 10 0\nendsolid\n");
    const QString bad = folder.filePath("bad.stl");
    TestSupport::writeFile(bad, "solid nothing here\n");

    PreviewWindow window;
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window, TestSupport::eventWaitMilliseconds));
    // No model.obj is ever written to the folder: the extension alone leads to this message.
    EXPECT_FALSE(openAndWait(window, folder.filePath("model.obj")));
    EXPECT_EQ(window.errorText(), "Format non pris en charge : obj");

    ASSERT_TRUE(openAndWait(window, good));
    InspectorPreviewView* first = window.controller()->hostingView();
    // A preview that succeeds clears the message left by the file before it.
    EXPECT_TRUE(window.errorText().isEmpty());
    EXPECT_FALSE(openAndWait(window, bad));
    // The same pointer as before: the failed file did not replace the view, and the error is
    // reported beside it.
    EXPECT_EQ(window.controller()->hostingView(), first);
    EXPECT_EQ(window.errorText(), "Aucune géométrie exploitable n’a été trouvée.");
}

TEST(PreviewWindow, ASecondFileGetsAViewThatDrawsIt)
{
    // The first view draws with the context made while the display was probed; the next one
    // makes its own, and the first one's goes with it.
    if (!ModelSceneView::isSupported())
        GTEST_SKIP() << "no OpenGL on platform " << QGuiApplication::platformName().toStdString();
    QTemporaryDir folder;
    const QByteArray package = ZipWriter::package(ZipWriter::model(ZipWriter::cubeObject("1"), "<item objectid=\"1\"/>"));
    PreviewWindow window;
    window.resize(1000, 600);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window, TestSupport::eventWaitMilliseconds));
    // Both files hold the same cube, so the second view has to pass the same check as the first.
    for (const char* name : {"first.3mf", "second.3mf"}) {
        const QString path = folder.filePath(name);
        TestSupport::writeFile(path, package);
        ASSERT_TRUE(openAndWait(window, path)) << name;
        // Fetched again in each round, since a view kept from the first file may be gone by now.
        ModelSceneView* view = window.controller()->hostingView()->sceneView();
        ASSERT_TRUE(view);
        QTest::qWait(100);
        EXPECT_GT(tealShare(view->grabFramebuffer()), 0.05) << name;
    }
}

TEST(ModelSceneView, ProjectionFollowsTheAspect)
{
    if (!ModelSceneView::isSupported())
        GTEST_SKIP() << "no OpenGL on platform " << QGuiApplication::platformName().toStdString();
    ModelSceneView view(PreviewScene{});
    // A square counts as vertical. One more pixel of height makes the view taller than wide and
    // switches the direction, so the two sizes test the exact boundary.
    view.resize(400, 400);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view, TestSupport::eventWaitMilliseconds));
    EXPECT_EQ(view.scene().camera.projectionDirection, PreviewCamera::ProjectionDirection::vertical);
    view.resize(400, 401);
    // The resize reaches the view through the event loop, so it gets a moment before the check.
    QTest::qWait(20);
    EXPECT_EQ(view.scene().camera.projectionDirection, PreviewCamera::ProjectionDirection::horizontal);
}

TEST(PreviewWindow, ClosingDuringAReadInstallsNothing)
{
    QTemporaryDir folder;
    const QString path = folder.filePath("big.stl");
    // 39 bytes repeated 100000 times, about 3.9 MB, to keep the read busy beyond the deletion
    // below.
    TestSupport::writeFile(path, QByteArray("vertex 0 0 0\nvertex 1 0 0\nvertex 0 1 0\n").repeated(100000));
    bool completed = false;
    {
        // On the heap, so that it can be deleted at a chosen moment while its callback is still
        // outstanding.
        auto* controller = new PreviewViewController;
        controller->preparePreviewOfFile(path, [&](std::optional<QString>) { completed = true; });
        delete controller; // the window closed while the file was read
    }
    // Work on the global pool gets up to 10 seconds to end, and then the events it posted are
    // delivered. Checked any earlier, the flag could be false merely because the result had not
    // arrived yet.
    QThreadPool::globalInstance()->waitForDone(10000);
    QCoreApplication::processEvents();
    EXPECT_FALSE(completed);
}
