/*
 * Checks the print tab from the content of its estimate block to the sheets and fields that write
 * into the catalogue. Expected figures come from direct calls to the estimator and the checker, so
 * the tests verify which settings are used and how results are worded, not the arithmetic. Records
 * reach the estimate block through a save of the context, which makes it read its lists again;
 * changes made without one are not expected to show. The editing tests go through the widgets
 * where they can, then read the object, the undo stack and the pending reindex set.
 */
#include "AppStateFixture.h"

#include "Catalog/BackgroundDelays.h"
#include "Geometry/MeshInspection.h"
#include "Printing/ObjectFieldBindings.h"
#include "Printing/PrintChecker.h"
#include "Printing/PrintEstimateContent.h"
#include "Printing/PrintEstimateSections.h"
#include "Printing/PrintEstimator.h"
#include "Printing/PrintRecordEditing.h"
#include "Printing/PrintRecordFields.h"
#include "Printing/PrintRecordSheet.h"
#include "Printing/PrintTab.h"
#include "Shared/NotificationHub.h"
#include "Store/FilamentSpool.h"
#include "Store/Object3D.h"
#include "Store/PrintRecord.h"
#include "Store/PrinterProfile.h"
#include "Store/Tag.h"
#include "Widgets/StarRatingView.h"
#include "TestSupport.h"

#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QToolButton>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using Content = PrintEstimateContent;

// The measures of a closed 20 mm cube, as the mesh inspection gives them.
MeshInspection cube(bool withTopology = true)
{
    MeshInspection inspection;
    inspection.triangleCount = 12;
    inspection.dimensions = {20, 20, 20};
    inspection.surfaceAreaMM2 = 2400;
    inspection.signedVolumeMM3 = 8000;
    // Without a topology the inspection stands for the quick one, whose detailed counterpart is
    // still to come.
    if (withTopology)
        inspection.topology = MeshTopology{};
    return inspection;
}

// The profile and spool helpers insert without saving, so a test can add several records and make
// them visible with one save. The records are made with new and handed to the context; the tests
// do not delete them by hand.
struct PrintTest : ::testing::Test, AppStateFixture {
    PrinterProfile* profile(const QString& name, bool isDefault = false, double nozzle = 0.6)
    {
        auto* p = new PrinterProfile(name, nozzle, 0.3, 180, 180, 180, 80, 200, 20, 3, isDefault);
        context().insert(p);
        return p;
    }
    FilamentSpool* spool(const QString& name, double price, const QString& currency = QStringLiteral("EUR"))
    {
        auto* s = new FilamentSpool(name, QStringLiteral("PETG"), 1.27, 1.75, price, currency, 1000);
        context().insert(s);
        return s;
    }
    // Unlike the other helpers this one saves and reloads the snapshot, because a print is added
    // only to an object the window lists.
    Object3D* object(const QString& name)
    {
        auto* o = new Object3D(name, std::nullopt, QStringLiteral("stl"), 10, QStringLiteral("Dossier"), std::nullopt,
                               std::nullopt, std::nullopt);
        context().insert(o);
        // EXPECT and not ASSERT: a gtest ASSERT returns without a value, which a function
        // returning a pointer cannot do.
        EXPECT_TRUE(context().save());
        state->snapshot().reloadAll();
        return o;
    }
    static QStringList labels(const Content& content)
    {
        QStringList list;
        for (const auto& row : content.rows)
            list.append(row.label);
        return list;
    }
};

} // namespace

