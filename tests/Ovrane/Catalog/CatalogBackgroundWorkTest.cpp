/*
 * Checks the work done behind the catalogue window: file probes, bookmark refreshes, thumbnails,
 * grouped saves and reindexing, package prefetch, classification and descriptions. The tests
 * control time through a clock they move by hand and through delays cut to milliseconds. They
 * control completion too, since the renderer and most hooks return futures of promises that the
 * test finishes itself. Effects can land after the call that started them, so they are awaited
 * with waitUntil, while a plain wait is used to show that nothing more happens. Hooks must be
 * installed before the work that calls them.
 */
#include "CatalogFixture.h"

#include "Bookmarks/Bookmark.h"
#include "ImportExport/ImportManager.h"
#include "Services/ThumbnailRendering.h"
#include "Shared/AppError.h"

#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTimeZone>

#include <cstdio>

namespace {

// A renderer that answers when the test says so.
class PendingThumbnails : public ThumbnailRendering {
public:
    // Notes the request and returns a future that stays unfinished until answer() is called. The
    // promise is kept because destroying an unfinished QPromise cancels its future.
    QFuture<std::optional<QByteArray>> thumbnailData(Object3D& object, double size, const CancellationToken&) override
    {
        sizes.append(size);
        names.append(object.name());
        auto promise = std::make_shared<QPromise<std::optional<QByteArray>>>();
        promise->start();
        promises.push_back(promise);
        return promise->future();
    }
    // Requests are numbered from 0 in the order thumbnailData was called, so the request must have
    // been made first. A nullopt stands for a render that failed.
    void answer(size_t request, const std::optional<QByteArray>& data)
    {
        // The result goes in before finish(): a finished future takes no more results.
        promises[request]->addResult(data);
        promises[request]->finish();
    }

    // The three lists grow together, so entry i of each describes the same request.
    QList<double> sizes;
    QStringList names;
    std::vector<std::shared_ptr<QPromise<std::optional<QByteArray>>>> promises;
};

template <class T>
std::shared_ptr<QPromise<T>> startedPromise()
{
    // Shared, because a QPromise can only be moved, while both the hook and the test need to reach
    // it. Once started, its future counts as running until finish().
    auto promise = std::make_shared<QPromise<T>>();
    promise->start();
    return promise;
}

template <class T>
void finish(QPromise<T>& promise, const T& value)
{
    promise.addResult(value);
    promise.finish();
}

// Short delays, so the tests wait milliseconds where the application waits seconds.
BackgroundDelays shortDelays()
{
    // Delays not set here, such as thumbnailRetry, keep their defaults; the back-off test moves
    // the clock past that one instead of waiting for it.
    BackgroundDelays delays;
    delays.coalescedSave = 60;
    delays.deferredSave = 40;
    delays.reindex = 40;
    delays.startupReindex = 10;
    delays.threeMFPrefetch = 30;
    return delays;
}

// Catalogue fixture whose view model uses the pending renderer, the short delays and a clock
// driven by the test.
struct BackgroundFixture : CatalogFixture {
    PendingThumbnails thumbnails;
    // A fixed UTC instant, so results depend neither on the day of the run nor on the machine's
    // time zone.
    QDateTime now = QDateTime(QDate(2026, 5, 1), QTime(12, 0), QTimeZone::utc());
    int saves = 0;

    BackgroundFixture()
    {
        // Takes the place of the base fixture's state, so that the services include this fixture's
        // renderer.
        state = std::make_unique<LibraryViewModel>(context(), *insights,
                                                   LibraryViewModel::Services{&searchIndex, &thumbnails, &deviceFiles,
                                                                              &undoManager, &defaults});
        state->background().setBackgroundDelays(shortDelays());
        // Reads the field at each call: assigning f.now is enough to move time for the view model.
        state->background().setClock([this] { return now; });
        // Counts every save of the context, whoever asked for it, including those of the set-up.
        // Tests that count set it back to 0 after saveAndReload.
        QObject::connect(&context(), &ModelContext::didSave, [this] { ++saves; });
    }
    QString writeFile(const QString& relative)
    {
        const QString path = dir.filePath(relative);
        // An ASCII STL without a single facet: the tests need a file that exists, not one with a
        // shape.
        TestSupport::writeFile(path, "solid x\nendsolid x\n");
        return path;
    }
};

} // namespace

