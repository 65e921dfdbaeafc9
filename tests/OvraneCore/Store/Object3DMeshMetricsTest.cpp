/*
 * Checks how an Object3D keeps the measures of its mesh: applyMeshInspection() writes them,
 * storedPrintGeometry() reads them together and meshMetricsMatch() compares them with a new
 * inspection. The geometry version governs reading and matching: at the other versions tried here,
 * the stored numbers are ignored. Topology is treated apart from the sizes, because an inspection
 * may come without it, and earlier topology is then kept only for a matching mesh. The last two
 * tests go through a store file, to see that absent values are still absent after a reopening and
 * after a migration.
 */
#include "Geometry/MeshInspection.h"
#include "Persistence/Observation.h"
#include "Persistence/ModelContainer.h"
#include "Persistence/ModelContext.h"
#include "Store/CatalogSchema.h"
#include "Store/Object3D.h"
#include "Store/OvraneMigrationPlan.h"
#include "Store/OvraneSchemaV1.h"

#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <limits>
#include <memory>

namespace {

using Property = Object3D::Property;
constexpr double notANumber = std::numeric_limits<double>::quiet_NaN();

// The object is owned by the caller and never given to a context. The persistence test creates its
// own with new, since it inserts it.
std::unique_ptr<Object3D> makeObject()
{
    return std::make_unique<Object3D>(QStringLiteral("Vase"), std::nullopt, QStringLiteral("stl"), 10, QString(),
                                      std::nullopt, std::nullopt, std::nullopt);
}

// Builds the input for the tests. The volume is signed, negative for a mesh wound inwards, and
// leaving out the topology makes a quick inspection. The triangle count is a fixed filler that no
// check here looks at.
MeshInspection inspection(MeshDimensions size, double signedVolume, double area, double overhang,
                          std::optional<MeshTopology> topology = std::nullopt)
{
    MeshInspection result;
    result.triangleCount = 1000;
    result.dimensions = size;
    result.signedVolumeMM3 = signedVolume;
    result.surfaceAreaMM2 = area;
    result.overhangAreaMM2 = overhang;
    result.topology = topology;
    return result;
}

// A closed mesh with its welded topology.
const MeshTopology closedOutward{500, 0, 0, 0, true};

} // namespace

TEST(Object3DMeshMetrics, StoredGeometryOnlyForTheCurrentVersion)
{
    auto object = makeObject();
    EXPECT_EQ(Object3D::currentMeshGeometryVersion, 1);
    object->setMeshWidthMM(10);
    object->setMeshDepthMM(20);
    object->setMeshHeightMM(30);
    object->setMeshVolumeMM3(1500);
    object->setMeshSurfaceAreaMM2(900);
    object->setMeshOverhangAreaMM2(40);
    // Neither a lower nor a higher version is accepted, even though all the measures are set.
    for (const qint64 version : {0, 2, -1}) {
        object->setMeshGeometryVersion(version);
        EXPECT_FALSE(object->storedPrintGeometry()) << version;
    }
    // Only the version changes, and the numbers set above become readable: the refusals had not
    // erased them.
    object->setMeshGeometryVersion(1);
    // Counts never stored stay absent, never zero.
    EXPECT_EQ(object->storedPrintGeometry(),
              (PrintGeometry{{10, 20, 30}, 1500, 900, 40, std::nullopt, std::nullopt, std::nullopt}));
    // 0 and false are real results here and must come back as such, not as absent.
    object->setMeshBoundaryEdgeCount(3);
    object->setMeshNonManifoldEdgeCount(0);
    object->setMeshOutwardOrientation(false);
    EXPECT_EQ(object->storedPrintGeometry(), (PrintGeometry{{10, 20, 30}, 1500, 900, 40, 3, 0, false}));

    // Read through the observed getters, so the catalogue grid's badge follows the record.
    int told = 0;
    auto token = Observation::withObservationTracking([&] { (void)object->storedPrintGeometry(); }, [&] { ++told; });
    object->setMeshOutwardOrientation(true);
    EXPECT_EQ(told, 1);
}