TEST_F(PrintTest, EstimateOfACubeWithTheBuiltInSettingsAndWithAProfile)
{
    // The sections stay alive through the whole test while the catalogue changes underneath, so
    // the selections kept between saves are tested too.
    PrintEstimateSections sections(state->printSetup(), {cube(), false, false, ModelFileFormat::stl, false}, [] {});
    // No profile and no spool: no pickers, built-in settings, no cost, the note and the button,
    // and no verdict.
    Content shown = sections.content();
    EXPECT_FALSE(shown.printerPicker);
    EXPECT_FALSE(shown.spoolPicker);
    ASSERT_EQ(shown.estimateState, Content::EstimateState::estimate);
    const PrintEstimate builtIn = *PrintEstimator::estimate(cube(), PrintSettings::builtIn());
    // Whole rows are compared, so their order and the absence of a cost row are checked as well.
    EXPECT_EQ(shown.rows, (QList<Content::Row>{{"Durée", Content::duration(builtIn.duration.count())},
                                               {"Masse", Content::grams(builtIn.grams)},
                                               {"Filament", Content::metres(builtIn.filamentLengthMeters())}}));
    EXPECT_EQ(shown.note, QStringLiteral("Aucun profil d'imprimante : les valeurs par défaut servent."));
    EXPECT_TRUE(shown.showsSettingsButton);
    EXPECT_EQ(shown.footer, QStringLiteral("Un ordre de grandeur, pas le calcul d'une trancheuse."));
    // The verdict part is shown even with no printer to judge against; it then holds a sentence in
    // place of a readiness and a list of checks.
    EXPECT_TRUE(shown.showsVerdict);
    EXPECT_FALSE(shown.readiness);
    EXPECT_EQ(shown.verdictText, QStringLiteral("Aucune imprimante décrite : aucun verdict n'est rendu."));
    EXPECT_TRUE(shown.checks.empty());

    // One profile (picked, picker disabled), an active spool with a price and an archived one.
    PrinterProfile* mine = profile(QStringLiteral("Atelier"));
    FilamentSpool* petg = spool(QStringLiteral("PETG noir"), 25);
    FilamentSpool* old = spool(QStringLiteral("Ancienne"), 10);
    old->setIsArchived(true);
    ASSERT_TRUE(context().save()); // the block reads the lists again
    shown = sections.content();
    ASSERT_TRUE(shown.printerPicker);
    EXPECT_EQ(shown.printerPicker->titles, QStringList{"Atelier"});
    EXPECT_FALSE(shown.printerPicker->isEnabled);
    ASSERT_TRUE(shown.spoolPicker);
    // "Aucune" takes index 0 and the archived spool is left out, so index 1 is the first active
    // spool.
    EXPECT_EQ(shown.spoolPicker->titles, (QStringList{"Aucune", "PETG noir"}));
    // A priced spool exists but none is selected, hence no cost row yet.
    EXPECT_EQ(labels(shown), (QStringList{"Durée", "Masse", "Filament"}));
    EXPECT_FALSE(shown.note);
    EXPECT_FALSE(shown.showsSettingsButton);
    const PrintEstimate custom = *PrintEstimator::estimate(cube(), mine->printSettings());
    EXPECT_EQ(shown.rows[1].value, Content::grams(custom.grams));
    const auto checks = PrintChecker::checks(cube(), mine->printSettings());
    EXPECT_EQ(shown.checks, checks);
    EXPECT_EQ(shown.verdictText, PrintReadiness(checks).title());

    // The spool brings its density and its price: a cost row.
    sections.selectSpool(1);
    // Read again after the selection: the earlier content is a copy and does not follow it.
    shown = sections.content();
    EXPECT_EQ(labels(shown), (QStringList{"Durée", "Masse", "Filament", "Coût"}));
    EXPECT_EQ(shown.rows[3].value, Content::cost(*PrintEstimator::estimate(cube(), mine->printSettings(petg))->cost,
                                                 QStringLiteral("EUR")));
    // Archived meanwhile: back to "Aucune" and no cost.
    petg->setIsArchived(true);
    ASSERT_TRUE(context().save());
    // The selection itself is dropped, not just hidden, so the cost does not linger with a spool
    // that is no longer offered.
    EXPECT_FALSE(sections.catalogue().spoolSelection);
    EXPECT_EQ(labels(sections.content()), (QStringList{"Durée", "Masse", "Filament"}));

    // A second printer changes the rows, not the verdict, which judges against the default one.
    PrinterProfile* fine = profile(QStringLiteral("Buse fine"), true, 0.25);
    ASSERT_TRUE(context().save());
    shown = sections.content();
    EXPECT_TRUE(shown.printerPicker->isEnabled);
    EXPECT_EQ(shown.printerPicker->titles, (QStringList{"Atelier", "Buse fine"}));
    EXPECT_EQ(shown.printerPicker->selectedIndex, 0); // kept while it exists
    sections.selectPrinter(1);
    // Row 1 is the mass, which follows the selected printer.
    EXPECT_EQ(sections.content().rows[1].value, Content::grams(PrintEstimator::estimate(cube(), fine->printSettings())->grams));
    EXPECT_EQ(sections.content().checks, PrintChecker::checks(cube(), fine->printSettings()));
    sections.selectPrinter(0);
    // Back on the first printer, the checks are still those of the default one: the selection has
    // no say in them.
    EXPECT_EQ(sections.content().checks, PrintChecker::checks(cube(), fine->printSettings()));
    // The selected printer deleted: the default one is picked.
    context().deleteRecord(mine);
    ASSERT_TRUE(context().save());
    // The selection is held as a record ID, so it can be compared with the remaining profile after
    // the other is deleted.
    EXPECT_EQ(sections.catalogue().printerSelection, fine->persistentModelID());
}

