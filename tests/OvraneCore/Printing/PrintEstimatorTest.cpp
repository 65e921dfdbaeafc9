/*
 * Turns a mesh summary (signed volume, surface area, outer size) plus print settings into plastic
 * volume, filament length, weight, duration and cost, and compares each with figures worked out by
 * hand. The first test pins how settings are built from a printer profile and an optional spool.
 * The next two feed such settings, or altered built-in ones, to the estimator through tables of
 * named cases, so a changed formula shows up as a wrong number under a readable name. The last
 * test lists the inputs for which no estimate may come back.
 */
#include "Geometry/MeshInspection.h"
#include "Persistence/Observation.h"
#include "Printing/PrintEstimator.h"
#include "Printing/PrintSettings.h"
#include "Store/FilamentSpool.h"
#include "Store/PrinterProfile.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>

namespace {

constexpr double pi = std::numbers::pi;
constexpr double notANumber = std::numeric_limits<double>::quiet_NaN();

// The sign of the volume is kept as given, which lets a case describe a mesh wound inwards. The
// triangle count is the same for every solid, so the "empty mesh" case further down differs from a
// usable one only by its zero volume.
MeshInspection solid(double signedVolume, double area, MeshDimensions size)
{
    MeshInspection inspection;
    inspection.triangleCount = 12;
    inspection.dimensions = size;
    inspection.signedVolumeMM3 = signedVolume;
    inspection.surfaceAreaMM2 = area;
    return inspection;
}

// A 20 mm cube: volume 8000 mm³, surface 6 × 400 = 2400 mm².
MeshInspection cube20() { return solid(8000, 2400, {20, 20, 20}); }

// Works on a copy, so the settings passed in keep having no price.
PrintSettings withPrice(PrintSettings settings, double price)
{
    settings.pricePerKilogram = price;
    settings.priceCurrencyCode = QStringLiteral("EUR");
    return settings;
}

// An empty cost is itself an expectation: the estimate must then carry no cost, not a cost of
// zero.
struct Expected {
    double printed, length, grams, seconds;
    std::optional<double> cost;
};

void expectEstimate(const std::optional<PrintEstimate>& estimate, const Expected& expected)
{
    // Guards the dereferences below. An ASSERT leaves only this helper, so the calling test goes
    // on with its next case.
    ASSERT_TRUE(estimate);
    EXPECT_NEAR(estimate->printedVolumeMM3, expected.printed, 1e-9);
    EXPECT_NEAR(estimate->filamentLengthMM, expected.length, 1e-9);
    EXPECT_NEAR(estimate->grams, expected.grams, 1e-12);
    EXPECT_NEAR(estimate->duration.count(), expected.seconds, 1e-9);
    ASSERT_EQ(estimate->cost.has_value(), expected.cost.has_value());
    if (expected.cost) {
        EXPECT_NEAR(*estimate->cost, *expected.cost, 1e-12);
    }
    // The unit conversions are derived from the stored millimetre values: 2832 mm³ must read as
    // 2.832 cm³.
    EXPECT_DOUBLE_EQ(estimate->filamentLengthMeters(), estimate->filamentLengthMM / 1000);
    EXPECT_DOUBLE_EQ(estimate->printedVolumeCM3(), estimate->printedVolumeMM3 / 1000);
}

} // namespace

