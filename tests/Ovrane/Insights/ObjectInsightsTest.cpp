/*
 * Exercises per-object insights: how a store makes, refreshes and resets them, and when an
 * insight's setters signal. The store tests list objects in a catalogue opened in a temporary
 * directory, while the tests of a lone insight need no store. A missing flag comes from a
 * DeviceFileAccess: the one given to the store when the insight is made, another one passed in at
 * a refresh. Spies are attached at chosen moments, so a count covers the changes made after that
 * point and nothing before it.
 */
#include "FileAccess/DeviceFileAccess.h"
#include "Insights/ObjectInsightsStore.h"
#include "Persistence/ModelContainer.h"
#include "Persistence/ModelContext.h"
#include "Store/CatalogSchema.h"
#include "Store/Object3D.h"

#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// A device file store that counts how often it is asked whether a file is missing.
class CountingDeviceFiles : public DeviceFileAccess {
public:
    CountingDeviceFiles() : DeviceFileAccess(std::nullopt) {}
    bool isMissing(const Object3D& object) const override
    {
        // The base still gives the answer, so a flag set with setMissing() decides the result and
        // the counter just observes.
        ++asked;
        return DeviceFileAccess::isMissing(object);
    }
    // Mutable because the overridden question is const.
    mutable int asked = 0;
};

// Member order matters. The store is built with deviceFiles, so that comes before it, and dir
// comes first so that the directory is removed after the container on its store file is gone.
struct InsightsFixture {
    QTemporaryDir dir;
    std::unique_ptr<ModelContainer> container;
    CountingDeviceFiles deviceFiles;
    ObjectInsightsStore store{deviceFiles};

    InsightsFixture()
    {
        auto opened = ModelContainer::open(CatalogSchema::schema(), StoreConfiguration::file(dir.filePath("default.store")));
        EXPECT_TRUE(opened);
        container = std::move(*opened);
    }
    // Inserts without saving; a test that needs saved objects calls save() itself.
    Object3D* add(const QString& name)
    {
        auto* object = new Object3D(name, std::nullopt, QStringLiteral("stl"), 10, {}, std::nullopt, std::nullopt, std::nullopt);
        container->mainContext().insert(object);
        return object;
    }
};

// The other fields keep their defaults, so two values with the same triangle count stand for an
// unchanged result and a different count for a changed one.
MeshInspection inspection(std::int64_t triangles)
{
    MeshInspection value;
    value.triangleCount = triangles;
    return value;
}

} // namespace

TEST(ObjectInsightsStore, OneInsightPerObjectWithTheDevicesMissingFlag)
{
    InsightsFixture f;
    Object3D* present = f.add(QStringLiteral("Présent"));
    Object3D* missing = f.add(QStringLiteral("Absent"));
    // Set before the first insight is asked for, because the flag is read when the insight is
    // made.
    f.deviceFiles.setMissing(true, *missing);

    ObjectInsight* first = f.store.insight(*present);
    EXPECT_EQ(f.deviceFiles.asked, 1);
    EXPECT_EQ(f.store.insight(*present), first);
    EXPECT_EQ(f.deviceFiles.asked, 1); // asked once, when made
    EXPECT_FALSE(first->isMissing());
    EXPECT_TRUE(f.store.insight(*missing)->isMissing());
}

TEST(ObjectInsightsStore, RefreshAndResetTouchOnlyExistingInsights)
{
    InsightsFixture f;
    Object3D* seen = f.add(QStringLiteral("Vu"));
    Object3D* unseen = f.add(QStringLiteral("Pas vu"));
    ObjectInsight* insight = f.store.insight(*seen);
    QSignalSpy missingChanges(insight, &ObjectInsight::isMissingChanged);

    // Separate from the store's own deviceFiles, which has nothing marked missing: a flag that
    // turns true must have come from the argument.
    DeviceFileAccess other(std::nullopt);
    other.setMissing(true, *seen);
    other.setMissing(true, *unseen);
    // unseen is listed and missing here too, yet the count stays at 1: a refresh updates insights
    // and makes none.
    f.store.refreshMissingFlags({seen, unseen}, other);
    EXPECT_TRUE(insight->isMissing());
    EXPECT_EQ(f.store.count(), 1);
    f.store.refreshMissingFlags({seen}, other); // unchanged: no signal
    EXPECT_EQ(missingChanges.count(), 1);

    // Resetting an object that has no insight must not create one either.
    f.store.resetInsight(unseen->persistentModelID());
    EXPECT_EQ(f.store.count(), 1);
    f.store.resetInsight(seen->persistentModelID());
    // Read through the pointer taken at the start: a reset empties the insight in place, so
    // holders keep a valid object.
    EXPECT_FALSE(insight->isMissing());
}