// Runs a table of inputs twice: first with new sections for each case, then through one set of
// sections whose inputs are replaced, which shows that no state carries over between them.
TEST_F(PrintTest, StatesWithoutAnEstimate)
{
    struct Case {
        Content::Inputs inputs;
        Content::EstimateState state;
        QString text;
        bool verdict;
    };
    // A volume of zero leaves the other measures usable, so the estimate is refused but the
    // verdict part is still shown.
    MeshInspection flat = cube();
    flat.signedVolumeMM3 = 0;
    MeshInspection quick = cube(false);
    // The first case has a full inspection and is refused for its format alone. The second and
    // third both lack an inspection and differ in their two flags: true and false give a failed
    // analysis, false and true one still awaited.
    const std::vector<Case> cases{
        {{cube(), true, false, ModelFileFormat::fbx, false}, Content::EstimateState::unsupportedFormat,
         QStringLiteral("Ovrane ne sait pas lire la géométrie d'un fichier FBX."), true},
        {{std::nullopt, true, false, ModelFileFormat::stl, false}, Content::EstimateState::analysisFailed,
         QStringLiteral("Le maillage n'a pas pu être lu : ni estimation, ni vérifications."), false},
        {{std::nullopt, false, true, std::nullopt, false}, Content::EstimateState::waitingForAnalysis,
         QStringLiteral("L'estimation attend l'analyse du maillage."), false},
        {{flat, false, false, ModelFileFormat::stl, false}, Content::EstimateState::noUsableVolume,
         QStringLiteral("Ce maillage n'a pas de volume exploitable : rien à estimer."), true},
        {{quick, true, true, ModelFileFormat::obj, false}, Content::EstimateState::estimate, QString(), true},
    };
    profile(QStringLiteral("Atelier"));
    ASSERT_TRUE(context().save());
    for (const Case& c : cases) {
        // Names the failing case by its text; the last case has none, so its trace is empty.
        SCOPED_TRACE(c.text.toStdString());
        PrintEstimateSections sections(state->printSetup(), c.inputs, {});
        const Content& shown = sections.content();
        EXPECT_EQ(shown.estimateState, c.state);
        EXPECT_EQ(shown.estimateText, c.text);
        EXPECT_EQ(shown.showsVerdict, c.verdict);
        // The footer is present exactly when there is an inspection, whether or not an estimate
        // came of it.
        EXPECT_EQ(bool(shown.footer), bool(c.inputs.inspection));
    }
    // A quick inspection while the detailed one runs: the progress line with the triangle count.
    PrintEstimateSections sections(state->printSetup(), cases.back().inputs, {});
    EXPECT_EQ(sections.content().progressText, QStringLiteral("Examen détaillé en cours : 12 triangles."));
    EXPECT_FALSE(sections.content().showsSettingsButton); // no way to open the settings given

    // New inputs replace the block at once: the former one is not shown beside it meanwhile.
    sections.show();
    for (const Case& c : cases) {
        sections.setInputs(c.inputs);
        QCoreApplication::processEvents(); // the new block shown; the former one deleted later still
        int shownBlocks = 0;
        // The search also finds a replaced block that awaits deletion, so only blocks visible
        // within the sections are counted. isVisibleTo asks about the block's own state relative
        // to its parent.
        for (QGroupBox* box : sections.findChildren<QGroupBox*>())
            shownBlocks += box->title() == QStringLiteral("Estimation") && box->isVisibleTo(&sections);
        EXPECT_EQ(shownBlocks, 1) << c.text.toStdString();
    }
}