TEST(PrintSettings, FromProfileAndSpool)
{
    PrinterProfile profile(QStringLiteral("Grosse buse"), 0.6, 0.3, 250, 210, 220, 50, 120, 20, 3, true);
    const PrintSettings bare = profile.printSettings();
    // Without a spool, density 1.24 and diameter 1.75 fill in, and price and currency both stay
    // empty. In the profile's numbers, 50 is the print speed, 120 the travel speed, 20 the infill
    // percentage and 3 the wall loops.
    EXPECT_EQ(bare, (PrintSettings{0.6, 0.3, 50, 120, 20, 3, {250, 210, 220}, 1.24, 1.75, std::nullopt, std::nullopt}));

    FilamentSpool petg(QStringLiteral("PETG noir"), QStringLiteral("PETG"), 1.27, 2.85, 25, QStringLiteral("CHF"), 750);
    // The spool replaces density, diameter, price and currency and nothing else; its last number,
    // 750, reaches no setting.
    EXPECT_EQ(profile.printSettings(&petg),
              (PrintSettings{0.6, 0.3, 50, 120, 20, 3, {250, 210, 220}, 1.27, 2.85, 25.0, QStringLiteral("CHF")}));

    // A price that is not strictly positive means no price; the currency is still carried,
    // falling back to the locale's (or EUR) when the spool has none.
    for (const double price : {0.0, -3.0, notANumber}) {
        // NaN is in the list because it compares false with every number: a test written as price
        // <= 0 would let it through, while price > 0 turns it away together with 0 and -3.
        FilamentSpool spool(QStringLiteral("S"), QStringLiteral("PLA"), 1.24, 1.75, price, QString(), 1000);
        const PrintSettings settings = profile.printSettings(&spool);
        EXPECT_FALSE(settings.pricePerKilogram) << price;
        // Compared with the spool's own answer and not with a literal, since the fallback depends
        // on the locale of the machine running the test.
        EXPECT_EQ(settings.priceCurrencyCode, spool.effectiveCurrencyCode());
        EXPECT_FALSE(settings.priceCurrencyCode->isEmpty());
    }

    // Values are copied as they are, unvalidated.
    profile.setNozzleDiameter(-1);
    profile.setWallLoops(0);
    // Coping with such values falls to the estimator: in the tests below a nozzle of 0 gives no
    // estimate, and 0 wall loops count as one.
    EXPECT_EQ(profile.printSettings().nozzleDiameter, -1);
    EXPECT_EQ(profile.printSettings().wallLoops, 0);

    // Built through the observed getters: a view that builds settings hears of a change.
    int told = 0;
    // The first lambda runs for its reads only, hence the discarded result; the second is called
    // when something it read changes. The price belongs to the spool, so this also shows that the
    // spool is read through observed getters.
    auto token = Observation::withObservationTracking([&] { (void)profile.printSettings(&petg); }, [&] { ++told; });
    petg.setPricePerKilogram(30);
    EXPECT_EQ(told, 1);

    EXPECT_EQ(PrintSettings::builtIn(),
              (PrintSettings{0.4, 0.2, 60, 150, 15, 2, {220, 220, 250}, 1.24, 1.75, std::nullopt, std::nullopt}));
}

