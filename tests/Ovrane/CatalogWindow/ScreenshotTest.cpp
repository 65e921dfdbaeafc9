// Pictures of the catalogue window for review, written only when OVRANE_SCREENSHOT_DIR names
// a folder (scripts/catalog-screenshots.sh): the example library and a fuller catalogue in
// the light and dark appearances, the list, and the empty catalogue; and the contrast of its
// texts in both appearances, probed in its pixels.

#include "CatalogWindowFixture.h"
#include "ContrastProbe.h"

#include "Settings/AppAppearance.h"
#include "CatalogWindow/CatalogSceneStorage.h"
#include "CatalogWindow/CatalogThumbnails.h"
#include "CatalogWindow/CatalogWindowContent.h"
#include "ImportExport/CatalogAccess.h"
#include "ImportExport/ExampleLibrarySeeder.h"
#include "Insights/ObjectInsight.h"
#include "Store/PrinterProfile.h"
#include "Sync/MirrorNotice.h"
#include "TestSupport.h"

#include <QBuffer>
#include <QDir>
#include <QMainWindow>
#include <QPainter>
#include <QStyleFactory>
#include <QTemporaryDir>

namespace {

// A picture standing in for a rendered thumbnail: a shaded shape on a soft background.
QByteArray sampleThumbnail(int index)
{
    QImage image(320, 320, QImage::Format_ARGB32);
    // A new QImage holds uninitialised pixels, so it is cleared before painting; the area around
    // the shape stays transparent.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    // The step of 47 sets neighbouring hues well apart, and the modulo keeps them within the 0–359
    // that fromHsv accepts: index 8 gives 376, so hue 16.
    const QColor colour = QColor::fromHsv((index * 47) % 360, 140, 220);
    QRadialGradient shade(QPointF(130, 120), 190);
    shade.setColorAt(0, colour.lighter(140));
    shade.setColorAt(1, colour.darker(150));
    painter.setBrush(shade);
    painter.setPen(Qt::NoPen);
    switch (index % 3) {
    case 0:
        painter.drawEllipse(QRectF(50, 50, 220, 220));
        break;
    case 1:
        painter.drawRoundedRect(QRectF(60, 60, 200, 200), 30, 30);
        break;
    default:
        painter.drawPolygon(QPolygonF({QPointF(160, 40), QPointF(290, 280), QPointF(30, 280)}));
        break;
    }
    // Painting is ended before the image is read for encoding.
    painter.end();
    QByteArray bytes;
    // The buffer writes straight into bytes, and PNG keeps the transparent background.
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

struct Shots : WindowStateFixture {
    // Read once, when the fixture is built; an unset variable gives an empty string, which the
    // test uses to skip itself.
    QString folder = qEnvironmentVariable("OVRANE_SCREENSHOT_DIR");

    // Each picture gets a new window over the same store, so what the store holds at the time of
    // the call decides what is shown. The arrange callback runs once the window is exposed and
    // prepared, when its view model can be changed. A failed ASSERT leaves only this function, and
    // the test goes on to the next picture.
    void shoot(const QString& name, const QPalette& palette, const std::function<void(CatalogWindowContent&)>& arrange)
    {
        // The palette belongs to the whole application and is set before the window exists, so
        // that its widgets are built with the right colours.
        QApplication::setPalette(palette);
        CatalogSceneStorage::resetClaims();
        QMainWindow window;
        window.resize(1200, 760);
        CatalogWindowEnvironment made;
        made.modelContext = &context();
        made.insights = insights.get();
        // The null sits where the thumbnail tests pass their renderer: none is handed in here, and
        // the sample pictures come from the bytes stored on the objects.
        made.services = {&searchIndex, nullptr, &deviceFiles, &undoManager, &defaults};
        made.defaults = &defaults;
        made.offersImport = true;
        auto* content = new CatalogWindowContent(std::move(made), &window);
        // The window takes ownership of the content, which is destroyed with it when the function
        // returns.
        window.setCentralWidget(content);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window, TestSupport::eventWaitMilliseconds));
        content->prepareWindow();
        arrange(*content);
        // Looking up a thumbnail for the first time only queues its decode and leaves a
        // placeholder, so one pass isn't enough. Each round lets the event loop paint for 60 ms,
        // then waits for the decodes that painting asked for; the next round can draw them.
        for (int round = 0; round < 5; ++round) {
            QTest::qWait(60);
            CatalogThumbnails::shared().waitForDecodes();
        }
        const QString path = QDir(folder).filePath(name + QStringLiteral(".png"));
        // Saving doesn't create directories, so the named folder must exist already, or this check
        // fails.
        ASSERT_TRUE(window.grab().save(path));
        std::printf("wrote %s\n", qPrintable(path));
    }
};

} // namespace