TEST(Object3DMeshMetrics, ApplyingStoresTheMeasures)
{
    auto object = makeObject();
    // Of the topology, the second value, 2, is stored as the boundary edge count and the third, 1,
    // as the non-manifold edge count.
    object->applyMeshInspection(inspection({10, 20, 30}, -1500, 900, 40, MeshTopology{12, 2, 1, 0, std::nullopt}));
    EXPECT_EQ(object->meshGeometryVersion(), 1);
    EXPECT_EQ(object->meshVolumeMM3(), 1500); // absolute
    EXPECT_EQ(object->storedPrintGeometry(), (PrintGeometry{{10, 20, 30}, 1500, 900, 40, 2, 1, std::nullopt}));
    // Still a match although the overhang is 9999 instead of 40 and the volume now has the
    // opposite sign.
    EXPECT_TRUE(object->meshMetricsMatch(inspection({10, 20, 30}, 1500, 900, 9999)));

    // An inspection with topology always overwrites the three topology properties.
    object->applyMeshInspection(inspection({10, 20, 30}, 1500, 900, 40, closedOutward));
    EXPECT_EQ(object->storedPrintGeometry(), (PrintGeometry{{10, 20, 30}, 1500, 900, 40, 0, 0, true}));
    object->applyMeshInspection(inspection({10, 20, 30}, 1500, 900, 40, MeshTopology{12, 5, 0, 0, std::nullopt}));
    // The topology was given but its orientation was not determined, so the true stored by the
    // previous call must not remain.
    EXPECT_EQ(object->meshOutwardOrientation(), std::nullopt);
    EXPECT_EQ(object->meshBoundaryEdgeCount(), 5);

    // Every assignment is announced, one write per property.
    QSignalSpy changes(object.get(), &Record::didChange);
    object->applyMeshInspection(inspection({10, 20, 30}, 1500, 900, 40, closedOutward));
    // The version, three dimensions, volume, surface, overhang and three topology values make 10.
    // Only the boundary count and the orientation differ from before, so unchanged values are
    // announced too.
    EXPECT_EQ(changes.count(), 10);
}