TEST(PrintEstimator, KnownSettings)
{
    PrinterProfile bigNozzle(QStringLiteral("Grosse buse"), 0.6, 0.3, 250, 210, 220, 50, 120, 20, 3, false);
    PrinterProfile standard(QStringLiteral("Standard"), 0.4, 0.2, 220, 220, 250, 60, 150, 15, 2, true);
    FilamentSpool petg(QStringLiteral("PETG"), QStringLiteral("PETG"), 1.27, 2.85, 25, QStringLiteral("EUR"), 1000);
    // Filament length is printed volume divided by this section. For 1.75 mm the radius is 0.875,
    // the section about 2.405 mm², and 2832 mm³ give 2832 / 2.405, about 1177.4 mm.
    const double filamentArea175 = pi * 0.875 * 0.875;
    const double filamentArea285 = pi * 1.425 * 1.425;

    struct Case {
        const char* name;
        PrintSettings settings;
        Expected expected;
    };
    // Each row lists volume, length, grams, seconds and cost. Grams are cm³ times density (2.832 ×
    // 1.24 = 3.51168), and cost is grams / 1000 times the price per kilogram. Travel counts one
    // outline of the bounding box, 2 × (x + y), per layer.
    const Case cases[] = {
        // shell = min(8000, 2 × 0.4 × 2400) = 1920, inside 6080, printed = 1920 + 15 % of 6080 = 2832;
        // extrusion 2832 / (0.4 × 0.2 × 60) = 590 s; 100 layers, travel 2 × 40 × 100 / 150 = 53.33 s.
        {"no profile, no spool", PrintSettings::builtIn(),
         {2832, 2832 / filamentArea175, 2.832 * 1.24, 590 + 8000.0 / 150, std::nullopt}},
        {"defaults, 20 per kilogram", withPrice(PrintSettings::builtIn(), 20),
         {2832, 2832 / filamentArea175, 3.51168, 590 + 8000.0 / 150, 3.51168 / 1000 * 20}},
        // 3 loops of 0.6: shell = 3 × 0.6 × 2400 = 4320, inside 3680, printed = 4320 + 20 % of 3680 = 5056;
        // extrusion 5056 / (0.6 × 0.3 × 50) = 5056 / 9 s; ceil(20 / 0.3) = 67 layers, travel 2 × 40 × 67 / 120.
        {"0.6 mm nozzle profile", bigNozzle.printSettings(),
         {5056, 5056 / filamentArea175, 5.056 * 1.24, 5056.0 / 9 + 5360.0 / 120, std::nullopt}},
        // Same volume as the defaults; 2.85 mm filament is π × 1.425² mm² in section; PETG 1.27 g/cm³ at 25 a kilogram.
        {"2.85 mm PETG spool", standard.printSettings(&petg),
         {2832, 2832 / filamentArea285, 2.832 * 1.27, 590 + 8000.0 / 150, 2.832 * 1.27 / 1000 * 25}},
    };
    // All rows fail at the same lines inside the helper, so the trace is what tells which row went
    // wrong.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        expectEstimate(PrintEstimator::estimate(cube20(), c.settings), c.expected);
    }
    // The figures as a person would read them.
    const auto defaults = PrintEstimator::estimate(cube20(), withPrice(PrintSettings::builtIn(), 20));
    // Each tolerance is half a unit of the last digit written, so these literals check the rounded
    // figures independently of the formulas used in the table.
    EXPECT_NEAR(defaults->filamentLengthMM, 1177.4, 0.05);
    EXPECT_NEAR(defaults->grams, 3.512, 0.0005);
    EXPECT_NEAR(defaults->duration.count(), 643.33, 0.005);
    EXPECT_NEAR(*defaults->cost, 0.0702, 0.00005);
    // The same 2832 mm³ needs less length from thicker filament: the section grows by (2.85 /
    // 1.75)², about 2.65, and 1177.4 / 2.65 is about 444.
    EXPECT_NEAR(PrintEstimator::estimate(cube20(), standard.printSettings(&petg))->filamentLengthMM, 443.93, 0.005);
}

