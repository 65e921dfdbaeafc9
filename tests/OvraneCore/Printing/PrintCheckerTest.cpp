// g++ 12 fails with an internal error on the case table below when it optimises; the table
// gains nothing from optimisation.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC optimize("O0")
#endif

#include "Geometry/MeshInspection.h"
#include "Printing/PrintCheck.h"
#include "Printing/PrintChecker.h"
#include "Printing/PrintGeometry.h"
#include "Printing/PrintReadiness.h"
#include "Printing/PrintSettings.h"
#include "Resources/CoreResources.h"
#include "ScopedTranslation.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

using Kind = PrintCheck::Kind;
// Every ordered comparison with NaN is false, so it stands in for a measure that is not known.
constexpr double notANumber = std::numeric_limits<double>::quiet_NaN();

// A closed, manifold, outward 20 mm cube: surface 2400, volume 8000, average thickness
// 2 × 8000 / 2400 = 6.67, overhang share 100 / 2400 = 0.042.
PrintGeometry soundCube()
{
    // The last three values are the free edge count, the non-manifold edge count and whether the
    // faces are consistently turned outwards. On a bed that holds it, with a 0.4 nozzle, this cube
    // raises no check, so whatever a case reports comes from its own change.
    return {{20, 20, 20}, 8000, 2400, 100, 0, 0, true};
}

// Starts from the built-in settings so that a case differs only in bed and nozzle.
PrintSettings onBed(MeshDimensions bed, double nozzle = 0.4)
{
    PrintSettings settings = PrintSettings::builtIn();
    settings.bed = bed;
    settings.nozzleDiameter = nozzle;
    return settings;
}

// Keeps the order of the checks, so a comparison fails on a swapped pair as well as on a missing
// or extra check.
std::vector<Kind> kinds(const std::vector<PrintCheck>& checks)
{
    std::vector<Kind> result;
    for (const auto& check : checks)
        result.push_back(check.kind);
    return result;
}

// Each call changes a fresh cube, so no change leaks from one case to the next.
template <class Change>
PrintGeometry cube(Change change)
{
    PrintGeometry geometry = soundCube();
    change(geometry);
    return geometry;
}

} // namespace