// Follows one print from the empty list through adding, correcting, undoing and redoing. The short
// waits matter: they return to the event loop, which closes the undo step of one action before the
// next begins and lets the rows be rebuilt.
TEST_F(PrintTest, APrintAddedEditedAndUndoneThroughTheSheets)
{
    Object3D* model = object(QStringLiteral("Support"));
    PrintTab tab(*state, {});
    tab.setObject(model);
    tab.resize(360, 700);
    tab.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&tab, TestSupport::eventWaitMilliseconds));
    auto* none = tab.findChild<QLabel*>(QStringLiteral("inspector.print.none"));
    ASSERT_TRUE(none);
    EXPECT_EQ(none->text(), QStringLiteral("Aucune impression enregistrée"));

    // Counts catalogue notifications: one is expected for the add and a second for the edit.
    QSignalSpy changes(&NotificationHub::shared(), &NotificationHub::catalogDidChange);
    tab.findChild<QPushButton*>(QStringLiteral("inspector.print.new"))->click();
    EXPECT_TRUE(state->status().isAddingPrint());
    ASSERT_TRUE(tab.sheet());
    PrintRecordFields* fields = tab.sheet()->fields();
    // Spaces first, then a real name in the same field, so the button is seen to change on that
    // field alone while the filament is already filled in.
    QTest::keyClicks(fields->printerField(), QStringLiteral("   "));
    QTest::keyClicks(fields->filamentField(), QStringLiteral("PLA"));
    EXPECT_FALSE(tab.sheet()->confirmButton()->isEnabled()); // spaces alone
    QTest::keyClicks(fields->printerField(), QStringLiteral("MK4 "));
    EXPECT_TRUE(tab.sheet()->confirmButton()->isEnabled());
    tab.sheet()->confirmButton()->click();
    ASSERT_EQ(model->printRecords().size(), 1);
    PrintRecord* record = model->printRecords().first();
    EXPECT_EQ(record->printerName(), QStringLiteral("   MK4 ")); // as typed
    EXPECT_EQ(record->filamentName(), QStringLiteral("PLA"));
    // The rating was not touched in the sheet, so this is the form's starting value; the row shows
    // it as three filled stars out of five.
    EXPECT_EQ(record->qualityRating(), 3);
    EXPECT_EQ(record->gramsUsed(), 0.0);
    EXPECT_FALSE(state->status().isAddingPrint());
    EXPECT_TRUE(tab.form().printerName.isEmpty()); // reset
    EXPECT_EQ(changes.count(), 1);                 // other windows hear of the new print
    QTest::qWait(10);
    auto* stars = tab.findChild<QLabel*>(QStringLiteral("inspector.print.record.stars"));
    ASSERT_TRUE(stars);
    EXPECT_EQ(stars->text(), QStringLiteral("★★★☆☆"));

    // Correcting: the record's values fill the form, the edit is saved and posted.
    QTest::qWait(10); // the add forms its own undo step
    tab.editRecord(record);
    ASSERT_TRUE(tab.sheet());
    EXPECT_EQ(tab.sheet()->fields()->printerField()->text(), QStringLiteral("   MK4 "));
    // "%1" is a QString::arg placeholder: a row text built by chained arg() calls would replace it
    // with a later value.
    tab.sheet()->fields()->filamentField()->setText(QStringLiteral("PETG %1"));
    tab.sheet()->fields()->qualityField()->setValue(9); // the stepper stops at 5
    tab.sheet()->confirmButton()->click();
    EXPECT_EQ(record->filamentName(), QStringLiteral("PETG %1"));
    EXPECT_EQ(record->qualityRating(), 5);
    EXPECT_EQ(changes.count(), 2);
    // The row reads the typed name as it is, a "%1" in it included.
    QTest::qWait(10);
    auto* row = tab.findChild<QPushButton*>(QStringLiteral("inspector.print.record"));
    ASSERT_TRUE(row);
    EXPECT_TRUE(row->accessibleDescription().startsWith(QStringLiteral("PETG %1, "))) << row->accessibleDescription().toStdString();
    EXPECT_TRUE(row->accessibleDescription().endsWith(QString::fromUtf8(", qualité 5 sur 5")));

    QTest::qWait(10);
    // The edit sits on top of the add as its own step, so the first undo restores the old values
    // and the second removes the record.
    EXPECT_EQ(undo.undoActionName(), QStringLiteral("Modifier l'impression"));
    undo.undo();
    EXPECT_EQ(record->filamentName(), QStringLiteral("PLA"));
    EXPECT_EQ(record->qualityRating(), 3);
    EXPECT_EQ(undo.undoActionName(), QStringLiteral("Ajouter une impression"));
    undo.undo();
    EXPECT_TRUE(model->printRecords().isEmpty());
    undo.redo();
    // The record is fetched from the model again; after an undo and a redo the test does not rely
    // on the earlier pointer.
    ASSERT_EQ(model->printRecords().size(), 1);
    // The redo replays the add alone, so the filament is the one first typed and not the corrected
    // one.
    EXPECT_EQ(model->printRecords().first()->filamentName(), QStringLiteral("PLA"));
}