TEST(CatalogBackground, AvailabilityIsProbedAtMostOncePerMinute)
{
    BackgroundFixture f;
    Object3D* lost = f.add(QStringLiteral("Perdu"));
    lost->setFileURL(QUrl::fromLocalFile(f.dir.filePath(QStringLiteral("nowhere.stl"))));
    f.saveAndReload();
    // Each probe is stamped with its time.
    const auto probedAt = [&] { return f.insights->insight(*lost)->lastAvailabilityCheck; };

    // Taken after the reload, so that only what the probes change is counted from here.
    const qint64 revision = f.state->snapshot().catalogRevision();
    const QDateTime first = f.now;
    f.state->background().refreshAvailability(lost);
    // Checked before any wait: the stamp is set when the probe is asked, not when its answer
    // arrives.
    EXPECT_EQ(probedAt(), first);
    EXPECT_TRUE(waitUntil([&] { return f.insights->insight(*lost)->isMissing(); }));
    EXPECT_TRUE(f.deviceFiles.isMissing(*lost));
    EXPECT_EQ(f.state->snapshot().catalogRevision(), revision + 1);

    // 30 s after the first probe the stamp must not move. The 31 s added next make 61 s, just past
    // the minute, and the stamp becomes the new time.
    f.now = f.now.addSecs(30);
    f.state->background().refreshAvailability(lost);
    EXPECT_EQ(probedAt(), first);
    f.now = f.now.addSecs(31);
    f.state->background().refreshAvailability(lost);
    EXPECT_EQ(probedAt(), f.now);
    EXPECT_EQ(f.state->snapshot().catalogRevision(), revision + 1); // already missing: no change

    // With a bookmark the file is probed off the GUI thread.
    const QString path = f.writeFile(QStringLiteral("here.stl"));
    auto prepared = ImportManager::prepareImport(path);
    ASSERT_TRUE(prepared);
    Object3D* here = f.add(QStringLiteral("Ici"));
    f.saveAndReload();
    f.deviceFiles.setBookmarkData(prepared->bookmarkData, *here);
    // Starts from the wrong answer; otherwise the wait below would end at once without proving
    // that a probe ran.
    f.insights->insight(*here)->setIsMissing(true);
    f.state->background().refreshAvailability(here);
    EXPECT_TRUE(waitUntil([&] { return !f.insights->insight(*here)->isMissing(); }));
    EXPECT_FALSE(f.deviceFiles.isMissing(*here));

    // A probe that ends after its object left the catalogue changes nothing.
    QFile::remove(path);
    // Past the minute since the last probe of this object. Without this step the call would be
    // skipped, and the test would pass without a probe to ignore.
    f.now = f.now.addSecs(61);
    f.state->background().refreshAvailability(here);
    f.context().deleteRecord(here);
    ASSERT_TRUE(f.context().save());
    f.state->snapshot().reloadObjects();
    // A plain wait, as there is no change to wait for: a late answer would have marked the object
    // missing, its file being gone.
    QTest::qWait(100);
    EXPECT_FALSE(f.insights->insight(*here)->isMissing());
}