TEST(PrintChecker, ChecksInTheirOrder)
{
    const MeshDimensions standardBed{220, 220, 250};
    // Wider than deep, so turning a part matters: 230 × 200 fits straight, but turned its 230
    // exceeds the depth of 210.
    const MeshDimensions wideBed{250, 210, 250};
    struct Case {
        const char* name;
        PrintGeometry geometry;
        PrintSettings settings;
        // Listed in the order the checker reports them; empty means nothing was found.
        std::vector<Kind> expected;
        PrintReadiness readiness;
    };
    // A ratio is skipped when one of its measures is zero or NaN: "no volume", "missing measures"
    // and "no surface" pass with nozzles of 5 and 50, which would otherwise report thin walls. In
    // "everything at once", 300 exceeds 220 both straight and turned, and the thickness 2 × 1000 /
    // 5000 = 0.4 is under the 0.6 nozzle. Its overhang share of 4000 / 5000 = 0.8 goes unreported
    // because the orientation is unknown.
    const Case cases[] = {
        {"fits", soundCube(), onBed(standardBed), {}, PrintReadiness::ready},
        {"fits straight", cube([](PrintGeometry& g) { g.dimensions = {230, 200, 100}; }), onBed(wideBed), {}, PrintReadiness::ready},
        // Straight 240 > 210; turned 210 ≤ 210 and 240 ≤ 250.
        {"fits only turned", cube([](PrintGeometry& g) { g.dimensions = {210, 240, 100}; }), onBed(wideBed), {}, PrintReadiness::ready},
        // Straight 230 > 220; turned 230 > 220 again.
        {"too deep both ways", cube([](PrintGeometry& g) { g.dimensions = {200, 230, 100}; }), onBed(standardBed),
         {Kind::exceedsBed}, PrintReadiness::blocked},
        {"exactly as high as the bed", cube([](PrintGeometry& g) { g.dimensions.height = 250; }), onBed(standardBed), {},
         PrintReadiness::ready},
        {"too tall", cube([](PrintGeometry& g) { g.dimensions.height = 250.001; }), onBed(standardBed), {Kind::exceedsBed},
         PrintReadiness::blocked},
        {"bed of depth 0", cube([](PrintGeometry& g) { g.dimensions = {999, 999, 999}; }), onBed({220, 0, 250}),
         {Kind::unknownBed}, PrintReadiness::warning},
        {"bed height NaN", soundCube(), onBed({220, 220, notANumber}), {Kind::unknownBed}, PrintReadiness::warning},
        // Average thickness 2 × 1000 / 5000 = 0.4: equal to the nozzle is not thin, above it is.
        {"walls as thick as the nozzle", cube([](PrintGeometry& g) { g.volumeMM3 = 1000; g.surfaceAreaMM2 = 5000; }),
         onBed(standardBed, 0.4), {}, PrintReadiness::ready},
        {"thin walls", cube([](PrintGeometry& g) { g.volumeMM3 = 1000; g.surfaceAreaMM2 = 5000; }), onBed(standardBed, 0.41),
         {Kind::thinWalls}, PrintReadiness::warning},
        {"no volume, no wall check", cube([](PrintGeometry& g) { g.volumeMM3 = 0; }), onBed(standardBed, 5), {},
         PrintReadiness::ready},
        // 300 / 2400 = 0.125 > 0.1.
        {"large overhang share", cube([](PrintGeometry& g) { g.overhangAreaMM2 = 300; }), onBed(standardBed), {Kind::overhangs},
         PrintReadiness::warning},
        {"overhang share exactly 0.1", cube([](PrintGeometry& g) { g.overhangAreaMM2 = 240; }), onBed(standardBed), {},
         PrintReadiness::ready},
        {"inconsistent orientation hides overhangs",
         cube([](PrintGeometry& g) { g.hasConsistentOutwardOrientation = false; g.overhangAreaMM2 = 2000; }), onBed(standardBed),
         {Kind::inconsistentOrientation}, PrintReadiness::warning},
        {"topology not examined",
         cube([](PrintGeometry& g) {
             // Clearing all three fields gives a single unknownTopology, without a second check
             // for the orientation. The share 2000 / 2400 = 0.83 stays hidden too, since overhangs
             // need a known orientation.
             g.boundaryEdgeCount.reset(); g.nonManifoldEdgeCount.reset(); g.hasConsistentOutwardOrientation.reset();
             g.overhangAreaMM2 = 2000;
         }),
         onBed(standardBed), {Kind::unknownTopology}, PrintReadiness::warning},
        {"only one edge count known", cube([](PrintGeometry& g) { g.nonManifoldEdgeCount.reset(); g.boundaryEdgeCount.emplace(4); }),
         onBed(standardBed), {Kind::unknownTopology, Kind::openMesh}, PrintReadiness::warning},
        {"open mesh", cube([](PrintGeometry& g) { g.boundaryEdgeCount.emplace(4); g.hasConsistentOutwardOrientation.reset(); }),
         onBed(standardBed), {Kind::openMesh, Kind::unknownOrientation}, PrintReadiness::warning},
        {"everything at once",
         PrintGeometry{{300, 20, 20}, 1000, 5000, 4000, 6, 2, std::nullopt}, onBed(standardBed, 0.6),
         {Kind::exceedsBed, Kind::openMesh, Kind::nonManifold, Kind::unknownOrientation, Kind::thinWalls},
         PrintReadiness::blocked},
        {"missing measures", PrintGeometry{{20, 20, 20}, 8000, notANumber, notANumber, std::nullopt, std::nullopt, std::nullopt},
         onBed({0, 0, 0}, 50), {Kind::unknownBed, Kind::unknownTopology}, PrintReadiness::warning},
        {"no surface", cube([](PrintGeometry& g) { g.surfaceAreaMM2 = 0; g.overhangAreaMM2 = 10; }), onBed(standardBed, 50), {},
         PrintReadiness::ready},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto checks = PrintChecker::checks(c.geometry, c.settings);
        EXPECT_EQ(kinds(checks), c.expected);
        // The verdict is also asked for directly from the geometry, and must match the worst
        // severity among the checks.
        EXPECT_EQ(PrintChecker::readiness(c.geometry, c.settings), c.readiness);
        for (const auto& check : checks) {
            // Exceeding the bed is the one kind that blocks; the others only warn.
            EXPECT_EQ(check.severity,
                      check.kind == Kind::exceedsBed ? PrintCheck::Severity::blocking : PrintCheck::Severity::warning);
            EXPECT_FALSE(check.message.isEmpty());
        }
    }
}