// Covers the two refusals: an edit to a deleted record and a print for an object the window does
// not list. In both the sheet's state is still put back, as if it had been confirmed.
TEST_F(PrintTest, NothingWrittenForAnObjectOrRecordThatIsGone)
{
    Object3D* model = object(QStringLiteral("Support"));
    PrintRecordForm form;
    form.printerName = QStringLiteral("MK4");
    form.filamentName = QStringLiteral("\n"); // a line break counts as content
    EXPECT_TRUE(form.canAdd());
    PrintRecordEditing::addPrint(*state, *model, form);
    ASSERT_EQ(model->printRecords().size(), 1);
    PrintRecord* record = model->printRecords().first();

    // Deleted meanwhile: the edit writes nothing and the form is reset.
    context().deleteRecord(record);
    ASSERT_TRUE(context().save());
    // The name is set to something before the call, so that finding it empty afterwards shows the
    // form was reset.
    form.printerName = QStringLiteral("Autre");
    PrintRecordEditing::saveEdit(*state, *record, form);
    EXPECT_TRUE(form.printerName.isEmpty());

    // An object this window no longer lists gets no record.
    Object3D* stranger = new Object3D(QStringLiteral("Ailleurs"), std::nullopt, QStringLiteral("stl"), 1, {}, std::nullopt,
                                      std::nullopt, std::nullopt);
    context().insert(stranger);
    // Both fields are filled, so a refusal comes from the object and not from an incomplete form.
    form.printerName = QStringLiteral("MK4");
    form.filamentName = QStringLiteral("PLA");
    // Raised by hand, as no button was clicked here: the refused add must lower it too.
    state->status().setIsAddingPrint(true);
    PrintRecordEditing::addPrint(*state, *stranger, form);
    EXPECT_TRUE(stranger->printRecords().isEmpty());
    EXPECT_FALSE(state->status().isAddingPrint());
}

