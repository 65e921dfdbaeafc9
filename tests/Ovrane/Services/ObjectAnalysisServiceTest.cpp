/*
 * Pins down when the analysis service reads a file, when it holds back, and where the result goes.
 * A view's request marks the object's insight as busy, settles for 250 ms on the manual clock,
 * asks the analyzers and stores the answer in the insight, with mesh sizes also going to the
 * object. The insight's flags, results and failure times decide whether a later request starts
 * anything. Most tests therefore follow one order: request, advance, answer, settle, check.
 * Cancellation, the selection loader and the serial 3MF prefetch each change that path, and the
 * last test runs it with the real analyzers.
 */
#include "AnalysisFixture.h"

#include "../Preview/PreviewFixtures.h"

#include "Services/SelectionLoader.h"

#include <QCryptographicHash>
#include <QSignalSpy>

using namespace std::chrono_literals;

namespace {

// GoogleTest builds a new instance for each test, so the clock, the request counts and the indexes
// passed to `answer` start from zero.
class ObjectAnalysisServiceTest : public ::testing::Test, public AnalysisFixture {};

TEST_F(ObjectAnalysisServiceTest, MeshAnalysisSettlesThenReadsOnceAndStoresInInsightAndRecord)
{
    Object3D* object = addWithBookmark(QStringLiteral("Cube"), QStringLiteral("stl"));
    int done = 0;
    service.ensureMeshAnalysis(*object, {}, [&] { ++done; });
    // The flag is raised at the request itself, before the delay, so the view can show progress at
    // once and a second request can see it.
    EXPECT_TRUE(insight(*object).isAnalyzingMesh());
    // A second request while the first settles starts nothing.
    service.ensureMeshAnalysis(*object, {}, [&] { ++done; });
    // The ignored request calls back immediately, while the first is still settling and has not
    // called back yet.
    EXPECT_EQ(done, 1);
    clock.advance(249ms);
    // One millisecond short of the 250 ms delay, nothing has been asked. The next one triggers the
    // read.
    EXPECT_EQ(analyzers.mesh.count(), 0u);
    clock.advance(1ms);
    ASSERT_EQ(analyzers.mesh.count(), 1u);
    EXPECT_EQ(analyzers.bookmarks.first(), QByteArray("bookmark-Cube"));
    analyzers.mesh.answer(inspection(true, 12));
    settle();
    EXPECT_EQ(done, 2);
    ASSERT_NE(insight(*object).meshAnalysis(), nullptr);
    EXPECT_EQ(insight(*object).meshAnalysis()->triangleCount, 12);
    EXPECT_FALSE(insight(*object).isAnalyzingMesh());
    // The width in `inspection` has reached the catalogue record as well as the insight.
    EXPECT_DOUBLE_EQ(object->meshWidthMM(), 10);
    // Done: a later request ends at once.
    service.ensureMeshAnalysis(*object);
    EXPECT_FALSE(insight(*object).isAnalyzingMesh());
}

TEST_F(ObjectAnalysisServiceTest, FormatsWithoutAnalysisStartNothing)
{
    // Three reasons to refuse: the fbx has no analysis of either kind, the stl has neither format
    // nor 3MF details, and the obj would qualify but has no bookmark to read through.
    Object3D* fbx = addWithBookmark(QStringLiteral("Scène"), QStringLiteral("fbx"));
    Object3D* stl = addWithBookmark(QStringLiteral("Pièce"), QStringLiteral("stl"));
    Object3D* unbookmarked = add(QStringLiteral("Sans signet"), QStringLiteral("obj"));
    service.ensureMeshAnalysis(*fbx);
    service.ensureFormatDetails(*fbx);
    service.ensureFormatDetails(*stl);
    service.ensureThreeMFDetails(*stl);
    service.ensureSTLReport(*fbx);
    service.ensureMeshAnalysis(*unbookmarked);
    service.ensureFormatDetails(*unbookmarked);
    EXPECT_FALSE(insight(*fbx).isAnalyzingMesh());
    EXPECT_FALSE(insight(*fbx).isReadingFormatDetails());
    EXPECT_FALSE(insight(*stl).isReadingFormatDetails());
    EXPECT_FALSE(insight(*stl).isReadingThreeMFDetails());
    EXPECT_FALSE(insight(*unbookmarked).isAnalyzingMesh());
    EXPECT_FALSE(insight(*unbookmarked).isReadingFormatDetails());
    // The flags alone would not show a read waiting for later; no sleeper means that nothing was
    // scheduled.
    EXPECT_EQ(clock.sleeping(), 0u);
}

TEST_F(ObjectAnalysisServiceTest, FailureCoolsDownForExactlyThreeHundredSeconds)
{
    Object3D* object = addWithBookmark(QStringLiteral("Cube"), QStringLiteral("obj"));
    // An obj takes both kinds of analysis, and each keeps its own failure time.
    service.ensureMeshAnalysis(*object);
    service.ensureFormatDetails(*object);
    // Both requests were made at the same instant, so one advance wakes them both.
    clock.advance(250ms);
    analyzers.mesh.answer(std::nullopt);
    analyzers.details.answer(std::nullopt);
    settle();
    EXPECT_TRUE(insight(*object).meshAnalysisFailed());
    // Stamped from the service's clock, which has not moved since the read was asked for.
    EXPECT_EQ(insight(*object).meshAnalysisFailedAt, clock.now());
    EXPECT_TRUE(insight(*object).formatDetailsFailedAt.has_value());
    // A failed read leaves the record's geometry untouched.
    EXPECT_EQ(object->meshGeometryVersion(), 0);

    // The two requests made at 299 s are refused without renewing the failure time, or the one
    // extra second below would not be enough.
    clock.advance(299s);
    service.ensureMeshAnalysis(*object);
    service.ensureFormatDetails(*object);
    EXPECT_FALSE(insight(*object).isAnalyzingMesh());
    EXPECT_FALSE(insight(*object).isReadingFormatDetails());
    clock.advance(1s); // 300 s after the failure
    service.ensureMeshAnalysis(*object);
    service.ensureFormatDetails(*object);
    EXPECT_TRUE(insight(*object).isAnalyzingMesh());
    EXPECT_TRUE(insight(*object).isReadingFormatDetails());
}

TEST_F(ObjectAnalysisServiceTest, CancelledDuringSettleLeavesNoFlagAndNoFailure)
{
    // One format for each kind of read: the stl serves both mesh and report, the glb the format
    // details, the 3mf its own.
    Object3D* stl = addWithBookmark(QStringLiteral("Cube"), QStringLiteral("stl"));
    Object3D* glb = addWithBookmark(QStringLiteral("Scène"), QStringLiteral("glb"));
    Object3D* package = addWithBookmark(QStringLiteral("Plateau"), QStringLiteral("3mf"));
    CancellationSource cancellation;
    int done = 0;
    service.ensureMeshAnalysis(*stl, cancellation, [&] { ++done; });
    service.ensureSTLReport(*stl, cancellation, [&] { ++done; });
    service.ensureFormatDetails(*glb, cancellation, [&] { ++done; });
    service.ensureThreeMFDetails(*package, cancellation, [&] { ++done; });
    cancellation.cancel();
    clock.advance(250ms);
    // A cancelled request still calls back, once each, so a caller that waits for the end is not
    // left hanging.
    EXPECT_EQ(done, 4);
    EXPECT_EQ(analyzers.mesh.count() + analyzers.stl.count() + analyzers.details.count() + analyzers.threeMF.count(), 0u);
    EXPECT_FALSE(insight(*stl).isAnalyzingMesh());
    EXPECT_FALSE(insight(*stl).isAnalyzingSTL());
    EXPECT_FALSE(insight(*glb).isReadingFormatDetails());
    EXPECT_FALSE(insight(*package).isReadingThreeMFDetails());
    // A cancellation recorded as a failure would block the object for 300 s when the user comes
    // back to it.
    EXPECT_FALSE(insight(*stl).meshAnalysisFailedAt || insight(*glb).formatDetailsFailedAt
                 || insight(*package).threeMFDetailsFailedAt);
}

TEST_F(ObjectAnalysisServiceTest, CancelledDuringReadDropsTheResult)
{
    Object3D* object = addWithBookmark(QStringLiteral("Cube"), QStringLiteral("stl"));
    CancellationSource cancellation;
    service.ensureMeshAnalysis(*object, cancellation);
    clock.advance(250ms);
    // The read must have begun, otherwise there would be no promise to answer and the test would
    // repeat the settle case.
    ASSERT_EQ(analyzers.mesh.count(), 1u);
    cancellation.cancel();
    analyzers.mesh.answer(inspection(true));
    settle();
    // The answer is complete, topology included, and is still dropped: the cancellation is checked
    // again after the read.
    EXPECT_EQ(insight(*object).meshAnalysis(), nullptr);
    EXPECT_FALSE(insight(*object).isAnalyzingMesh());
    EXPECT_FALSE(insight(*object).meshAnalysisFailedAt.has_value());
}

TEST_F(ObjectAnalysisServiceTest, FastSwitchingThroughFiftyObjectsReadsOnlyTheLast)
{
    QList<Object3D*> objects;
    for (int i = 0; i < 50; ++i)
        objects.append(addWithBookmark(QStringLiteral("Objet %1").arg(i), QStringLiteral("stl")));
    // The first `cancel` in the loop hits this source, which no request uses.
    CancellationSource current;
    for (Object3D* object : objects) {
        // What the inspector does at each selection change: the previous request is cancelled.
        current.cancel();
        current = CancellationSource();
        service.ensureMeshAnalysis(*object, current);
        // Shorter than the 250 ms delay, so each request is cancelled while it settles: "Objet 0"
        // is cancelled at 40 ms and would have read at 250 ms.
        clock.advance(40ms);
    }
    // The last request was made at 49 × 40 = 1960 ms and is due at 2210 ms; the loop ends at 2000
    // ms, so this reaches 2300 ms.
    clock.advance(300ms);
    ASSERT_EQ(analyzers.mesh.count(), 1u);
    EXPECT_EQ(analyzers.bookmarks.first(), QByteArray("bookmark-Objet 49"));
    // The skipped objects must not stay marked as busy, or returning to one of them would start
    // nothing.
    for (int i = 0; i < 49; ++i)
        EXPECT_FALSE(insight(*objects[i]).isAnalyzingMesh()) << i;
}

TEST_F(ObjectAnalysisServiceTest, MeshAnalysisWaitsForTheSelectionLoadToBeToldNotPolling)
{
    SelectionLoader& loader = service.selectionLoader();
    // Created before any load, so that no signal is missed; the counts below run on through the
    // whole test.
    QSignalSpy loaded(&loader, &SelectionLoader::loaded);
    // A real file, because the loader reads it by itself and not through the scripted analyzers.
    const QString path = write(QStringLiteral("cube.stl"), PreviewFixtures::cubeSTL(10));
    Object3D* object = addWithBookmark(QStringLiteral("Cube"), QStringLiteral("stl"), path);
    // Started before the analysis request, so that the service finds a load of the same object
    // under way.
    loader.load(object, path, ModelFileFormat::stl, true);
    service.ensureMeshAnalysis(*object);
    clock.advance(250ms);
    // Past the settle delay the analysis waits for the load, with no timer of its own.
    EXPECT_EQ(clock.sleeping(), 0u);
    EXPECT_TRUE(insight(*object).isAnalyzingMesh());
    // The loader does not run on the manual clock, so its end has to be waited for in real time.
    ASSERT_TRUE(waitUntil([&] { return loaded.count() == 1; }));
    settle();
    // The load's analysis (with its topology) is the object's: the file was read once.
    EXPECT_EQ(analyzers.mesh.count(), 0u);
    EXPECT_FALSE(insight(*object).isAnalyzingMesh());
    ASSERT_NE(insight(*object).meshAnalysis(), nullptr);
    // A cube has six faces of two triangles each.
    EXPECT_EQ(insight(*object).meshAnalysis()->triangleCount, 12);
    EXPECT_TRUE(insight(*object).meshAnalysis()->topology.has_value());

    // A load that ends without an analysis (the file is unreadable): the read starts then.
    const QString broken = write(QStringLiteral("broken.stl"), QByteArray("solid nothing\n"));
    Object3D* plain = addWithBookmark(QStringLiteral("Simple"), QStringLiteral("stl"), broken);
    loader.load(plain, broken, ModelFileFormat::stl, true);
    service.ensureMeshAnalysis(*plain);
    clock.advance(250ms);
    // The delay is over but the load has not reported its end, so the read is still held back.
    EXPECT_EQ(analyzers.mesh.count(), 0u);
    // `loaded` is emitted for a load that failed too, which is what releases the waiting analysis.
    ASSERT_TRUE(waitUntil([&] { return loaded.count() == 2; }));
    settle();
    EXPECT_EQ(analyzers.mesh.count(), 1u);

    // A load replaced by another one (the selection moved on): its waiting analysis reads.
    const QString other = write(QStringLiteral("other.stl"), PreviewFixtures::cubeSTL(20));
    // The same readable cube as before: had its load been allowed to finish, no read would be
    // needed.
    Object3D* left = addWithBookmark(QStringLiteral("Quitté"), QStringLiteral("stl"), path);
    Object3D* next = addWithBookmark(QStringLiteral("Suivant"), QStringLiteral("stl"), other);
    loader.load(left, path, ModelFileFormat::stl, true);
    service.ensureMeshAnalysis(*left);
    clock.advance(250ms);
    loader.load(next, other, ModelFileFormat::stl, false);
    // One read is left over from the unreadable file above, so the second is the one for `left`.
    ASSERT_TRUE(waitUntil([&] { return analyzers.mesh.count() == 2u; }));
    EXPECT_EQ(insight(*left).meshAnalysis(), nullptr); // the cancelled load recorded nothing
}

TEST_F(ObjectAnalysisServiceTest, AnalysisWithoutTopologyCountsAsDoneUntilTheFileChangesOrTheUserAsks)
{
    Object3D* object = addWithBookmark(QStringLiteral("Cube"), QStringLiteral("stl"));
    // The preview's quick analysis does not stop the full one.
    service.recordLoadedMeshInspection(inspection(false), *object);
    // The insight already holds a mesh analysis here, but one recorded by the preview without
    // topology, so the full read is still due.
    service.ensureMeshAnalysis(*object);
    clock.advance(250ms);
    ASSERT_EQ(analyzers.mesh.count(), 1u);
    // The full read gives no topology either (a short index buffer).
    analyzers.mesh.answer(inspection(false));
    settle();
    // Selecting the object again does not read the whole file again.
    for (int i = 0; i < 3; ++i) {
        // Advancing past the delay each time would expose a read that had been scheduled.
        service.ensureMeshAnalysis(*object);
        clock.advance(250ms);
    }
    EXPECT_EQ(analyzers.mesh.count(), 1u);
    // The user asks again: read.
    service.ensureMeshAnalysis(*object, {}, {}, true);
    clock.advance(250ms);
    // The last argument overrides the "already done" state, which the requests in the loop did not
    // get past.
    EXPECT_EQ(analyzers.mesh.count(), 2u);
    analyzers.mesh.answer(inspection(false), 1);
    settle();
    // The file changed (the insight is reset): read.
    insights->resetInsight(object->persistentModelID());
    // Recreates the state of the start of the test, a preview result and no full read, so the
    // earlier full read no longer counts.
    service.recordLoadedMeshInspection(inspection(false), *object);
    service.ensureMeshAnalysis(*object);
    clock.advance(250ms);
    EXPECT_EQ(analyzers.mesh.count(), 3u);
}

TEST_F(ObjectAnalysisServiceTest, PreviewInspectionKeepsABetterResultButAlwaysReachesTheRecord)
{
    Object3D* object = addWithBookmark(QStringLiteral("Cube"), QStringLiteral("stl"));
    service.recordLoadedMeshInspection(inspection(true, 12), *object);
    MeshInspection smaller = inspection(false, 5);
    smaller.dimensions = {1, 2, 3};
    service.recordLoadedMeshInspection(smaller, *object);
    // The later inspection has no topology, so it does not replace the one that has.
    EXPECT_EQ(insight(*object).meshAnalysis()->triangleCount, 12);
    // The dimensions are width, depth and height, so {1, 2, 3} gives a depth of 2: the record
    // follows the latest load even when the insight does not.
    EXPECT_DOUBLE_EQ(object->meshDepthMM(), 2);
}

TEST_F(ObjectAnalysisServiceTest, CloudBookmarkWinsAndSTLReportRetriesAfterFailure)
{
    Object3D* object = addWithBookmark(QStringLiteral("Cube"), QStringLiteral("stl"));
    object->setIsStoredOnCloud(true);
    object->setCloudBookmarkData(QByteArray("cloud"));
    // The object has a device bookmark too, so this is a choice between two and not a fallback.
    EXPECT_EQ(service.bookmark(*object), QByteArray("cloud"));
    service.ensureSTLReport(*object);
    clock.advance(250ms);
    analyzers.stl.answer(std::nullopt);
    settle();
    EXPECT_FALSE(insight(*object).isAnalyzingSTL());
    // No time is added for a cool-down: unlike mesh analysis and format details, a failed report
    // can be asked for again at once.
    service.ensureSTLReport(*object);
    clock.advance(250ms);
    EXPECT_EQ(analyzers.stl.count(), 2u);
}

TEST_F(ObjectAnalysisServiceTest, ThreeMFPrefetchReadsOneAfterAnotherAndSkipsKnownOnes)
{
    Object3D* a = addWithBookmark(QStringLiteral("A"), QStringLiteral("3mf"));
    Object3D* stl = addWithBookmark(QStringLiteral("B"), QStringLiteral("stl"));
    Object3D* c = addWithBookmark(QStringLiteral("C"), QStringLiteral("3mf"));
    Object3D* d = addWithBookmark(QStringLiteral("D"), QStringLiteral("3mf"));
    // Already known, so the prefetch passes over it, as it does over the stl, which is no 3MF
    // package.
    insight(*c).setThreeMFDetails(emptyDetails());
    // A second request while the first reads ends at once.
    service.ensureThreeMFDetails(*a);
    int done = 0;
    service.prefetchThreeMFDetails({a, stl, c, d}, {}, [&] { ++done; });
    clock.advance(250ms);
    // d at once (the prefetch does not settle; a, being read for the view, is skipped), then a.
    ASSERT_EQ(analyzers.threeMF.count(), 2u);
    // Indexes follow the order of asking: 0 is `d`, read by the prefetch, and 1 is `a`, read for
    // the view after its delay.
    analyzers.threeMF.answer(emptyDetails(), 0);
    analyzers.threeMF.answer(std::nullopt, 1);
    settle();
    // The prefetch calls back once for the whole list, not for each package.
    EXPECT_EQ(done, 1);
    EXPECT_NE(insight(*d).threeMFDetails(), nullptr);
    EXPECT_TRUE(insight(*a).threeMFDetailsFailedAt.has_value());

    // Serial: the second read starts only when the first ends.
    Object3D* e = addWithBookmark(QStringLiteral("E"), QStringLiteral("3mf"));
    Object3D* f = addWithBookmark(QStringLiteral("F"), QStringLiteral("3mf"));
    service.prefetchThreeMFDetails({e, f});
    // Two reads from above and the one for `e`, started without moving the clock. `f` has to wait.
    EXPECT_EQ(analyzers.threeMF.count(), 3u);
    analyzers.threeMF.answer(emptyDetails(), 2);
    settle();
    EXPECT_EQ(analyzers.threeMF.count(), 4u);
    analyzers.threeMF.answer(emptyDetails(), 3);
    settle();

    // Cancelled (the window asks for another read-ahead): it stops after the package being read.
    Object3D* g = addWithBookmark(QStringLiteral("G"), QStringLiteral("3mf"));
    Object3D* h = addWithBookmark(QStringLiteral("H"), QStringLiteral("3mf"));
    CancellationSource cancellation;
    int stopped = 0;
    service.prefetchThreeMFDetails({g, h}, cancellation.token(), [&] { ++stopped; });
    EXPECT_EQ(analyzers.threeMF.count(), 5u);
    // The prefetch holds only a token, and cancelling its source reaches it while `g` is being
    // read.
    cancellation.cancel();
    analyzers.threeMF.answer(emptyDetails(), 4);
    settle();
    // Answering `g` would normally start `h`; the count staying at five shows that the
    // cancellation is looked at between packages.
    EXPECT_EQ(analyzers.threeMF.count(), 5u);
    // A prefetch cut short still reports its end.
    EXPECT_EQ(stopped, 1);
    EXPECT_EQ(insight(*h).threeMFDetails(), nullptr);
}

TEST_F(ObjectAnalysisServiceTest, LocatesTheFileOnceAndAgainAfterNoAnswer)
{
    Object3D* object = addWithBookmark(QStringLiteral("Cube"), QStringLiteral("stl"));
    service.locateFileIfNeeded(*object);
    service.locateFileIfNeeded(*object);
    // Asked for at once, with no settle delay, and the second call adds nothing while the first is
    // pending.
    ASSERT_EQ(analyzers.location.count(), 1u);
    analyzers.location.answer(std::nullopt);
    settle();
    // No answer is not remembered as a result and brings no cool-down, so the next call asks
    // again.
    service.locateFileIfNeeded(*object);
    ASSERT_EQ(analyzers.location.count(), 2u);
    analyzers.location.answer(FileLocationKind::cloud, 1);
    settle();
    EXPECT_EQ(insight(*object).fileLocation(), FileLocationKind::cloud);
    service.locateFileIfNeeded(*object);
    // A known location is final for this insight: no third read.
    EXPECT_EQ(analyzers.location.count(), 2u);
}

TEST_F(ObjectAnalysisServiceTest, RealAnalyzersReadDetailsOfFilesOnDisk)
{
    // Set before the requests, since the analyzers look at it on each call.
    analyzers.passThrough = true;
    // Real files with real bookmarks, because the analyzers now resolve the bookmark and read from
    // disk.
    const QString objPath = write(QStringLiteral("tri.obj"), "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n");
    const QString stlPath = write(QStringLiteral("cube.stl"), PreviewFixtures::cubeSTL());
    Object3D* obj = addWithBookmark(QStringLiteral("Tri"), QStringLiteral("obj"), objPath);
    Object3D* stl = addWithBookmark(QStringLiteral("Cube"), QStringLiteral("stl"), stlPath);
    service.ensureFormatDetails(*obj);
    service.ensureSTLReport(*stl);
    service.ensureMeshAnalysis(*stl);
    clock.advance(250ms);
    // The manual clock only ends the settle delay; the reads then take real time, so all three
    // results are waited for.
    ASSERT_TRUE(waitUntil([&] {
        return insight(*obj).formatDetails() && insight(*stl).stlAnalysis() && insight(*stl).meshAnalysis();
    }));
    EXPECT_NE(insight(*obj).formatDetails()->obj(), nullptr);
    EXPECT_EQ(insight(*stl).stlAnalysis()->inspection.triangleCount, 12);
    ASSERT_TRUE(insight(*stl).meshAnalysis()->topology.has_value());
    // In a closed cube each edge belongs to two triangles. An STL repeats the corners for every
    // triangle, so zero also shows that equal corners are matched up.
    EXPECT_EQ(insight(*stl).meshAnalysis()->topology->boundaryEdgeCount, 0);
}

} // namespace