// Far fewer insights than listed objects: the insights are walked and their objects found
// through the listing; an insight whose object is no longer listed keeps its flag.
TEST(ObjectInsightsStore, RefreshThroughTheListingTouchesListedInsightsOnly)
{
    InsightsFixture f;
    Object3D* seen = f.add(QStringLiteral("Vu"));
    Object3D* gone = f.add(QStringLiteral("Plus listé"));
    // Five objects end up listed, against two insights, one of which belongs to an object left out
    // of the list.
    QList<Object3D*> listed{seen};
    for (int i = 0; i < 4; ++i)
        listed.append(f.add(QStringLiteral("Autre %1").arg(i)));
    ASSERT_TRUE(f.container->mainContext().save());
    ObjectInsight* seenInsight = f.store.insight(*seen);
    ObjectInsight* goneInsight = f.store.insight(*gone);

    DeviceFileAccess other(std::nullopt);
    for (Object3D* object : std::as_const(listed))
        other.setMissing(true, *object);
    // Marked missing as well, so that its flag can stay false for one reason alone: it isn't in
    // the listing.
    other.setMissing(true, *gone);
    int lookups = 0;
    // Counts its calls and answers null for gone, the case in which the insight must be left as it
    // is.
    const auto listing = [&](const PersistentIdentifier& identifier) -> const Object3D* {
        ++lookups;
        for (const Object3D* object : std::as_const(listed))
            if (object->persistentModelID() == identifier)
                return object;
        return nullptr;
    };
    f.store.refreshMissingFlags(listed, listing, other);
    EXPECT_TRUE(seenInsight->isMissing());
    EXPECT_FALSE(goneInsight->isMissing());
    EXPECT_EQ(lookups, 2); // one per insight, not one per listed object
    EXPECT_EQ(f.store.count(), 2);
}

TEST(ObjectInsight, SettersSignalOnlyOnChangeExceptThreeMFDetails)
{
    ObjectInsight insight;
    QSignalSpy mesh(&insight, &ObjectInsight::meshAnalysisChanged);
    // Twice 12 gives one signal, 13 a second, and clearing twice a third: the second clearing
    // finds the value already empty.
    insight.setMeshAnalysis(inspection(12));
    insight.setMeshAnalysis(inspection(12));
    EXPECT_EQ(mesh.count(), 1);
    insight.setMeshAnalysis(inspection(13));
    EXPECT_EQ(mesh.count(), 2);
    ASSERT_TRUE(insight.meshAnalysis());
    EXPECT_EQ(insight.meshAnalysis()->triangleCount, 13);
    insight.setMeshAnalysis(std::nullopt);
    insight.setMeshAnalysis(std::nullopt);
    EXPECT_EQ(mesh.count(), 3);

    QSignalSpy details(&insight, &ObjectInsight::formatDetailsChanged);
    const FormatDetails obj{OBJDetails{}};
    insight.setFormatDetails(obj);
    insight.setFormatDetails(obj);
    EXPECT_EQ(details.count(), 1);

    QSignalSpy location(&insight, &ObjectInsight::fileLocationChanged);
    insight.setFileLocation(FileLocationKind::network);
    insight.setFileLocation(FileLocationKind::network);
    EXPECT_EQ(location.count(), 1);

    QSignalSpy busy(&insight, &ObjectInsight::isAnalyzingSTLChanged);
    // Starts out false, so this is no change.
    insight.setIsAnalyzingSTL(false);
    EXPECT_EQ(busy.count(), 0);

    QSignalSpy threeMF(&insight, &ObjectInsight::threeMFDetailsChanged);
    // Already empty, yet both calls signal. Code listening to this signal can't take it as proof
    // that the value differs.
    insight.setThreeMFDetails(std::nullopt);
    insight.setThreeMFDetails(std::nullopt);
    EXPECT_EQ(threeMF.count(), 2);
}

TEST(ObjectInsight, ResetForgetsResultsAndKeepsBusyFlags)
{
    ObjectInsight insight;
    insight.setMeshAnalysis(inspection(3));
    insight.setMeshAnalysisFailed(true);
    insight.meshAnalysisFailedAt = QDateTime::currentDateTime();
    insight.formatDetailsFailedAt = QDateTime::currentDateTime();
    // A default report is still a value, so the reset has something to forget.
    insight.setStlAnalysis(STLFileReport{});
    insight.setFileLocation(FileLocationKind::local);
    insight.lastAvailabilityCheck = QDateTime::currentDateTime();
    insight.setIsMissing(true);
    insight.setIsAnalyzingMesh(true);
    insight.setIsLoadingScene(true);
    insight.isGeneratingThumbnail = true;
    // Attached after the flags are set, so the counts below belong to reset() alone.
    QSignalSpy busy(&insight, &ObjectInsight::isAnalyzingMeshChanged);
    QSignalSpy format(&insight, &ObjectInsight::formatDetailsChanged);

    insight.reset();
    EXPECT_FALSE(insight.meshAnalysis());
    EXPECT_FALSE(insight.meshAnalysisFailed());
    EXPECT_FALSE(insight.meshAnalysisFailedAt);
    EXPECT_FALSE(insight.formatDetailsFailedAt);
    EXPECT_FALSE(insight.stlAnalysis());
    EXPECT_FALSE(insight.fileLocation());
    EXPECT_FALSE(insight.lastAvailabilityCheck);
    EXPECT_FALSE(insight.isMissing());
    // The three busy flags survive because they tell of work in progress, not of a result.
    EXPECT_TRUE(insight.isAnalyzingMesh());
    EXPECT_TRUE(insight.isLoadingScene());
    EXPECT_TRUE(insight.isGeneratingThumbnail);
    EXPECT_EQ(busy.count(), 0);
    EXPECT_EQ(format.count(), 0); // was already none
}