// The tolerance is relative to the larger of the two values and lies near 0.001: 0.1 / 100.1 =
// 0.000999 is accepted, 0.2 / 100.2 = 0.002 is refused.
TEST(Object3DMeshMetrics, MatchTolerance)
{
    auto object = makeObject();
    // The height of 0 is there for the zero cases: two zeros must match although their ratio is
    // undefined, while 0 against 0.001 differs by the whole of the larger value.
    const auto stored = inspection({100, 50, 0}, 2000, 800, 10);
    object->applyMeshInspection(stored);
    auto withWidth = [&](double width) {
        auto changed = stored;
        changed.dimensions.width = width;
        return changed;
    };
    struct Case {
        const char* name;
        MeshInspection candidate;
        bool matches;
    };
    const Case cases[] = {
        {"same", stored, true},
        {"0.05 of 100.05 is 0.0005", withWidth(100.05), true},
        {"0.1 of 100.1 is 0.000999", withWidth(100.1), true},
        {"0.2 of 100.2 is 0.002", withWidth(100.2), false},
        {"NaN width", withWidth(notANumber), false},
        {"both heights 0", stored, true},
        {"height 0 against 0.001", inspection({100, 50, 0.001}, 2000, 800, 10), false},
        {"volume wound inwards", inspection({100, 50, 0}, -2000, 800, 10), true},
        {"volume 1 % larger", inspection({100, 50, 0}, 2020, 800, 10), false},
        {"surface 1 % smaller", inspection({100, 50, 0}, 2000, 792, 10), false},
        {"overhang is not compared", inspection({100, 50, 0}, 2000, 800, 500), true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(object->meshMetricsMatch(c.candidate), c.matches) << c.name;

    object->setMeshGeometryVersion(2);
    EXPECT_FALSE(object->meshMetricsMatch(stored));
    // The version is restored first, so that the refusal below comes from the NaN in the stored
    // depth alone.
    object->setMeshGeometryVersion(1);
    object->setMeshDepthMM(notANumber);
    EXPECT_FALSE(object->meshMetricsMatch(stored));
}

// The new inspection has to be compared with the stored measures before they are overwritten;
// afterwards each mesh would match itself and old topology would never be dropped.
TEST(Object3DMeshMetrics, QuickInspectionKeepsTopologyOfTheSameMesh)
{
    auto object = makeObject();
    object->applyMeshInspection(inspection({40, 40, 80}, 50000, 12000, 600, closedOutward));

    // The same mesh measured again without topology (within 0.001), with another overhang.
    object->applyMeshInspection(inspection({40.01, 40, 80}, 50000, 12000, 700));
    // 0.01 / 40.01 is about 0.00025, so the topology stays, while the width and the overhang take
    // their new values.
    EXPECT_EQ(object->storedPrintGeometry(), (PrintGeometry{{40.01, 40, 80}, 50000, 12000, 700, 0, 0, true}));
    object->applyMeshInspection(inspection({40.01, 40, 80}, 50000, 12000, 700));
    EXPECT_EQ(object->meshOutwardOrientation(), true);

    // A height 1 % off is another mesh: its topology is unknown.
    object->applyMeshInspection(inspection({40.01, 40, 80.8}, 50000, 12000, 700));
    // 0.8 / 80.8 is about 0.0099, beyond the tolerance, so all three topology values become
    // absent.
    EXPECT_EQ(object->storedPrintGeometry(),
              (PrintGeometry{{40.01, 40, 80.8}, 50000, 12000, 700, std::nullopt, std::nullopt, std::nullopt}));
}

TEST(Object3DMeshMetrics, ClearingAndPersistence)
{
    // Declared before the container, so the directory outlives the store opened inside it.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("default.store"));
    std::unique_ptr<ModelContainer> container;
    auto open = [&] {
        container.reset();
        auto opened = ModelContainer::open(CatalogSchema::schema(), StoreConfiguration::file(path));
        ASSERT_TRUE(opened) << opened.error().description().toStdString();
        container = std::move(*opened);
    };
    open();
    auto* object = new Object3D(QStringLiteral("Vase"), std::nullopt, QStringLiteral("stl"), 10, QString(),
                                std::nullopt, std::nullopt, std::nullopt);
    container->mainContext().insert(object);
    // Set after insert(), with only the save to follow: the context picks up changes to a record
    // it already holds.
    object->setMeshFingerprint(QStringLiteral("abc"));
    object->applyMeshInspection(inspection({10, 20, 30}, 6000, 2200, 120, MeshTopology{8, 0, 3, 0, std::nullopt}));
    ASSERT_TRUE(container->mainContext().save());

    open();
    auto objects = container->mainContext().fetch<Object3D>();
    ASSERT_TRUE(objects);
    ASSERT_EQ(objects->size(), 1);
    Object3D* stored = objects->first();
    // The boundary count of 0 returns as 0 and the undetermined orientation as absent, so the file
    // keeps the two apart.
    EXPECT_EQ(stored->storedPrintGeometry(), (PrintGeometry{{10, 20, 30}, 6000, 2200, 120, 0, 3, std::nullopt}));

    stored->clearMeshTopology();
    EXPECT_EQ(stored->storedPrintGeometry(),
              (PrintGeometry{{10, 20, 30}, 6000, 2200, 120, std::nullopt, std::nullopt, std::nullopt}));
    // Topology was just cleared, so one value is set again to show that clearMeshMetrics() removes
    // it as well.
    stored->setMeshOutwardOrientation(true);
    stored->clearMeshMetrics();
    EXPECT_FALSE(stored->storedPrintGeometry());
    EXPECT_EQ(stored->meshGeometryVersion(), 0);
    EXPECT_EQ(stored->meshWidthMM(), 0);
    EXPECT_EQ(stored->meshOverhangAreaMM2(), 0);
    EXPECT_FALSE(stored->meshBoundaryEdgeCount());
    EXPECT_FALSE(stored->meshOutwardOrientation());
    EXPECT_EQ(stored->meshFingerprint(), QStringLiteral("abc")); // left alone
    // Every number equals the cleared record's zeros; it is version 0 that prevents the match.
    EXPECT_FALSE(stored->meshMetricsMatch(inspection({0, 0, 0}, 0, 0, 0)));
}

TEST(Object3DMeshMetrics, ARecordFromTheFirstSchemaHasNoMeasures)
{
    // The first schema stored no mesh measures: its objects open with none, not with zeros.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("default.store"));
    {
        // The enclosing block ends this container before the same file is opened with the current
        // schema.
        auto first = ModelContainer::open(OvraneSchemaV1::schema(), StoreConfiguration::file(path));
        ASSERT_TRUE(first) << first.error().description().toStdString();
        (*first)->mainContext().insert(new OvraneSchemaV1::Object3D());
        ASSERT_TRUE((*first)->mainContext().save());
    }
    // The plan's step is passed along because the file was written with another schema than the
    // one asked for here.
    auto current = ModelContainer::open(OvraneMigrationPlan::currentSchema(), StoreConfiguration::file(path),
                                        OvraneMigrationPlan::plan().step());
    ASSERT_TRUE(current) << current.error().description().toStdString();
    auto objects = (*current)->mainContext().fetch<Object3D>();
    ASSERT_TRUE(objects);
    ASSERT_EQ(objects->size(), 1);
    Object3D* object = objects->first();
    EXPECT_EQ(object->meshGeometryVersion(), 0);
    EXPECT_FALSE(object->storedPrintGeometry());
    EXPECT_FALSE(object->meshMetricsMatch(inspection({0, 0, 0}, 0, 0, 0)));

    // A migrated record accepts measures like a new one; with no earlier topology to keep, the
    // three values stay absent.
    object->applyMeshInspection(inspection({10, 10, 10}, 1000, 600, 0));
    EXPECT_EQ(object->storedPrintGeometry(),
              (PrintGeometry{{10, 10, 10}, 1000, 600, 0, std::nullopt, std::nullopt, std::nullopt}));
}