// Contrasts two ways of writing: typed text leaves unsaved changes and a pending reindex, while a
// star, a tag list or a flag is saved at once.
TEST_F(PrintTest, ProfileFieldsWriteThroughTheObjectBindings)
{
    Object3D* model = object(QStringLiteral("Support"));
    PrintTab tab(*state, {});
    tab.setObject(model);
    tab.show();
    // Typed text is stored exactly as typed and left to the deferred save, keystroke by keystroke.
    auto* ratio = tab.findChild<QLineEdit*>(QStringLiteral("inspector.print.scaleRatio"));
    ASSERT_TRUE(ratio);
    EXPECT_EQ(ratio->placeholderText(), QStringLiteral("100%"));
    // The trailing space is part of the check, as a trimmed value would differ.
    QTest::keyClicks(ratio, QStringLiteral("x1.5 "));
    EXPECT_EQ(model->printScaleRatio(), QStringLiteral("x1.5 "));
    EXPECT_TRUE(state->background().pendingReindexIDs().contains(model->persistentModelID()));
    EXPECT_TRUE(context().hasChanges());
    // The quality is the star rating control: a star saves at once, a click on the same star
    // clears it, the keys step it, and a screen reader reads its value.
    auto* quality = tab.findChild<StarRatingView*>(QStringLiteral("inspector.print.quality"));
    ASSERT_TRUE(quality);
    EXPECT_EQ(quality->accessibleName(), QString::fromUtf8("Qualité du rendu"));
    QTest::mouseClick(quality, Qt::LeftButton, {}, quality->starRect(4).center());
    EXPECT_EQ(model->printQualityRating(), 4);
    EXPECT_EQ(quality->accessibleValue(), QStringLiteral("4 sur 5"));
    // That save takes the typed ratio along, so nothing is left unsaved in the context.
    EXPECT_FALSE(context().hasChanges());
    QTest::mouseClick(quality, Qt::LeftButton, {}, quality->starRect(4).center());
    EXPECT_EQ(model->printQualityRating(), 0);
    EXPECT_EQ(quality->accessibleValue(), QStringLiteral("Aucune note"));
    quality->setFocus();
    // The second click brought the rating to 0, so two steps to the right give 2.
    QTest::keyClick(quality, Qt::Key_Right);
    QTest::keyClick(quality, Qt::Key_Right);
    EXPECT_EQ(model->printQualityRating(), 2);
    EXPECT_FALSE(context().hasChanges());

    // Tags: stored, a tag made for each name in order, saved, then reindexed (once the typed
    // edits' reindex has run).
    BackgroundDelays delays = state->background().backgroundDelays();
    // With no delay the reindex runs as soon as the event loop turns. It is scheduled again below
    // so that the new delay applies to it.
    delays.reindex = 0;
    state->background().setBackgroundDelays(delays);
    state->background().scheduleReindex(model);
    // The object must leave the pending set first; otherwise finding it there after writeTags
    // would prove nothing.
    ASSERT_TRUE(QTest::qWaitFor([&] { return state->background().pendingReindexIDs().isEmpty(); }, 2000));
    // The number of tags before the write: those made by it are read from this position on.
    const qsizetype known = state->snapshot().tagDefinitions().size();
    ObjectFieldBindings::writeTags(*state, *model, {QStringLiteral("b"), QStringLiteral("a")});
    // Read at once, before anything returns to the event loop, because with a delay of 0 the entry
    // would soon be gone.
    const bool reindexed = state->background().pendingReindexIDs().contains(model->persistentModelID());
    EXPECT_EQ(model->tags(), (QStringList{"b", "a"}));
    QStringList made;
    for (const Tag* tag : state->snapshot().tagDefinitions().mid(known))
        made.append(tag->name());
    // Tags follow the order given, b before a, and are not sorted.
    EXPECT_EQ(made, (QStringList{"b", "a"}));
    EXPECT_TRUE(reindexed);
    EXPECT_FALSE(context().hasChanges());
    // The setter is passed as a member pointer, so one function serves different flags; the write
    // is saved immediately.
    ObjectFieldBindings::writeFlag(*state, *model, &Object3D::setIsFavorite, true);
    EXPECT_TRUE(model->isFavorite());
    EXPECT_FALSE(context().hasChanges());
}