// One rule for "reachable": an object another computer brought has no bookmark here; its file
// counts as there when it lies at its recorded location, exactly when the preview opens it, and
// as missing otherwise (the command line's missing files ask the same probe).
TEST(CatalogBackground, AFileWithoutABookmarkHereIsReachableExactlyWhenThePreviewOpensIt)
{
    BackgroundFixture f;
    const QString there = f.writeFile(QStringLiteral("là.stl"));
    Object3D* present = f.add(QStringLiteral("Présent"));
    present->setFileURL(QUrl::fromLocalFile(there));
    Object3D* absent = f.add(QStringLiteral("Absent"));
    absent->setFileURL(QUrl::fromLocalFile(f.dir.filePath(QStringLiteral("ailleurs.stl"))));
    f.saveAndReload();
    // Marked missing at first, so only a probe that finds the file can clear it; the absent object
    // has to go the other way.
    f.insights->insight(*present)->setIsMissing(true);
    for (Object3D* object : {present, absent}) {
        // Makes sure the recorded path is what gets tested: with a bookmark the probe could reach
        // the file by another road.
        ASSERT_FALSE(f.deviceFiles.bookmarkData(*object));
        f.state->background().refreshAvailability(object);
    }
    EXPECT_TRUE(waitUntil([&] { return !f.insights->insight(*present)->isMissing() && f.insights->insight(*absent)->isMissing(); }));
    EXPECT_FALSE(f.deviceFiles.isMissing(*present));
    EXPECT_TRUE(f.deviceFiles.isMissing(*absent));
    // What the preview and the probe are handed.
    EXPECT_EQ(f.deviceFiles.fileAccess(*present).reachable(), QUrl::fromLocalFile(there));
    EXPECT_FALSE(f.deviceFiles.fileAccess(*absent).reachable());
    EXPECT_FALSE(f.deviceFiles.bookmarkData(*present)); // reached by its path: no bookmark made up
}

// A bookmark that still finds its file, but not as it described it (the file was replaced:
// same path, another inode), is made anew and written to this machine's bookmark file,
// without counting as a new bookmark; the object stays available.
TEST(CatalogBackground, AStaleBookmarkIsRefreshedAndSaved)
{
    BackgroundFixture f;
    const QString plist = f.dir.filePath(QStringLiteral("DeviceFileAccess.plist"));
    // File access, insights and view model of this test's own, on a plist whose path is known, so
    // the file can be read again at the end. The records still come from the fixture's context.
    DeviceFileAccess files(plist);
    ObjectInsightsStore insights(files);
    LibraryViewModel state(f.context(), insights,
                           LibraryViewModel::Services{&f.searchIndex, &f.thumbnails, &files, &f.undoManager, &f.defaults});
    const QString path = f.writeFile(QStringLiteral("vase.stl"));
    const auto prepared = ImportManager::prepareImport(path);
    ASSERT_TRUE(prepared);
    Object3D* object = f.add(QStringLiteral("Vase"));
    object->setFileURL(QUrl::fromLocalFile(path));
    f.saveAndReload();
    state.snapshot().reloadAll();
    files.setBookmarkData(prepared->bookmarkData, *object);
    // Written out now, so that the pending save seen at the end can only come from the refresh.
    files.flushPendingSave();
    const int revision = files.revision(*object);

    const QString replacement = f.writeFile(QStringLiteral("vase.stl.new"));
    // Renaming over the old file keeps the path but brings the other file's inode. Writing into
    // the old file would have kept the inode, and the bookmark might not have gone stale.
    ASSERT_EQ(std::rename(QFile::encodeName(replacement).constData(), QFile::encodeName(path).constData()), 0);
    const auto before = Bookmark::resolve(prepared->bookmarkData);
    ASSERT_TRUE(before);
    // Checks the premise: the bookmark still resolves, but is stale. Without both, the refresh
    // below would prove nothing.
    ASSERT_TRUE(before->isStale);

    state.background().refreshAvailability(object);
    ASSERT_TRUE(waitUntil([&] { return files.bookmarkData(*object) != prepared->bookmarkData; }));
    const auto refreshed = Bookmark::resolve(*files.bookmarkData(*object));
    ASSERT_TRUE(refreshed);
    EXPECT_FALSE(refreshed->isStale);
    EXPECT_EQ(refreshed->url.toLocalFile(), path);
    EXPECT_EQ(files.revision(*object), revision);
    EXPECT_FALSE(files.isMissing(*object));
    EXPECT_FALSE(insights.insight(*object)->isMissing());

    // Written out: the next launch reads the fresh bookmark.
    EXPECT_TRUE(files.hasPendingSave());
    files.flushPendingSave();
    // A second reader of the same plist, so the comparison goes through the disk and not through
    // what the first one holds in memory.
    const DeviceFileAccess reread(plist);
    EXPECT_EQ(reread.bookmarkData(*object), files.bookmarkData(*object));
}

