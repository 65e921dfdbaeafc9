// The grid on real widgets: clicks counted on their timestamps, the keys, the empty state and
// what cells draw.

#include "CatalogWindowFixture.h"

#include "CatalogWindow/CatalogItemFacts.h"
#include "CatalogWindow/EmptyStateView.h"
#include "Messages/OperationNoticeBanner.h"
#include "CatalogWindow/SelectionStyle.h"
#include "ImportExport/CatalogImporter.h"
#include "Insights/ObjectInsight.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>

namespace {

// Drives a shown grid with mouse and key events made by hand, then checks the selection, the open
// requests, the state and the drawn pixels that follow. Click times are numbers written into the
// events, so calls made back to back can count as far apart, whereas a double click opens after a
// real delay and needs the event loop to run. Every test builds its own fixture, and stamps rise
// within a test. Rows count from 0 and names from 1, so row 1 is "Objet 02".
constexpr quint64 apart = 5000; // milliseconds between clicks that must not count together

} // namespace

// Each click builds on the selection the previous one left, so the order matters. Stamps 5000 ms
// apart keep the five clicks single, which is why nothing has been opened at the end.
TEST(CatalogGrid, PlainControlAndShiftClicks)
{
    GridFixture f;
    f.show(8);
    ASSERT_EQ(f.grid->model().rowCount(), 8);
    f.click(1, 1 * apart);
    EXPECT_EQ(f.selectedNames(), QStringList({"Objet 02"}));
    // The range runs from the plain click at row 1 to row 4, both ends included, giving "Objet 02"
    // to "Objet 05".
    f.click(4, 2 * apart, Qt::ShiftModifier);
    EXPECT_EQ(f.selectedNames(), QStringList({"Objet 02", "Objet 03", "Objet 04", "Objet 05"}));
    // Control wins over Shift: the object is toggled, the range stays.
    f.click(6, 3 * apart, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(f.selectedNames(), QStringList({"Objet 02", "Objet 03", "Objet 04", "Objet 05", "Objet 07"}));
    // Control on a selected object takes it out, even from the middle of a range: row 2 is "Objet
    // 03".
    f.click(2, 4 * apart, Qt::ControlModifier);
    EXPECT_EQ(f.selectedNames(), QStringList({"Objet 02", "Objet 04", "Objet 05", "Objet 07"}));
    f.click(0, 5 * apart);
    EXPECT_EQ(f.selectedNames(), QStringList({"Objet 01"}));
    EXPECT_TRUE(f.opened.empty());
}

TEST(CatalogGrid, DoubleClickOpensATabOnlyAfterTheDoubleClickWindow)
{
    GridFixture f;
    f.show(4);
    const quint64 start = 100 * apart;
    f.click(2, start);
    // The second press comes 120 ms later by its stamp. The open request is held back because a
    // third press could still turn it into a triple click.
    f.click(2, start + 120);
    EXPECT_TRUE(f.opened.empty());
    EXPECT_TRUE(f.grid->hasPendingDoubleClick());
    EXPECT_EQ(f.selectedNames(), QStringList({"Objet 03"})); // the second click keeps the selection
    // The extra second is slack for a slow machine; the wait ends as soon as the request arrives.
    ASSERT_TRUE(waitUntil([&] { return !f.opened.empty(); }, CatalogGridView::doubleClickWindow() + 1000));
    ASSERT_EQ(f.opened.size(), 1u);
    EXPECT_EQ(f.opened[0].name, "Objet 03");
    EXPECT_EQ(f.opened[0].mode, CatalogGridView::OpenMode::viewerTab);

    // A click on another item within the window cancels the pending double click.
    f.opened.clear();
    // The stamps are 505000, 505100 and 505200: two presses make a pending double click on row 1,
    // then row 3 is pressed before it matures.
    f.click(1, start + apart);
    f.click(1, start + apart + 100);
    f.click(3, start + apart + 200);
    // Waits past the whole window, so that a request still pending would have arrived before the
    // check.
    QTest::qWait(CatalogGridView::doubleClickWindow() + 100);
    EXPECT_TRUE(f.opened.empty());
}

// The third press replaces the pending tab request with a window request. The wait before counting
// matters: a tab request left alive would arrive during it and make two entries instead of one.
TEST(CatalogGrid, TripleClickOpensOneIndependentWindowAndNoTab)
{
    GridFixture f;
    f.show(4);
    const quint64 start = 200 * apart;
    f.click(1, start);
    f.click(1, start + 100);
    f.click(1, start + 200);
    QTest::qWait(CatalogGridView::doubleClickWindow() + 100);
    ASSERT_EQ(f.opened.size(), 1u);
    EXPECT_EQ(f.opened[0].name, "Objet 02");
    EXPECT_EQ(f.opened[0].mode, CatalogGridView::OpenMode::independentWindow);
    // Two presses too far apart in time are two single clicks.
    f.opened.clear();
    f.click(2, start + apart);
    // The stamps differ by 2000 ms although the calls follow at once, so the pairing depends on
    // the stamps and not on the real time between the calls.
    f.click(2, start + apart + 2000);
    QTest::qWait(CatalogGridView::doubleClickWindow() + 100);
    EXPECT_TRUE(f.opened.empty());
}

// Ten objects in 4 columns make lines of 4, 4 and 2. The path after the click at row 5 is down to
// row 9, down again with no effect as no line lies below, left to row 8, then up to row 4, "Objet
// 05".
TEST(CatalogGrid, ArrowKeysMoveTheSelectionAndShowTheRing)
{
    GridFixture f;
    f.show(10, QSize(700, 500)); // 700 − 32 = 668 wide: 4 columns
    ASSERT_EQ(f.grid->gridColumnCount(), 4);
    QListView* view = f.grid->itemsView();
    // Focus is given with a neutral reason, since arriving by Tab shows the ring by itself and
    // would hide whether the arrow key did it.
    view->setFocus(Qt::OtherFocusReason);
    // Nothing selected and no cursor: the first object, with the ring.
    QTest::keyClick(view, Qt::Key_Up);
    EXPECT_EQ(f.selectedNames(), QStringList({"Objet 01"}));
    EXPECT_TRUE(f.grid->showsKeyboardFocus());
    f.click(5, 300 * apart);
    EXPECT_FALSE(f.grid->showsKeyboardFocus()); // a click hides the ring
    QTest::keyClick(view, Qt::Key_Down);
    EXPECT_EQ(f.selectedNames(), QStringList({"Objet 10"}));
    QTest::keyClick(view, Qt::Key_Down);
    EXPECT_EQ(f.selectedNames(), QStringList({"Objet 10"}));
    QTest::keyClick(view, Qt::Key_Left);
    QTest::keyClick(view, Qt::Key_Up);
    EXPECT_EQ(f.selectedNames(), QStringList({"Objet 05"}));
    // Arrows with Control or Alt are not ours.
    QTest::keyClick(view, Qt::Key_Down, Qt::ControlModifier);
    QTest::keyClick(view, Qt::Key_Right, Qt::AltModifier);
    EXPECT_EQ(f.selectedNames(), QStringList({"Objet 05"}));
}

TEST(CatalogGrid, ShiftArrowsGrowAndShrinkTheRangeInTheList)
{
    GridFixture f;
    f.show(8);
    f.state->snapshot().setDisplayMode(CatalogDisplayMode::list);
    // The switch to the list moves every item, and clicks aim at item rectangles, so the layout
    // must be brought up to date before the next click.
    f.settle();
    QListView* view = f.grid->itemsView();
    f.click(2, 400 * apart);
    // The anchor stays at row 2 while the moving end goes to row 5; the Shift+Up that follows
    // brings that end back to row 4.
    for (int step = 0; step < 3; ++step)
        QTest::keyClick(view, Qt::Key_Down, Qt::ShiftModifier);
    EXPECT_EQ(f.selectedNames(), QStringList({"Objet 03", "Objet 04", "Objet 05", "Objet 06"}));
    QTest::keyClick(view, Qt::Key_Up, Qt::ShiftModifier);
    EXPECT_EQ(f.selectedNames(), QStringList({"Objet 03", "Objet 04", "Objet 05"}));
    // Left and right are ignored in the list.
    QTest::keyClick(view, Qt::Key_Right);
    EXPECT_EQ(f.selectedNames(), QStringList({"Objet 03", "Objet 04", "Objet 05"}));
    // A plain arrow starts from the moving end of the range, not from its anchor: row 4 leads to
    // row 5, "Objet 06", where the anchor at row 2 would have led to "Objet 04".
    QTest::keyClick(view, Qt::Key_Down);
    EXPECT_EQ(f.selectedNames(), QStringList({"Objet 06"}));
}

TEST(CatalogGrid, ReturnOpensTheOneSelectedObjectInAnIndependentWindow)
{
    GridFixture f;
    f.show(4);
    QListView* view = f.grid->itemsView();
    f.click(1, 500 * apart);
    // Alt makes the key do nothing here, but the keypad modifier that comes with the keypad's
    // Enter must not be treated the same way.
    QTest::keyClick(view, Qt::Key_Return, Qt::AltModifier);
    EXPECT_TRUE(f.opened.empty());
    QTest::keyClick(view, Qt::Key_Enter, Qt::KeypadModifier);
    ASSERT_EQ(f.opened.size(), 1u);
    EXPECT_EQ(f.opened[0].name, "Objet 02");
    EXPECT_EQ(f.opened[0].mode, CatalogGridView::OpenMode::independentWindow);
    // Control adds "Objet 03" to the selected "Objet 02", so there is no longer one object to
    // open.
    f.click(2, 501 * apart, Qt::ControlModifier);
    QTest::keyClick(view, Qt::Key_Return);
    EXPECT_EQ(f.opened.size(), 1u); // two selected: ignored
}

TEST(CatalogGrid, EscapeStopsARunningImportAndOtherwiseChangesNothing)
{
    GridFixture f;
    f.show(3);
    QListView* view = f.grid->itemsView();
    f.click(0, 600 * apart);
    // With no import running, Escape must leave the selection as it is.
    QTest::keyClick(view, Qt::Key_Escape);
    EXPECT_EQ(f.selectedNames(), QStringList({"Objet 01"}));

    // Enough files that the import is still running when the test looks, even on a machine
    // that keeps this thread waiting for a while.
    QTemporaryDir folder;
    for (int index = 0; index < 2000; ++index) {
        QFile file(folder.filePath(QStringLiteral("piece%1.stl").arg(index)));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("solid x\nendsolid x\n");
    }
    CatalogImporter& importer = f.state->imports().importer();
    auto future = importer.importFolder(folder.path());
    ASSERT_TRUE(importer.isImporting());
    // The token is taken while the import runs, so the later check looks at this import's own
    // cancellation and not merely at the importer having become idle.
    const std::optional<CancellationToken> token = importer.cancellationToken();
    ASSERT_TRUE(token);
    // Lets the grid hear that the import has started before its capsule is checked.
    QCoreApplication::processEvents();
    EXPECT_TRUE(f.grid->importCapsule()->isVisible());
    QTest::keyClick(view, Qt::Key_Escape);
    EXPECT_TRUE(token->isCancelled());
    // Cancelling marks the token at once, but the import needs time to stop. Waiting for it here
    // also keeps the temporary folder in place while files may still be read.
    EXPECT_TRUE(waitUntil([&] { return !importer.isImporting(); }, 10000));
    EXPECT_FALSE(f.grid->importCapsule()->isVisible());
}

TEST(CatalogGrid, DeleteAsksToRemoveTheSelection)
{
    GridFixture f;
    f.show(4);
    QListView* view = f.grid->itemsView();
    // An empty selection must not create a removal request.
    QTest::keyClick(view, Qt::Key_Delete);
    EXPECT_TRUE(f.state->status().objectsPendingRemoval().isEmpty());
    f.click(0, 700 * apart);
    f.click(2, 701 * apart, Qt::ControlModifier);
    // The key places the selected objects in the status as pending removal, which is where the
    // check reads them.
    QTest::keyClick(view, Qt::Key_Delete);
    EXPECT_EQ(f.names(f.state->status().objectsPendingRemoval()), QStringList({"Objet 01", "Objet 03"}));
}

TEST(CatalogGrid, SelectAllSelectsTheVisibleObjectsWithoutMovingTheCursor)
{
    GridFixture f;
    f.show(5);
    f.click(3, 800 * apart);
    QTest::keyClick(f.grid->itemsView(), Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(f.state->selection().selectedObjectIDs().size(), 5);
    // The cursor stays on the clicked row 3, so later arrow keys would go on from there and not
    // from an end of the selection.
    EXPECT_EQ(f.grid->keyboardCursorID(), f.visible(3)->persistentModelID());
}

// Compares single pixels at half the cell's height. The expected fill is the highlight colour laid
// at 15% over the background: a background channel of 255 under a highlight channel of 0 gives
// about 217. The tolerances differ by purpose: 12 for the fill, 50 for the outline and the ring, 8
// for untouched background.
TEST(CatalogGrid, SelectionFillOutlineAndFocusRingArePainted)
{
    GridFixture f;
    f.show(6);
    QListView* view = f.grid->itemsView();
    const QRect selectedCell = f.rect(0);
    const QRect plainCell = f.rect(1);
    f.click(0, 900 * apart);
    const QPalette palette = view->palette();
    // The background is sampled inside the unselected cell, 4 pixels from its left edge, so the
    // expected colours follow the palette in use.
    const QColor window = f.pixel(f.grab(), plainCell.topLeft() + QPoint(4, plainCell.height() / 2));
    QImage image = f.grab();
    const int middle = selectedCell.height() / 2;
    // Fill between the cell's edge and its tile; the 2-pixel outline on the edge.
    EXPECT_TRUE(near(f.pixel(image, selectedCell.topLeft() + QPoint(4, middle)),
                     blend(window, palette.color(QPalette::Active, QPalette::Highlight), 0.15), 12));
    EXPECT_TRUE(near(f.pixel(image, selectedCell.topLeft() + QPoint(0, middle)),
                     SelectionColor::resolve(SelectionColor::Role::indicator, palette), 50));
    // No ring after a click; the unselected cell draws nothing there.
    EXPECT_TRUE(near(f.pixel(image, selectedCell.topLeft() + QPoint(-3, middle)), window, 8));
    EXPECT_TRUE(near(f.pixel(image, plainCell.topLeft() + QPoint(0, middle)), window, 8));

    // The keyboard moves to the next cell: the ring lies 3 pixels outside it.
    QTest::keyClick(view, Qt::Key_Right);
    ASSERT_TRUE(f.grid->showsKeyboardFocus());
    // The earlier image is a copy from before the key press, so the ring can be seen only in a new
    // one.
    image = f.grab();
    const QColor ring = SelectionColor::resolve(SelectionColor::Role::focusRing, palette);
    EXPECT_TRUE(near(f.pixel(image, plainCell.topLeft() + QPoint(-3, middle)), ring, 50))
        << f.pixel(image, plainCell.topLeft() + QPoint(-3, middle)).name().toStdString();
    // The ring has to be on the focused cell alone; the first cell's left side shows plain
    // background.
    EXPECT_TRUE(near(f.pixel(image, selectedCell.topLeft() + QPoint(-3, middle)), window, 8));
}

TEST(CatalogGrid, MissingBadgeAndAccessibleText)
{
    GridFixture f;
    f.show(2);
    Object3D* first = f.visible(0);
    const QRectF tile = CatalogItemDelegate::tileRect(QRectF(f.rect(0)));
    // A point of the warning triangle, beside its exclamation mark.
    const QPoint badge(int(tile.right()) - 19, int(tile.top()) + 19);
    // Accepts a range rather than one exact colour: 255, 204, 0 passes, while white fails on its
    // blue channel.
    auto isWarningYellow = [](const QColor& c) { return c.red() > 200 && c.green() > 150 && c.blue() < 100; };
    EXPECT_FALSE(isWarningYellow(f.pixel(f.grab(), badge)));
    EXPECT_EQ(CatalogItemFacts::accessibilityLabel(*first, CatalogItemFacts::of(*first, *f.insights, std::nullopt)),
              "Objet 01, STL");

    // The missing state and the location are set directly on the insight, so no file has to be
    // removed or moved for the badge to appear.
    ObjectInsight* insight = f.insights->insight(*first);
    insight->setIsMissing(true);
    insight->setFileLocation(FileLocationKind::network);
    QCoreApplication::processEvents();
    EXPECT_TRUE(isWarningYellow(f.pixel(f.grab(), badge))) << f.pixel(f.grab(), badge).name().toStdString();
    // The label grows in a fixed order: name, format, location, then the missing state.
    EXPECT_EQ(CatalogItemFacts::accessibilityLabel(*first, CatalogItemFacts::of(*first, *f.insights, std::nullopt)),
              "Objet 01, STL, Partage réseau (NAS), fichier introuvable");
}

TEST(CatalogGrid, ReadinessNeedsSettingsAndPrefersTheStoredGeometry)
{
    GridFixture f;
    Object3D* object = f.add("Pièce");
    f.saveAndReload();
    EXPECT_EQ(CatalogItemFacts::printReadiness(*object, nullptr, std::nullopt), std::nullopt);
    // Settings alone are not enough either: without an insight or stored measures there is nothing
    // to judge, and the result stays empty.
    EXPECT_EQ(CatalogItemFacts::printReadiness(*object, nullptr, PrintSettings::builtIn()), std::nullopt);

    // A mesh far larger than the built-in bed: blocked, from the analysis alone.
    MeshInspection huge;
    huge.triangleCount = 12;
    huge.dimensions = MeshDimensions{900, 900, 900};
    // The values describe a cube with a 900 mm edge: 12 triangles, 4,860,000 mm² of surface and
    // 729,000,000 mm³ of volume.
    huge.surfaceAreaMM2 = 6 * 900 * 900;
    huge.signedVolumeMM3 = 900.0 * 900 * 900;
    ObjectInsight* insight = f.insights->insight(*object);
    insight->setMeshAnalysis(huge);
    const auto fromAnalysis = CatalogItemFacts::printReadiness(*object, insight, PrintSettings::builtIn());
    ASSERT_TRUE(fromAnalysis);
    EXPECT_EQ(*fromAnalysis, PrintReadiness::blocked);

    // Stored measures of a small cube win over the analysis.
    MeshInspection cube;
    cube.triangleCount = 12;
    cube.dimensions = MeshDimensions{20, 20, 20};
    // These agree with a 20 mm edge: 6 × 20 × 20 = 2400 and 20 × 20 × 20 = 8000.
    cube.surfaceAreaMM2 = 2400;
    cube.signedVolumeMM3 = 8000;
    object->applyMeshInspection(cube);
    ASSERT_TRUE(object->storedPrintGeometry());
    // The insight still holds the 900 mm analysis, so a result other than blocked can only come
    // from the stored measures.
    const auto fromStore = CatalogItemFacts::printReadiness(*object, insight, PrintSettings::builtIn());
    ASSERT_TRUE(fromStore);
    EXPECT_NE(*fromStore, PrintReadiness::blocked);
    // Leaving the insight out gives the same answer, so stored measures suffice by themselves.
    EXPECT_EQ(*CatalogItemFacts::printReadiness(*object, nullptr, PrintSettings::builtIn()), *fromStore);
}

TEST(CatalogGrid, EmptyCatalogueOffersBothImports)
{
    GridFixture f;
    // The grid is opened without adding any object, which leads to the empty catalogue's texts and
    // not to those of a search without results.
    f.showGrid();
    ASSERT_TRUE(f.grid->isShowingEmptyState());
    EmptyStateView* empty = f.grid->emptyStateView();
    EXPECT_EQ(empty->title(), "Aucun objet");
    EXPECT_EQ(empty->message(), "Importez un dossier ou des fichiers pour commencer votre catalogue.");
    ASSERT_EQ(empty->actions().size(), 2);
    EXPECT_EQ(empty->actions()[0]->text(), "Importer un dossier…");
    EXPECT_TRUE(empty->actions()[0]->isDefault());
    // Each button leads to a request signal that the fixture counts; no import is started by these
    // clicks.
    QTest::mouseClick(empty->actions()[0], Qt::LeftButton);
    QTest::mouseClick(empty->actions()[1], Qt::LeftButton);
    EXPECT_EQ(f.importFolderCalls, 1);
    EXPECT_EQ(f.importFilesCalls, 1);
    EXPECT_LE(empty->messageLabel()->width(), EmptyStateView::messageWidth);
}

TEST(CatalogGrid, SearchWithoutMatchShowsTheSearchStateAndClearsIt)
{
    GridFixture f;
    f.show(3);
    QTest::keyClicks(f.grid->searchField(), "zz");
    // Each try refreshes the model, because the typed text need not have reached the list by the
    // time the keys are sent.
    ASSERT_TRUE(waitUntil([&] { f.grid->model().refresh(); return f.grid->isShowingEmptyState(); }));
    EmptyStateView* empty = f.grid->emptyStateView();
    EXPECT_EQ(empty->title(), "Aucun résultat");
    EXPECT_EQ(empty->message(), "Aucun objet ne correspond à « zz ».");
    ASSERT_EQ(empty->actions().size(), 1);
    // The single action undoes the search: the objects return and the field is emptied with it.
    QTest::mouseClick(empty->actions()[0], Qt::LeftButton);
    f.grid->model().refresh();
    EXPECT_FALSE(f.grid->isShowingEmptyState());
    EXPECT_TRUE(f.grid->searchField()->text().isEmpty());
}

TEST(CatalogGrid, NoticeBannerShowsAndDismisses)
{
    GridFixture f;
    f.show(1);
    // The notice carries a kind and a message; the banner's title comes from the kind, and the
    // announcement joins title and message with a full stop.
    f.state->status().setOperationNotice(OperationNotice{OperationNotice::Kind::importSkipped, "3 fichiers ignorés."});
    OperationNoticeBanner* banner = f.grid->noticeBanner();
    EXPECT_TRUE(banner->isVisible());
    EXPECT_EQ(banner->title(), "Import partiel");
    EXPECT_EQ(OperationNoticeBanner::announcement(*f.state->status().operationNotice()), "Import partiel. 3 fichiers ignorés.");
    QTest::mouseClick(banner->dismissButton(), Qt::LeftButton);
    // Dismissing clears the notice in the state as well as hiding the banner, so the two stay in
    // agreement.
    EXPECT_FALSE(f.state->status().operationNotice());
    EXPECT_FALSE(banner->isVisible());
}

TEST(CatalogGrid, ItemWorkStartsOnlyForItemsOnScreen)
{
    GridFixture f;
    f.show(400, QSize(700, 400));
    f.grid->updateVisibleItems();
    const int onScreen = int(f.grid->visibleRows().size());
    EXPECT_GT(onScreen, 0);
    // Four columns by at most three lines, partly visible ones included, bound the count at 12 of
    // the 400 objects.
    EXPECT_LE(onScreen, 4 * 3);
    EXPECT_EQ(f.grid->itemWorkStartedCount(), onScreen);
    // A fling to the end passes every row; only the rows where it stops get work.
    QScrollBar* bar = f.grid->itemsView()->verticalScrollBar();
    for (int value = 0; value <= bar->maximum(); value += 40)
        bar->setValue(value);
    // Steps of 40 can stop short of the end: with a maximum of 1010 the last would be 1000. This
    // sets the exact end.
    bar->setValue(bar->maximum());
    f.grid->updateVisibleItems();
    // Allows for the first screen, the last one and one more line of 4. With 12 items on screen
    // that is 28, far below the 400 a start for each passed row would give.
    EXPECT_LE(f.grid->itemWorkStartedCount(), 2 * onScreen + 4);
    EXPECT_TRUE(f.grid->itemsWithWork().contains(f.visible(399)->persistentModelID()));
    // Work also has to be dropped for items that left the screen, not just started for those that
    // came.
    EXPECT_FALSE(f.grid->itemsWithWork().contains(f.visible(0)->persistentModelID()));
}

TEST(CatalogGrid, TabbingInShowsTheRingOnTheCursorOrTheFirstObject)
{
    GridFixture f;
    f.show(4);
    QListView* view = f.grid->itemsView();
    // Focus has to be elsewhere first, because setting it on a widget that already has it sends no
    // focus event.
    f.grid->searchField()->setFocus(Qt::OtherFocusReason);
    view->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(f.grid->showsKeyboardFocus());
    EXPECT_EQ(f.grid->keyboardFocusID(), f.visible(0)->persistentModelID());
    // A click hides it; focus gained again without the keyboard keeps it hidden.
    f.click(2, 1000 * apart);
    EXPECT_FALSE(f.grid->showsKeyboardFocus());
    EXPECT_EQ(f.grid->keyboardFocusID(), std::nullopt);
    f.grid->searchField()->setFocus(Qt::OtherFocusReason);
    view->setFocus(Qt::MouseFocusReason);
    EXPECT_FALSE(f.grid->showsKeyboardFocus());
    f.grid->searchField()->setFocus(Qt::OtherFocusReason);
    view->setFocus(Qt::BacktabFocusReason);
    // Coming back by keyboard puts the ring on the cursor left by the click at row 2, not on the
    // first object again.
    EXPECT_EQ(f.grid->keyboardFocusID(), f.visible(2)->persistentModelID());
}