TEST(PrintChecker, MessagesAndCounts)
{
    // A bed width of 0 makes the bed unknown, and the two edge counts with an absent orientation
    // add three more checks.
    const auto open = PrintChecker::checks(
        PrintGeometry{{20, 20, 20}, 8000, 2400, 0, 4, 3, std::nullopt}, onBed({0, 220, 250}));
    // Stops the test here if the count is wrong, before the indexing below could run past the end.
    ASSERT_EQ(open.size(), 4u);
    EXPECT_EQ(open[0].message, QString::fromUtf8("Le volume du plateau n'est pas renseigné : la tenue sur le plateau "
                                                 "n'est pas vérifiée."));
    EXPECT_EQ(open[1].message, QString::fromUtf8("Le maillage est ouvert : 4 arêtes libres."));
    EXPECT_EQ(open[2].message, QString::fromUtf8("Le maillage a 3 arêtes non-manifold."));
    EXPECT_EQ(open[3].message, QString::fromUtf8("L'orientation des faces ne peut pas être établie sur un maillage "
                                                 "ouvert ou non-manifold : les surplombs ne sont pas vérifiés."));
    // The id is the name of the kind, so it does not change with the language or the count.
    EXPECT_EQ(open[1].id(), QStringLiteral("openMesh"));

    // Counts beyond the range of int are written whole.
    const auto many = PrintChecker::checks(PrintGeometry{{1, 1, 1}, 1, 6, 0, 5'000'000'000, 0, std::nullopt},
                                           onBed({220, 220, 250}));
    // The 1 mm cube fits and both counts are known, so the open mesh comes first. The thickness 2
    // × 1 / 6 = 0.33 is also under the 0.4 nozzle, but thin walls come later in the order.
    EXPECT_EQ(many[0].message, QString::fromUtf8("Le maillage est ouvert : 5000000000 arêtes libres."));

    // A translation keeps the count's place.
    std::vector<PrintCheck> translated;
    {
        ScopedTranslation translation(CoreResources::translationContext,
                                      {{"Le maillage est ouvert : %1 arêtes libres.", QStringLiteral("The mesh is open: %1 free edges.")},
                                       {"Ne passera pas tel quel", QStringLiteral("Will not print as is")}});
        // 999 exceeds the bed both ways, so exceedsBed takes index 0 and the open mesh index 1.
        translated = PrintChecker::checks(PrintGeometry{{999, 20, 20}, 8000, 2400, 0, 12, 0, std::nullopt},
                                          onBed({220, 220, 250}));
        EXPECT_EQ(translated[1].message, QStringLiteral("The mesh is open: 12 free edges."));
        EXPECT_EQ(PrintReadiness(translated).title(), QStringLiteral("Will not print as is"));
    }
    // The title is looked up when asked for: the same checks give the French text once the
    // translation has gone out of scope.
    EXPECT_EQ(PrintReadiness(translated).title(), QStringLiteral("Ne passera pas tel quel"));
}

TEST(PrintChecker, FromAnInspection)
{
    MeshInspection inspection;
    inspection.triangleCount = 12;
    inspection.dimensions = {20, 20, 20};
    // Negative as for a mesh wound inwards; the print geometry receives the absolute 8000.
    inspection.signedVolumeMM3 = -8000;
    inspection.surfaceAreaMM2 = 2400;
    // 400 / 2400 = 0.167 is above the 0.1 limit, so overhangs are due as soon as the orientation
    // is known.
    inspection.overhangAreaMM2 = 400;
    const PrintSettings settings = onBed({220, 220, 250});

    // Without topology: all three topology fields absent, never zero.
    EXPECT_EQ(PrintGeometry::fromInspection(inspection),
              (PrintGeometry{{20, 20, 20}, 8000, 2400, 400, std::nullopt, std::nullopt, std::nullopt}));
    // The overhang is held back here, because without topology nothing says which way the faces
    // point.
    EXPECT_EQ(kinds(PrintChecker::checks(inspection, settings)), std::vector<Kind>{Kind::unknownTopology});
    EXPECT_EQ(PrintChecker::readiness(inspection, settings), PrintReadiness::warning);

    // With zero edge counts and a confirmed orientation, the topology warning goes and the
    // overhang appears.
    inspection.topology = MeshTopology{8, 0, 0, 0, true};
    EXPECT_EQ(PrintGeometry::fromInspection(inspection), (PrintGeometry{{20, 20, 20}, 8000, 2400, 400, 0, 0, true}));
    EXPECT_EQ(kinds(PrintChecker::checks(inspection, settings)), std::vector<Kind>{Kind::overhangs});

    inspection.topology = MeshTopology{8, 2, 0, 0, std::nullopt};
    // A topology that is present can still leave the orientation open, and that absence must be
    // carried over rather than turned into false.
    EXPECT_EQ(PrintGeometry::fromInspection(inspection).hasConsistentOutwardOrientation, std::nullopt);
    // Passing an inspection must give the same checks as converting it first, so the two overloads
    // cannot drift apart.
    EXPECT_EQ(PrintChecker::checks(inspection, settings),
              PrintChecker::checks(PrintGeometry::fromInspection(inspection), settings));
}

TEST(PrintReadiness, VerdictAndDisplay)
{
    const PrintCheck warning{Kind::thinWalls, PrintCheck::Severity::warning, QStringLiteral("w")};
    const PrintCheck blocking{Kind::exceedsBed, PrintCheck::Severity::blocking, QStringLiteral("b")};
    EXPECT_EQ(PrintReadiness({}), PrintReadiness::ready);
    EXPECT_EQ(PrintReadiness({warning}), PrintReadiness::warning);
    // The blocking check comes last, so a verdict taken from the first check alone would fail
    // here.
    EXPECT_EQ(PrintReadiness({warning, blocking}), PrintReadiness::blocked);

    struct Case {
        PrintReadiness readiness;
        const char* title;
        const char* image;
        StatusRole role;
    };
    const Case cases[] = {
        {PrintReadiness::ready, "Rien ne s'y oppose", "checkmark.seal.fill", StatusRole::success},
        {PrintReadiness::warning, "À regarder avant de lancer", "exclamationmark.triangle.fill", StatusRole::warning},
        {PrintReadiness::blocked, "Ne passera pas tel quel", "xmark.octagon.fill", StatusRole::error},
    };
    for (const auto& c : cases) {
        // The titles hold accented letters and need UTF-8; the image names are plain ASCII, for
        // which Latin-1 is enough.
        EXPECT_EQ(c.readiness.title(), QString::fromUtf8(c.title));
        EXPECT_EQ(c.readiness.systemImage(), QString::fromLatin1(c.image));
        EXPECT_EQ(c.readiness.statusRole(), c.role);
    }
    // A single check shows the same image and role as the verdict its severity leads to.
    EXPECT_EQ(PrintCheck::systemImage(PrintCheck::Severity::blocking), QStringLiteral("xmark.octagon.fill"));
    EXPECT_EQ(PrintCheck::systemImage(PrintCheck::Severity::warning), QStringLiteral("exclamationmark.triangle.fill"));
    EXPECT_EQ(PrintCheck::statusRole(PrintCheck::Severity::blocking), StatusRole::error);
    EXPECT_EQ(PrintCheck::statusRole(PrintCheck::Severity::warning), StatusRole::warning);
}

TEST(PrintCheck, KindNames)
{
    // The position in this list is the numeric value of the kind, so reordering the enumeration
    // means reordering the names.
    const char* names[] = {"exceedsBed",         "unknownBed",  "unknownTopology", "inconsistentOrientation",
                           "unknownOrientation", "openMesh",    "nonManifold",     "thinWalls",
                           "overhangs"};
    // The bound is the length of the list and has to grow with it; each name is checked in both
    // directions.
    for (int i = 0; i < 9; ++i) {
        EXPECT_EQ(PrintCheck::kindName(Kind(i)), QString::fromLatin1(names[i]));
        EXPECT_EQ(PrintCheck::kindNamed(QString::fromLatin1(names[i])), Kind(i));
    }
    // Near misses: an empty name, a different case, a missing final letter and a trailing space.
    // Lookup is exact and does not trim.
    for (const char* other : {"", "ExceedsBed", "overhang", "thinWalls "})
        EXPECT_FALSE(PrintCheck::kindNamed(QString::fromLatin1(other))) << other;
}