TEST(CatalogBackground, ThumbnailsRenderOnceAndSaveInOneGo)
{
    BackgroundFixture f;
    QList<Object3D*> objects;
    for (int i = 0; i < 20; ++i)
        objects.append(f.add(QStringLiteral("O%1").arg(i)));
    f.saveAndReload();
    f.saves = 0;

    f.state->background().generateThumbnailIfNeeded(objects[0]);
    f.state->background().generateThumbnailIfNeeded(objects[0]); // already rendering
    // The request reaches the renderer during the call itself, so no wait is needed; the second
    // call added none.
    EXPECT_EQ(f.thumbnails.names, QStringList{"O0"});
    EXPECT_EQ(f.thumbnails.sizes, QList<double>{320});
    for (int i = 1; i < 20; ++i)
        f.state->background().generateThumbnailIfNeeded(objects[i]);
    // The objects were asked in order, so request i belongs to objects[i].
    for (size_t i = 0; i < 20; ++i)
        f.thumbnails.answer(i, QByteArray("png"));
    EXPECT_TRUE(waitUntil([&] { return f.saves == 1; }));
    // After the one save, waits twice the grouping delay (2 × 60 = 120 ms), long enough for a
    // second save to show itself if the answers had not been grouped.
    QTest::qWait(f.state->background().backgroundDelays().coalescedSave * 2);
    EXPECT_EQ(f.saves, 1);
    EXPECT_FALSE(f.context().hasChanges());
    EXPECT_EQ(objects[19]->thumbnailData(), QByteArray("png"));
    EXPECT_FALSE(f.insights->insight(*objects[0])->isGeneratingThumbnail);

    // It has one now: nothing is rendered.
    f.state->background().generateThumbnailIfNeeded(objects[0]);
    EXPECT_EQ(f.thumbnails.names.size(), 20);
}

TEST(CatalogBackground, AFailedThumbnailWaitsForAChangeOrTheBackOff)
{
    BackgroundFixture f;
    Object3D* a = f.add(QStringLiteral("A"));
    // Older than the clock, so that setting it to the present further down counts as a change.
    a->setFileModificationDate(f.now.addDays(-1));
    f.saveAndReload();

    f.state->background().generateThumbnailIfNeeded(a);
    f.thumbnails.answer(0, std::nullopt);
    EXPECT_TRUE(waitUntil([&] { return !f.insights->insight(*a)->isGeneratingThumbnail; }));
    // Shown again and again: not rendered again.
    for (int i = 0; i < 3; ++i)
        f.state->background().generateThumbnailIfNeeded(a);
    EXPECT_EQ(f.thumbnails.names.size(), 1);

    // The file changed: tried again.
    a->setFileModificationDate(f.now);
    f.state->background().generateThumbnailIfNeeded(a);
    EXPECT_EQ(f.thumbnails.names.size(), 2);
    f.thumbnails.answer(1, std::nullopt);
    EXPECT_TRUE(waitUntil([&] { return !f.insights->insight(*a)->isGeneratingThumbnail; }));
    // The second failure holds rendering back again: a changed date buys one more attempt, not a
    // series of them.
    f.state->background().generateThumbnailIfNeeded(a);
    EXPECT_EQ(f.thumbnails.names.size(), 2);

    // The back-off is over: tried again.
    f.now = f.now.addMSecs(f.state->background().backgroundDelays().thumbnailRetry + 1);
    // The clock stood still since the failures, so one millisecond more than the retry delay is
    // just enough for a third request.
    f.state->background().generateThumbnailIfNeeded(a);
    EXPECT_EQ(f.thumbnails.names.size(), 3);
}