TEST(PrintEstimator, VolumeModelEdges)
{
    // Starts from the built-in settings each time, so a row states only what differs and no change
    // carries over to the next row.
    auto with = [](auto change) {
        PrintSettings settings = PrintSettings::builtIn();
        change(settings);
        return settings;
    };
    const double extrusionRate = 0.4 * 0.2 * 60; // mm³ per second with the defaults
    const double cubeTravel = 8000.0 / 150;      // 2 × 40 × 100 layers / 150

    struct Case {
        const char* name;
        MeshInspection inspection;
        PrintSettings settings;
        double printed;
        double seconds;
    };
    // Out-of-range settings are clamped, not refused: loops below 1 become 1, infill is held
    // between 0 and 100, and a travel speed that is not positive drops the travel time. The plate
    // is 0.5 / 0.2 = 2.5 layers high, rounded up to 3, and its infill of 80 changes nothing
    // because no volume is left inside the shell.
    const Case cases[] = {
        // One loop: shell = 0.4 × 2400 = 960, printed = 960 + 15 % of 7040 = 2016.
        {"no wall loops", cube20(), with([](PrintSettings& s) { s.wallLoops = 0; }), 2016, 2016 / extrusionRate + cubeTravel},
        {"one wall loop", cube20(), with([](PrintSettings& s) { s.wallLoops = 1; }), 2016, 2016 / extrusionRate + cubeTravel},
        {"negative wall loops", cube20(), with([](PrintSettings& s) { s.wallLoops = -4; }), 2016, 2016 / extrusionRate + cubeTravel},
        // A 100 × 100 × 0.5 plate: 2 × 0.4 × 20200 = 16160 ≥ 5000, so the whole volume is shell.
        {"thin plate is all shell", solid(5000, 20200, {100, 100, 0.5}), with([](PrintSettings& s) { s.infillDensity = 80; }),
         5000, 5000 / extrusionRate + 2 * 200 * 3 / 150.0},
        {"no infill", cube20(), with([](PrintSettings& s) { s.infillDensity = 0; }), 1920, 1920 / extrusionRate + cubeTravel},
        {"negative infill", cube20(), with([](PrintSettings& s) { s.infillDensity = -20; }), 1920, 1920 / extrusionRate + cubeTravel},
        {"infill above 100 counts as 100", cube20(), with([](PrintSettings& s) { s.infillDensity = 150; }), 8000,
         8000 / extrusionRate + cubeTravel},
        {"no travel speed", cube20(), with([](PrintSettings& s) { s.travelSpeed = 0; }), 2832, 590},
        {"negative travel speed", cube20(), with([](PrintSettings& s) { s.travelSpeed = -150; }), 2832, 590},
        // Height 0: one layer, travel 2 × (20 + 20) × 1 / 150.
        {"flat model has one layer", solid(8000, 2400, {20, 20, 0}), PrintSettings::builtIn(), 2832, 590 + 80.0 / 150},
        {"inward winding", solid(-8000, 2400, {20, 20, 20}), PrintSettings::builtIn(), 2832, 590 + cubeTravel},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto estimate = PrintEstimator::estimate(c.inspection, c.settings);
        ASSERT_TRUE(estimate);
        EXPECT_NEAR(estimate->printedVolumeMM3, c.printed, 1e-9);
        EXPECT_NEAR(estimate->duration.count(), c.seconds, 1e-9);
        EXPECT_FALSE(estimate->cost);
    }
    // Whole estimates are compared, so the sign of the volume may not leak into any field.
    EXPECT_EQ(PrintEstimator::estimate(solid(-8000, 2400, {20, 20, 20}), PrintSettings::builtIn()),
              PrintEstimator::estimate(cube20(), PrintSettings::builtIn()));
}

TEST(PrintEstimator, NoEstimateWithoutUsableInputs)
{
    struct Case {
        const char* name;
        double signedVolume;
        void (*change)(PrintSettings&);
    };
    // Unlike the clamped settings above, these values have no usable substitute. Nozzle, layer
    // height and print speed multiply into the extrusion rate that divides the volume, and the
    // filament diameter gives the section that divides it for the length, so a zero would end in a
    // division by zero.
    const Case cases[] = {
        {"empty mesh", 0, [](PrintSettings&) {}},
        {"NaN volume", notANumber, [](PrintSettings&) {}},
        {"nozzle 0", 8000, [](PrintSettings& s) { s.nozzleDiameter = 0; }},
        {"nozzle NaN", 8000, [](PrintSettings& s) { s.nozzleDiameter = notANumber; }},
        {"layer height negative", 8000, [](PrintSettings& s) { s.layerHeight = -0.2; }},
        {"print speed 0", 8000, [](PrintSettings& s) { s.printSpeed = 0; }},
        {"filament diameter 0", 8000, [](PrintSettings& s) { s.filamentDiameter = 0; }},
        {"filament diameter NaN", 8000, [](PrintSettings& s) { s.filamentDiameter = notANumber; }},
    };
    for (const auto& c : cases) {
        PrintSettings settings = PrintSettings::builtIn();
        c.change(settings);
        EXPECT_FALSE(PrintEstimator::estimate(solid(c.signedVolume, 2400, {20, 20, 20}), settings)) << c.name;
    }
}