TEST(CatalogWindowScreenshots, WritesPicturesForReview)
{
    Shots shots;
    if (shots.folder.isEmpty())
        GTEST_SKIP() << "OVRANE_SCREENSHOT_DIR is not set";
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    shots.defaults.setValue(CatalogWindowEnvironment::hasSeenWelcomeKey, true);

    // The empty pictures come first because all the pictures share one store, which is filled from
    // here on.
    shots.shoot("catalogue-empty-light", AppearanceController::lightPalette(), [](CatalogWindowContent&) {});
    shots.shoot("catalogue-empty-dark", AppearanceController::darkPalette(), [](CatalogWindowContent&) {});

    // Declared at test level so that the folder outlives the pictures below; it is removed when
    // the test ends.
    QTemporaryDir examples;
    ExampleLibrarySeeder::installExampleLibrary(CatalogAccess{&shots.context(), &shots.deviceFiles, &shots.defaults},
                                                examples.path());
    shots.saveAndReload();
    shots.shoot("catalogue-examples-light", AppearanceController::lightPalette(), [](CatalogWindowContent&) {});

    const QStringList names{"Support casque", "Vase torsadé", "Engrenage 24 dents", "Boîte à épices", "Crochet mural",
                            "Porte-clés", "Figurine dragon", "Pied de table", "Clip de câble", "Bol à dés",
                            "Pot à crayons", "Charnière", "Roue dentée", "Cale-porte"};
    const QStringList extensions{"stl", "3mf", "obj", "ply", "glb"};
    for (int index = 0; index < names.size(); ++index) {
        Object3D* object = shots.add(names[index], extensions[index % extensions.size()], 1000 + index);
        // Indices 3, 7 and 11 get no picture, so that placeholders show up among the thumbnails.
        if (index % 4 != 3)
            object->setThumbnailData(sampleThumbnail(index));
        // Every third object gets the measures of a cube, with two triangles per face. For a side
        // of 30 the area is 6 × 900 = 5400 and the volume 27000; index 6 alone has a side of 400.
        if (index % 3 == 0) {
            MeshInspection mesh;
            mesh.triangleCount = 12;
            const double side = index == 6 ? 400 : 30;
            mesh.dimensions = MeshDimensions{side, side, side};
            mesh.surfaceAreaMM2 = 6 * side * side;
            mesh.signedVolumeMM3 = side * side * side;
            object->applyMeshInspection(mesh);
        }
    }
    auto* profile = new PrinterProfile(QStringLiteral("Imprimante"), 0.4, 0.2, 220, 220, 250, 60, 150, 15, 2, true);
    shots.context().insert(profile);
    shots.saveAndReload();
    // Needs at least five visible objects, since it reads up to index 4. The marks for missing
    // files and locations go into the fixture's insights, which later windows share, while the
    // selection and the notice go through the content's view model. selectOnly comes before
    // toggleSelection, as the reverse order would leave one object selected instead of two.
    auto decorate = [&shots](CatalogWindowContent& content) {
        const QList<Object3D*> objects = content.viewModel()->snapshot().filteredObjects();
        shots.insights->insight(*objects[1])->setIsMissing(true);
        shots.insights->insight(*objects[2])->setFileLocation(FileLocationKind::local);
        shots.insights->insight(*objects[4])->setFileLocation(FileLocationKind::network);
        content.viewModel()->selection().selectOnly(objects[0]);
        content.viewModel()->selection().toggleSelection(objects[3]);
        content.viewModel()->status().setOperationNotice(OperationNotice{OperationNotice::Kind::importSkipped,
                                                                QStringLiteral("2 fichiers n'ont pas pu être lus.")});
    };
    shots.shoot("catalogue-full-light", AppearanceController::lightPalette(), decorate);
    shots.shoot("catalogue-full-dark", AppearanceController::darkPalette(), decorate);
    for (const bool dark : {false, true})
        shots.shoot(dark ? "catalogue-joined-dark" : "catalogue-joined-light",
                    dark ? AppearanceController::darkPalette() : AppearanceController::lightPalette(), [](CatalogWindowContent& content) {
                        // The text is taken from MirrorNotice itself, so the picture shows the
                        // wording the application uses.
                        content.viewModel()->status().setOperationNotice(OperationNotice{
                            OperationNotice::Kind::catalogueJoined, MirrorNotice{MirrorNotice::Kind::joinedOtherCatalogue, {}}.description()});
                    });
    shots.shoot("catalogue-list-dark", AppearanceController::darkPalette(), [&](CatalogWindowContent& content) {
        decorate(content);
        content.viewModel()->snapshot().setDisplayMode(CatalogDisplayMode::list);
    });
}

// The catalogue window's texts (titles, empty states, the preview's and inspector's messages,
// the search field's hint) read against their background in both appearances, probed in the
// pixels drawn.
TEST(CatalogWindowContrast, TextsReadInLightAndDark)
{
    WindowStateFixture f;
    f.defaults.setValue(CatalogWindowEnvironment::hasSeenWelcomeKey, true);
    QTemporaryDir examples;
    ExampleLibrarySeeder::installExampleLibrary(CatalogAccess{&f.context(), &f.deviceFiles, &f.defaults}, examples.path());
    f.saveAndReload();
    // The palette is shared by the whole process, so the one found here is put back after the loop
    // for the tests that follow.
    const QPalette before = QApplication::palette();
    for (const bool dark : {false, true}) {
        QApplication::setPalette(dark ? AppearanceController::darkPalette() : AppearanceController::lightPalette());
        CatalogSceneStorage::resetClaims();
        QMainWindow window;
        window.resize(1200, 760);
        CatalogWindowEnvironment made;
        made.modelContext = &f.context();
        made.insights = f.insights.get();
        made.services = {&f.searchIndex, nullptr, &f.deviceFiles, &f.undoManager, &f.defaults};
        made.defaults = &f.defaults;
        made.offersImport = true;
        auto* content = new CatalogWindowContent(std::move(made), &window);
        window.setCentralWidget(content);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        content->prepareWindow();
        // Gives the event loop time for pending layout and painting before the pixels are read.
        QTest::qWait(100);
        const QList<ContrastProbe::Probe> probes = ContrastProbe::labels(content, &window);
        // Without this check a probe that found no text would let the loop below pass without
        // testing anything.
        EXPECT_FALSE(probes.isEmpty());
        // WCAG asks for a contrast of at least 4.5 to 1 for text of normal size at level AA. A
        // failure prints the appearance and the start of the text, enough to find the label.
        for (const ContrastProbe::Probe& probe : probes)
            EXPECT_GE(probe.ratio, 4.5) << (dark ? "dark: " : "light: ") << probe.text.left(60).toStdString();
    }
    QApplication::setPalette(before);
}