TEST(CatalogBackground, WorkWhoseWindowClosedEndsWithoutEffect)
{
    BackgroundFixture f;
    Object3D* a = f.add(QStringLiteral("A"));
    f.saveAndReload();
    auto classified = startedPromise<QStringList>();
    CatalogWorkHooks hooks;
    // Captures the promise by value, so it does not depend on the lifetime of the hooks, which may
    // go with the view model.
    hooks.classifyObject = [classified](Object3D&) { return classified->future(); };
    f.state->setWorkHooks(hooks);

    f.state->background().generateThumbnailIfNeeded(a);
    f.state->background().classify(a);
    // Leaves a delayed save and reindex waiting when the window closes, beside the render and the
    // classification under way.
    f.state->background().noteObjectEdited(a);
    f.state.reset(); // the window closes
    f.thumbnails.answer(0, QByteArray("png"));
    finish(*classified, QStringList{"vase"});
    // Longer than each of the short save and reindex delays (60 and 40 ms), so a timer left behind
    // would have fired by now.
    QTest::qWait(150);
    EXPECT_FALSE(a->thumbnailData());
    EXPECT_TRUE(a->aiTags().isEmpty());
    // The insights belong to the fixture and outlive the window: the flag must not stay up for a
    // render nobody is waiting for.
    EXPECT_FALSE(f.insights->insight(*a)->isGeneratingThumbnail);
}

TEST(CatalogBackground, EditsInABurstSaveAndReindexOnce)
{
    BackgroundFixture f;
    Object3D* a = f.add(QStringLiteral("A"));
    Object3D* b = f.add(QStringLiteral("B"));
    f.saveAndReload();
    f.saves = 0;

    for (int i = 0; i < 5; ++i) {
        a->setNotes(QStringLiteral("note %1").arg(i));
        f.state->background().noteObjectEdited(a);
        // A quarter of the delay, 10 ms, after each of the five edits: about 50 ms pass in all,
        // more than the 40 ms delay. With no save by then, each edit must have started the delay
        // again, not just the first.
        QTest::qWait(f.state->background().backgroundDelays().deferredSave / 4);
    }
    EXPECT_EQ(f.saves, 0);
    EXPECT_TRUE(waitUntil([&] { return f.saves == 1; }));
    EXPECT_TRUE(waitUntil([&] { return f.state->background().pendingReindexIDs().isEmpty(); }));
    // Five edits of A, a single entry in the index.
    EXPECT_EQ(f.searchIndex.indexed, QStringList{"A"});

    // Deleted before its reindex: nothing indexed, no entry left.
    f.state->background().scheduleReindex(b);
    EXPECT_EQ(f.state->background().pendingReindexIDs(), QSet<PersistentIdentifier>{b->persistentModelID()});
    f.context().deleteRecord(b);
    // Deleted and saved right after the reindex was scheduled, so the object is gone when the
    // delay runs out.
    ASSERT_TRUE(f.context().save());
    f.state->snapshot().reloadObjects();
    EXPECT_TRUE(waitUntil([&] { return f.state->background().pendingReindexIDs().isEmpty(); }));
    EXPECT_EQ(f.searchIndex.indexed, QStringList{"A"});
}

TEST(CatalogBackground, ThreeMFPrefetchTakesTheFirstPackagesShownOnce)
{
    BackgroundFixture f;
    // Added out of order, so the result shows both the sort and the limit: of a, b, c and d, a
    // limit of 3 keeps a, b and c. The object "0" would come first by name but is an STL, so it
    // must not take a place.
    for (const char* name : {"d", "a", "c", "b"})
        f.add(QString::fromLatin1(name), QStringLiteral("3mf"));
    f.add(QStringLiteral("0"), QStringLiteral("stl"));
    f.saveAndReload();
    QList<QStringList> prefetched;
    CatalogWorkHooks hooks;
    hooks.prefetchThreeMFDetails = [&](const QList<Object3D*>& objects) {
        prefetched.append(f.names(objects));
        // A default-built QFuture is already finished, so nothing stays under way after the call.
        return QFuture<void>();
    };
    f.state->setWorkHooks(hooks);

    f.state->background().scheduleThreeMFPrefetch(3);
    // Asked again while the first is pending: the two requests end in one prefetch, as the single
    // list below shows.
    f.state->background().scheduleThreeMFPrefetch(3);
    EXPECT_TRUE(f.state->background().isThreeMFPrefetchPending());
    EXPECT_TRUE(waitUntil([&] { return !f.state->background().isThreeMFPrefetchPending(); }));
    EXPECT_EQ(prefetched, QList<QStringList>{QStringList({"a", "b", "c"})});

    // Set-up reindexes the catalogue, then prefetches.
    f.state->startUp();
    EXPECT_TRUE(waitUntil([&] { return prefetched.size() == 2; }));
    // The four packages and the STL: the reindex covers every object, unlike the prefetch.
    EXPECT_EQ(f.searchIndex.reindexed.last(), 5);
}

TEST(CatalogBackground, ClassificationKeepsTagsWhenNothingCameBack)
{
    BackgroundFixture f;
    Object3D* a = f.add(QStringLiteral("A"));
    a->setAiTags({QStringLiteral("vase")});
    f.saveAndReload();
    std::vector<std::shared_ptr<QPromise<QStringList>>> runs;
    CatalogWorkHooks hooks;
    // Each call adds a promise of its own, so the size of runs is the number of classifications
    // really started.
    hooks.classifyObject = [&runs](Object3D&) {
        runs.push_back(startedPromise<QStringList>());
        return runs.back()->future();
    };
    f.state->setWorkHooks(hooks);

    f.state->background().classify(a);
    f.state->background().classify(a); // already running
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_TRUE(f.state->background().classifyingObjectIDs().contains(a->persistentModelID()));
    finish(*runs[0], QStringList()); // the render failed
    // The identifier leaving the set marks the end of the run; checked any earlier, the tags would
    // be unchanged whatever the outcome.
    EXPECT_TRUE(waitUntil([&] { return f.state->background().classifyingObjectIDs().isEmpty(); }));
    EXPECT_EQ(a->aiTags(), QStringList{"vase"});

    f.state->background().classify(a);
    finish(*runs[1], QStringList{"bowl", "cup"});
    EXPECT_TRUE(waitUntil([&] { return f.state->background().classifyingObjectIDs().isEmpty(); }));
    EXPECT_EQ(a->aiTags(), (QStringList{"bowl", "cup"}));
    // Two runs but one entry: the run that brought nothing back did not reindex.
    EXPECT_EQ(f.searchIndex.indexed, QStringList{"A"});
    EXPECT_FALSE(f.context().hasChanges());
}

TEST(CatalogBackground, DescriptionsKeepThePreviousOne)
{
    BackgroundFixture f;
    Object3D* a = f.add(QStringLiteral("A"));
    f.saveAndReload();
    // A failure travels as a value inside the result, so the promise is finished in the same way
    // in both cases.
    std::vector<std::shared_ptr<QPromise<Result<QString, OperationError>>>> runs;
    CatalogWorkHooks hooks;
    hooks.generateObjectDescription = [&runs](Object3D&) {
        runs.push_back(startedPromise<Result<QString, OperationError>>());
        return runs.back()->future();
    };
    f.state->setWorkHooks(hooks);
    // One whole round: ask, answer, wait until the object is no longer listed as generating.
    // runs.back() is this round's promise because the hook is called before generateSummary
    // returns.
    const auto generate = [&](const Result<QString, OperationError>& answer) {
        f.state->background().generateSummary(a);
        finish(*runs.back(), answer);
        EXPECT_TRUE(waitUntil([&] { return f.state->background().generatingSummaryObjectIDs().isEmpty(); }));
    };

    generate(QStringLiteral("Un vase."));
    EXPECT_FALSE(f.state->background().hasPreviousSummary(a)); // it had none
    generate(QStringLiteral("Un vase torsadé."));
    generate(QStringLiteral("Un pot."));
    // Only one step back is kept: after "Un vase.", "Un vase torsadé." and "Un pot.", it is the
    // second that remains, not the first.
    EXPECT_EQ(f.state->background().previousGeneratedSummaries().value(a->persistentModelID()), QStringLiteral("Un vase torsadé."));

    // The error is reported through the status, and the description in place is not emptied.
    generate(fail(OperationError(AppError::descriptionUnavailable(QStringLiteral("hors ligne")))));
    EXPECT_TRUE(f.state->status().lastError());
    EXPECT_EQ(a->aiSummary(), QStringLiteral("Un pot."));
    EXPECT_TRUE(f.state->background().hasPreviousSummary(a));

    f.state->background().restorePreviousSummary(a);
    EXPECT_EQ(a->aiSummary(), QStringLiteral("Un pot."));
    EXPECT_FALSE(f.state->background().hasPreviousSummary(a));
    EXPECT_FALSE(f.context().hasChanges());
}
