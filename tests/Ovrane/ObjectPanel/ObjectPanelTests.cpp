/*
 * Drives the inspector panel and its tabs the way a user does, by selecting, typing and clicking,
 * over a catalogue the fixture provides. Most tests add objects, save and reload, make a panel and
 * then select. Selections and insight changes flow from the state into the widgets, often a turn
 * of the event loop later, so tests either wait or call `flushInsightChanges` or `finishBuilding`.
 * Edits flow back into the object, then to a save and a reindex. The default locale is shared by
 * the whole process, so tests that make it French set it back to C.
 */
#include "../Preview/PreviewFixtures.h"
#include "../Services/AnalysisFixture.h"

#include "Catalog/CatalogEdits.h"
#include "Catalog/BackgroundDelays.h"
#include "Catalog/CatalogWorkHooks.h"
#include "Cloud/CloudStorageService.h"
#include "ObjectPanel/FileTab.h"
#include "ObjectPanel/FormatDetailsView.h"
#include "ObjectPanel/MeshAnalysisSections.h"
#include "ObjectPanel/ObjectPanelFormatting.h"
#include "ObjectPanel/MetadataPanelView.h"
#include "ObjectPanel/ObjectNameField.h"
#include "ObjectPanel/PanelWarmUp.h"
#include "ObjectPanel/SourceTab.h"
#include "ObjectPanel/ThreeMFDetailsView.h"
#include "Preview/PaneMessageView.h"
#include "Settings/AppAppearance.h"
#include "Printing/PrintTab.h"
#include "Store/Library.h"
#include "Store/PrintRecord.h"
#include "Views/DetailsSection.h"
#include "Views/FormatDetailsSections.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QMessageBox>
#include "Widgets/StarRatingView.h"
#include "Widgets/TagsFieldView.h"

#include "Catalog/CatalogSnapshot.h"
#include "Store/Tag.h"

#include <QFocusEvent>
#include <QHash>
#include <QSignalSpy>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QToolButton>

#include <zip.h>

#include <cmath>

using namespace std::chrono_literals;

namespace {

// A 3MF package with one triangle, a title and a settings file, written with libzip.
QByteArray threeMFPackage()
{
    // The smallest model that has something to show: three vertices, one triangle over them, one
    // build item and a title.
    const QByteArray model =
        "<?xml version=\"1.0\"?><model unit=\"millimeter\" xmlns=\"http://schemas.microsoft.com/3dmanufacturing/core/2015/02\">"
        "<metadata name=\"Title\">Support</metadata><resources><object id=\"1\" type=\"model\"><mesh><vertices>"
        "<vertex x=\"0\" y=\"0\" z=\"0\"/><vertex x=\"10\" y=\"0\" z=\"0\"/><vertex x=\"0\" y=\"10\" z=\"0\"/></vertices>"
        "<triangles><triangle v1=\"0\" v2=\"1\" v3=\"2\"/></triangles></mesh></object></resources>"
        "<build><item objectid=\"1\"/></build></model>";
    const QByteArray settings = "; layer_height = 0.2\n; brim_width = 3\n; wipe_tower = 1\n";
    zip_error_t error;
    // An empty source in memory that libzip can write to and that grows as needed, so the package
    // never touches the disk.
    zip_source_t* buffer = zip_source_buffer_create(nullptr, 0, 0, &error);
    // `zip_close` drops the archive's hold on the source. This extra reference keeps the buffer
    // alive for the reading below, and `zip_source_free` gives it back at the end.
    zip_source_keep(buffer);
    zip_t* archive = zip_open_from_source(buffer, ZIP_TRUNCATE, &error);
    for (const auto& [name, data] : {std::pair{"3D/3dmodel.model", model}, std::pair{"Metadata/Slic3r_PE.config", settings}}) {
        // libzip does not copy these bytes; it reads them in `zip_close`, after the loop's pairs
        // are gone. They are still there then because the pairs merely share the data of `model`
        // and `settings`, which live to the end of the function. The final 0 tells libzip not to
        // free them.
        zip_source_t* source = zip_source_buffer(archive, data.constData(), data.size(), 0);
        // Once added, the source belongs to the archive, so it is not freed here.
        zip_file_add(archive, name, source, ZIP_FL_OVERWRITE);
    }
    // The package is written at this point: until then the entries are only noted, and the buffer
    // is still empty.
    zip_close(archive);
    zip_source_open(buffer);
    // The size is found by going to the end and asking for the position; the second seek is needed
    // because the read starts from wherever the source stands.
    zip_source_seek(buffer, 0, SEEK_END);
    const zip_int64_t size = zip_source_tell(buffer);
    zip_source_seek(buffer, 0, SEEK_SET);
    QByteArray bytes(size, '\0');
    zip_source_read(buffer, bytes.data(), size);
    zip_source_close(buffer);
    zip_source_free(buffer);
    return bytes;
}

// The texts of the labels shown in `root` (hidden rows left out).
QStringList shownTexts(const QWidget& root)
{
    // Visibility is asked relative to `root`, so a root that is not on screen itself still reports
    // its rows. The texts are whole label texts: a test's `contains` needs an exact match, not a
    // part of one.
    QStringList texts;
    for (QLabel* label : root.findChildren<QLabel*>())
        if (label->isVisibleTo(&root))
            texts.append(label->text());
    return texts;
}

// Adds to the analysis fixture what the panel's tests share: reindexes without delay, a selection
// made as a whole, and a panel on screen.
class InspectorTest : public ::testing::Test, public AnalysisFixture {
protected:
    InspectorTest() { hasten(); }
    // The state's reindexes run at the next turn, so a test sees each one in the index.
    void hasten()
    {
        // Read, changed and put back, so that the other background delays keep their values. A
        // test that replaces `state` has to call this again, as the new state comes with its own
        // delays.
        BackgroundDelays delays = state->background().backgroundDelays();
        delays.reindex = 0;
        state->background().setBackgroundDelays(delays);
    }
    // The objects indexed one by one, once the reindexes asked for have run.
    QStringList indexed()
    {
        // Turns the event loop until no reindex is pending. The list returned grows over the whole
        // test, which is why callers compare its size before and after a step.
        EXPECT_TRUE(QTest::qWaitFor([&] { return state->background().pendingReindexIDs().isEmpty(); }, 2000));
        return searchIndex.indexed;
    }
    // Whether a typed edit of the object went to the state's deferred save (still to come) and
    // its reindex (which comes at once here).
    bool awaitsDeferredSave(const Object3D& object)
    {
        // The order matters: `indexed()` turns the event loop, so the unsaved change has to be
        // seen first, before any save could run in those turns.
        return context().hasChanges() && indexed().contains(object.name());
    }
    void select(Object3D* object)
    {
        // The state holds the selected identifiers and the selected object apart, and the panel
        // looks at both, so they are set together. Null clears the two of them.
        state->selection().setSelectedObjectIDs(object ? QSet<PersistentIdentifier>{object->persistentModelID()}
                                           : QSet<PersistentIdentifier>{});
        state->selection().setSelectedObject(object);
    }
    std::unique_ptr<MetadataPanelView> makePanel()
    {
        // The panel is shown before anything is selected, so its content comes by the selection
        // changes, as in the window.
        auto panel = std::make_unique<MetadataPanelView>(*state, service);
        panel->resize(320, 900);
        panel->show();
        return panel;
    }
    QStringList tabIdentifiers(const MetadataPanelView& panel) const
    {
        QStringList identifiers;
        for (QToolButton* button : panel.tabButtons())
            identifiers.append(button->objectName());
        return identifiers;
    }
};

TEST_F(InspectorTest, BatchEmptyAndObjectStatesWithTheTabsOfTheFormat)
{
    Object3D* stl = add(QStringLiteral("Pièce"), QStringLiteral("stl"));
    Object3D* fbx = add(QStringLiteral("Scène"), QStringLiteral("fbx"));
    Object3D* package = add(QStringLiteral("Plateau"), QStringLiteral("3mf"));
    Object3D* glb = add(QStringLiteral("Lampe"), QStringLiteral("glb"));
    saveAndReload();
    auto panel = makePanel();
    EXPECT_EQ(panel->state(), MetadataPanelView::State::empty);
    EXPECT_EQ(panel->emptyView()->title(), QStringLiteral("Aucune sélection"));
    // An identifier alone, with no selected object yet, still reads as no selection.
    state->selection().setSelectedObjectIDs({stl->persistentModelID()});
    EXPECT_EQ(panel->state(), MetadataPanelView::State::empty);
    // Two identifiers make a batch, even with one of the objects set as the selected one.
    state->selection().setSelectedObjectIDs({stl->persistentModelID(), fbx->persistentModelID()});
    state->selection().setSelectedObject(stl);
    EXPECT_EQ(panel->state(), MetadataPanelView::State::batch);

    select(stl);
    ASSERT_EQ(panel->state(), MetadataPanelView::State::object);
    EXPECT_EQ(tabIdentifiers(*panel), (QStringList{"inspector.tab.file", "inspector.tab.source", "inspector.tab.print",
                                                   "inspector.tab.stl"}));
    // The details tab is last. Choosing it here is what the next selections build on: the choice
    // holds for each format that has details.
    panel->tabButtons().last()->click();
    EXPECT_EQ(panel->shownTab(), MetadataPanelView::Tab::details);
    EXPECT_EQ(panel->tabContent()->objectName(), QStringLiteral("inspector.stlDetails"));
    // No details for FBX: the file tab shows, and the details come back with the next STL.
    select(fbx);
    // Three tabs, without details. The panel falls back to the file tab but remembers the choice,
    // as the 3MF selected next opens on its details without a click.
    EXPECT_EQ(tabIdentifiers(*panel).size(), 3);
    EXPECT_EQ(panel->shownTab(), MetadataPanelView::Tab::file);
    EXPECT_NE(panel->fileTab(), nullptr);
    select(package);
    EXPECT_EQ(tabIdentifiers(*panel).last(), QStringLiteral("inspector.tab.3mf"));
    EXPECT_EQ(panel->tabButtons().last()->toolTip(), QStringLiteral("3MF"));
    EXPECT_EQ(panel->tabContent()->objectName(), QStringLiteral("inspector.threeMFDetails"));
    select(glb);
    EXPECT_EQ(panel->tabButtons().last()->accessibleName(), QStringLiteral("glTF binaire"));
    EXPECT_EQ(MetadataPanelView::tabInfo(MetadataPanelView::Tab::details, ModelFileFormat::glb).symbol,
              std::string_view("cube.transparent"));
    EXPECT_EQ(panel->tabContent()->objectName(), QStringLiteral("inspector.formatDetails"));
    // By position: 0 is the file tab, 1 the source, 2 the print and 3 the details, when there are
    // any.
    panel->tabButtons()[1]->click();
    EXPECT_EQ(panel->tabContent()->objectName(), QStringLiteral("inspector.sourceTab"));
    panel->tabButtons()[2]->click();
    EXPECT_NE(qobject_cast<PrintTab*>(panel->tabContent()), nullptr);

    // A new object's content comes just after its selection's turn, however the selection
    // moves meanwhile: here to several objects and back, before the content was built.
    panel->tabButtons()[0]->click();
    select(stl);
    state->selection().setSelectedObjectIDs({stl->persistentModelID(), fbx->persistentModelID()});
    QTest::qWait(20);
    select(stl);
    // `findChild` only looks for widgets that exist, so this waits for content that came on its
    // own. The source tab must be gone too: what an earlier selection showed may not linger beside
    // the new content.
    EXPECT_TRUE(QTest::qWaitFor([&] { return panel->findChild<FileTab*>() && !panel->findChild<SourceTab*>(); }, 2000));
    EXPECT_EQ(panel->fileTab()->nameField()->text(), QStringLiteral("Pièce"));
}

TEST_F(InspectorTest, NameCommitsOnReturnAndOnFocusLossTrimmedAndOnlyWhenChanged)
{
    Object3D* a = add(QStringLiteral("Alpha"));
    Object3D* b = add(QStringLiteral("Bêta"));
    saveAndReload();
    auto panel = makePanel();
    select(a);
    ObjectNameField* field = panel->fileTab()->nameField();
    EXPECT_EQ(field->text(), QStringLiteral("Alpha"));

    field->setFocus();
    field->selectAll();
    // The spaces around the name are typed on purpose: the object and the field both end up with
    // the trimmed name.
    QTest::keyClicks(field, QStringLiteral("  Gamma  "));
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_EQ(a->name(), QStringLiteral("Gamma"));
    EXPECT_EQ(field->text(), QStringLiteral("Gamma"));
    EXPECT_EQ(indexed(), QStringList{"Gamma"});
    // A committed name is saved at once, unlike notes, which wait for the deferred save.
    EXPECT_FALSE(state->snapshot().hasUnsavedChanges());

    // Blank or unchanged: nothing stored, the name shown again.
    for (const QString& typed : {QStringLiteral("   "), QStringLiteral(" Gamma")}) {
        // The first text is blank once trimmed, the second is the present name once trimmed.
        // Neither may store or reindex anything, so the index still counts one entry after the
        // loop.
        field->selectAll();
        QTest::keyClicks(field, typed);
        QTest::keyClick(field, Qt::Key_Return);
        EXPECT_EQ(a->name(), QStringLiteral("Gamma"));
        EXPECT_EQ(field->text(), QStringLiteral("Gamma"));
    }
    EXPECT_EQ(indexed().size(), 1);

    // Focus loss commits; a second commit without typing does nothing.
    field->selectAll();
    QTest::keyClicks(field, QStringLiteral("Delta"));
    // Sent by hand, so the commit does not depend on whether the test's window really has the
    // keyboard focus.
    QFocusEvent focusOut(QEvent::FocusOut, Qt::TabFocusReason);
    QApplication::sendEvent(field, &focusOut);
    EXPECT_EQ(a->name(), QStringLiteral("Delta"));
    field->commit();
    // Two entries in all, Gamma and Delta: the explicit commit just before found nothing new to
    // store.
    EXPECT_EQ(indexed().size(), 2);

    // Typing, then selecting another object, renames the first.
    field->setFocus();
    field->selectAll();
    QTest::keyClicks(field, QStringLiteral("Epsilon"));
    // The pending text has to be committed to the first object before the panel moves on.
    // Otherwise it would be lost, or land on the object selected next.
    select(b);
    EXPECT_EQ(a->name(), QStringLiteral("Epsilon"));
    EXPECT_EQ(panel->fileTab()->nameField()->text(), QStringLiteral("Bêta"));
}

TEST_F(InspectorTest, FileTabSectionsFollowTheInsight)
{
    Object3D* cube = add(QStringLiteral("Cube"), QStringLiteral("stl"), 1'500'000);
    saveAndReload();
    auto panel = makePanel();
    select(cube);
    const QStringList always{"Fichier",     "Géométrie 3D", "Tags", "Commentaires", "Actions", "Identification IA (locale)",
                             "Description"};
    EXPECT_EQ(panel->fileTab()->sectionTitles(), always);
    // Hidden labels are collected too, so a text that is absent here has no row at all, rather
    // than a hidden one.
    const QStringList labels = [&] {
        QStringList texts;
        for (QLabel* label : panel->fileTab()->findChildren<QLabel*>())
            texts.append(label->text());
        return texts;
    }();
    EXPECT_TRUE(labels.contains(QStringLiteral("Ajouté le")));
    EXPECT_FALSE(labels.contains(QStringLiteral("Créé le")));
    EXPECT_FALSE(labels.contains(QStringLiteral("Modifié le")));
    EXPECT_FALSE(panel->fileTab()->findChild<QWidget*>(QStringLiteral("inspector.missing"))->isVisibleTo(panel.get()));

    // The insight's changes reach the sections in the next turn of the event loop, all at once.
    auto geometrySection = [&] {
        for (auto* section : panel->fileTab()->findChildren<DetailsSection*>())
            if (section->title() == QStringLiteral("Géométrie 3D"))
                return section;
        return static_cast<DetailsSection*>(nullptr);
    };
    // Kept to compare addresses later: the section must be updated in place, not replaced by a new
    // one of the same title.
    DetailsSection* before = geometrySection();
    MeshInspection quick = inspection(false);
    // Two parts, the second without a name. Having parts is what brings in the « Pièces » section
    // between the geometry and the tags.
    quick.parts = {MeshPartSummary{1, QStringLiteral("Socle"), 6, {10, 10, 2}, 0}, MeshPartSummary{2, {}, 6, {1, 2, 3}, 0}};
    insight(*cube).setIsAnalyzingMesh(true);
    insight(*cube).setMeshAnalysis(quick);
    insight(*cube).setIsAnalyzingMesh(false);
    // Three insight changes were made without a turn of the event loop, so the section still shows
    // its old rows.
    EXPECT_FALSE(shownTexts(*before).contains(QStringLiteral("Triangles")));
    const QStringList withParts{"Fichier", "Géométrie 3D", "Pièces", "Tags", "Commentaires", "Actions",
                                "Identification IA (locale)", "Description"};
    EXPECT_TRUE(QTest::qWaitFor([&] { return panel->fileTab()->sectionTitles() == withParts; }, 2000));
    // The section is the same, brought up to date.
    EXPECT_EQ(geometrySection(), before);
    EXPECT_TRUE(shownTexts(*before).contains(QStringLiteral("Triangles")));
    // This inspection has a topology and no parts, so « Intégrité » comes and « Pièces » goes in
    // the same update.
    MeshInspection full = inspection(true);
    insight(*cube).setMeshAnalysis(full);
    // Applies the waiting changes now, where the step before let the event loop bring them.
    panel->fileTab()->flushInsightChanges();
    EXPECT_EQ(panel->fileTab()->sectionTitles(), (QStringList{"Fichier", "Géométrie 3D", "Intégrité", "Tags", "Commentaires",
                                                               "Actions", "Identification IA (locale)", "Description"}));
    // No flush this time: the notice about a missing file must come by itself too.
    insight(*cube).setIsMissing(true);
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return panel->fileTab()->findChild<QWidget*>(QStringLiteral("inspector.missing"))->isVisibleTo(panel.get()); },
        2000));
}

// The file tab's sections come over the turns after the selection without anyone asking for
// them, each built from the insight as it is by then (here changed before any was built).
TEST_F(InspectorTest, FileTabSectionsArriveOnTheirOwnWithTheInsightOfTheirTurn)
{
    Object3D* cube = add(QStringLiteral("Cube"), QStringLiteral("stl"), 1'500'000);
    cube->setIsStoredOnCloud(true);
    saveAndReload();
    auto panel = makePanel();
    select(cube);
    // No event loop turn has passed since the selection, so these changes are made before the
    // sections are built, and the sections must be built from them.
    MeshInspection quick = inspection(false);
    quick.parts = {MeshPartSummary{1, QStringLiteral("Socle"), 6, {10, 10, 2}, 0}};
    insight(*cube).setMeshAnalysis(quick);
    insight(*cube).setIsMissing(true);
    const QStringList all{"Fichier", "Géométrie 3D", "Pièces", "Tags", "Commentaires", "Actions",
                          "Identification IA (locale)", "Description"};
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            // The tab itself may not exist yet in the first turns, hence the null check before its
            // titles are read.
            auto* tab = panel->findChild<FileTab*>();
            return tab && tab->sectionTitles() == all;
        },
        2000));
    FileTab* tab = panel->findChild<FileTab*>();
    EXPECT_TRUE(tab->findChild<QWidget*>(QStringLiteral("inspector.missing"))->isVisibleTo(panel.get()));
    // This button depends on the object being stored in the cloud, which was set before the
    // selection.
    EXPECT_NE(tab->findChild<QPushButton*>(QStringLiteral("inspector.removeFromCloud")), nullptr);
    EXPECT_TRUE(tab->findChild<QPlainTextEdit*>(QStringLiteral("inspector.notes"))->isVisibleTo(panel.get()));
}

TEST_F(InspectorTest, MeshFiguresInAFrenchLocale)
{
    // Changes the separators and units' spacing for the whole process, so the last line of the
    // test puts the C locale back.
    QLocale::setDefault(QLocale(QLocale::French, QLocale::France));
    using namespace ObjectPanelFormatting;
    // Lengths are in millimetres, rounded to one decimal: 12.345 reads 12,3.
    EXPECT_EQ(lengthText(12.345), QStringLiteral("12,3 mm"));
    // Areas come in mm² and larger ones are shown in cm², a hundred times fewer: 2500 gives 25 and
    // 12340 gives 123,4. Small ones, such as 50, stay in mm².
    EXPECT_EQ(areaText(2500), QStringLiteral("25 cm²"));
    EXPECT_EQ(areaText(12340), QStringLiteral("123,4 cm²"));
    EXPECT_EQ(areaText(50), QStringLiteral("50 mm²"));
    // The sign is dropped and a thousand mm³ make one cm³: -1234.5 becomes 1.2345, shown as 1,2.
    EXPECT_EQ(volumeText(-1234.5), QStringLiteral("1,2 cm³"));
    EXPECT_EQ(dimensionsText(10, 20.06, 3), QStringLiteral("10 mm × 20,1 mm × 3 mm"));
    // A tiny model never reads "0".
    EXPECT_EQ(dimensionsText(0.24, 0.2, 0.052), QStringLiteral("0,24 mm × 0,2 mm × 0,052 mm"));
    // With the single decimal used for larger figures this would read 0,4, and the volume below
    // would read 0. Small figures keep the digits that matter.
    EXPECT_EQ(areaText(0.36), QStringLiteral("0,36 mm²"));
    EXPECT_EQ(volumeText(0.0025), QStringLiteral("0,0025 mm³"));

    Object3D* cube = add(QStringLiteral("Cube"), QStringLiteral("stl"));
    Object3D* fbx = add(QStringLiteral("Scène"), QStringLiteral("fbx"));
    saveAndReload();
    auto panel = makePanel();
    // Both open edges and non-manifold edges: the status shown is then « Maillage ouvert », the
    // open edges taking precedence.
    MeshInspection open = inspection(true);
    open.topology->boundaryEdgeCount = 3;
    open.topology->nonManifoldEdgeCount = 5;
    // Parts without a name are shown by their number, so the second one reads « Pièce 2 ».
    open.parts = {MeshPartSummary{1, {}, 1, {1, 1, 1}, 0}, MeshPartSummary{2, {}, 1, {10, 20.06, 3}, 0}};
    insight(*cube).setMeshAnalysis(open);
    select(cube);
    auto texts = [&] { return shownTexts(*panel->fileTab()); };
    EXPECT_TRUE(texts().contains(QStringLiteral("Maillage ouvert")));
    EXPECT_TRUE(texts().contains(QStringLiteral("Pièce 2")));
    // The orientation row appears for a doubtful orientation. The next test makes it appear by
    // setting `hasConsistentOutwardOrientation` to false.
    EXPECT_FALSE(texts().contains(QStringLiteral("Orientation")));
    select(fbx);
    EXPECT_TRUE(texts().filter(QStringLiteral("FBX")).size() >= 2); // the format row and the unreadable message
    QLocale::setDefault(QLocale::c());
}

// The geometry sections are kept and updated in place: whatever an object or an analysis
// showed before, the sections show the new one's values and rows, nothing left over.
TEST_F(InspectorTest, GeometrySectionsShowTheNewAnalysisNotTheOldOne)
{
    QLocale::setDefault(QLocale(QLocale::French, QLocale::France));
    // The second argument is the triangle count. Each inspection gets its own (1200, 48, 300 and
    // 99), so a count left over from another one can be told apart.
    MeshInspection open = inspection(true, 1200);
    open.dimensions = {12, 34, 56};
    open.topology->boundaryEdgeCount = 7;
    open.topology->hasConsistentOutwardOrientation = false;
    open.parts = {MeshPartSummary{1, QStringLiteral("Socle"), 6, {10, 10, 2}, 0},
                  MeshPartSummary{2, {}, 6, {1, 2, 3}, 0}};
    MeshInspection closed = inspection(true, 48);
    closed.topology->nonManifoldEdgeCount = 0;
    MeshInspection nonManifold = inspection(true, 300);
    nonManifold.topology->nonManifoldEdgeCount = 2;
    nonManifold.parts = {MeshPartSummary{1, QStringLiteral("Bras"), 6, {4, 5, 6}, 0}};
    const MeshInspection quick = inspection(false, 99);
    const QString thousand = ObjectPanelFormatting::countText(1200); // with the locale's group separator
    // One step of the sequence. `analysis` is null when there is none and otherwise points to a
    // local above. `sections` names just the geometry's own sections, and `shown` and `notShown`
    // are whole label texts.
    struct Case {
        const char* name;
        const MeshInspection* analysis;
        bool analysing;
        QStringList sections;
        QStringList shown;
        QStringList notShown;
    };
    const QStringList integrityRows{"Arêtes ouvertes", "Arêtes non-manifold", "Triangles dégénérés"};
    // The order is part of the test: most steps list under `notShown` what the step before put on
    // screen. The closed mesh, for example, must no longer show 1200 or « Socle », and the last
    // step must bring the open mesh back after an empty one.
    const std::vector<Case> cases{
        {"analysing", nullptr, true, {"Géométrie 3D"}, {"Analyse du maillage…"}, {"Triangles", "Géométrie non disponible"}},
        {"open, in parts", &open, false, {"Géométrie 3D", "Intégrité", "Pièces"},
         {"Triangles", thousand, "12 mm × 34 mm × 56 mm", "Maillage ouvert", "7", "Orientation", "Possiblement inversée", "Socle", "Pièce 2"},
         {"Analyse du maillage…", "Maillage fermé"}},
        {"closed, whole", &closed, false, {"Géométrie 3D", "Intégrité"}, {"48", "Maillage fermé"},
         {thousand, "Maillage ouvert", "Orientation", "Socle", "Pièce 2"}},
        {"non-manifold, one part", &nonManifold, false, {"Géométrie 3D", "Intégrité", "Pièces"},
         {"300", "Maillage non-manifold", "Bras", "4 mm × 5 mm × 6 mm"}, {"48", "Maillage fermé", "Socle", "Pièce 2"}},
        {"quick, no topology", &quick, false, {"Géométrie 3D"}, {"99"}, {"300", "Maillage non-manifold", "Bras"}},
        {"none", nullptr, false, {"Géométrie 3D"}, {"Géométrie non disponible"}, {"Triangles", "99", "Analyse du maillage…"}},
        {"open again", &open, false, {"Géométrie 3D", "Intégrité", "Pièces"}, {thousand, "Maillage ouvert", "Socle"},
         {"Géométrie non disponible"}},
    };
    // `titles` is passed apart from the case because the same case is checked twice: in the
    // sections alone, and in the file tab, where other sections stand around them.
    const auto check = [&](const QWidget& shown, const QStringList& titles, const Case& c) {
        SCOPED_TRACE(c.name);
        QStringList visible;
        // Sections are kept when they have nothing to show and merely hidden, so only the visible
        // ones are compared.
        for (auto* section : shown.findChildren<DetailsSection*>())
            if (section->isVisibleTo(&shown))
                visible.append(section->title());
        EXPECT_EQ(visible, titles);
        const QStringList texts = shownTexts(shown);
        for (const QString& text : c.shown)
            EXPECT_TRUE(texts.contains(text)) << text.toStdString();
        for (const QString& text : c.notShown)
            EXPECT_FALSE(texts.contains(text)) << text.toStdString();
        // The three integrity rows come with the section whatever their counts, also when a count
        // is zero.
        if (c.sections.contains(QStringLiteral("Intégrité"))) {
            for (const QString& row : integrityRows)
                EXPECT_TRUE(texts.contains(row)) << row.toStdString();
        }
        // Every row shown has its room once laid out.
        QTest::qWait(20);
        for (QLabel* label : shown.findChildren<QLabel*>()) {
            if (label->isVisibleTo(&shown)) {
                EXPECT_GT(label->height(), 0) << label->text().toStdString();
            }
        }
    };

    // One set of sections, handed each analysis in turn.
    MeshAnalysisSections sections(ModelFileFormat::stl);
    sections.resize(320, 600);
    sections.show();
    for (const Case& c : cases) {
        // `finishUpdating` completes the update at once, so the check sees the whole result of
        // this analysis and not a step of it.
        sections.setAnalysis(c.analysis, c.analysing);
        sections.finishUpdating();
        check(sections, c.sections, c);
    }

    // The inspector switching between objects whose analyses differ, then back.
    std::vector<Object3D*> objects;
    for (const Case& c : cases) {
        objects.push_back(add(QString::fromLatin1(c.name), QStringLiteral("stl")));
        if (c.analysis)
            insight(*objects.back()).setMeshAnalysis(*c.analysis);
        // The insights are filled before the panel exists, so this part tests changes of selection
        // and not analyses arriving.
        insight(*objects.back()).setIsAnalyzingMesh(c.analysing);
    }
    saveAndReload();
    auto panel = makePanel();
    // Positions in `cases`: open, closed, non-manifold, open again, none, closed. Each object thus
    // follows one whose rows differ from its own.
    for (std::size_t i : {1, 2, 3, 1, 5, 2}) {
        select(objects[i]);
        QStringList titles{"Fichier"};
        // The titles expected around the geometry. The identification and the description, which
        // `sectionTitles` reports, are not among the visible DetailsSection widgets and so are not
        // listed.
        titles += cases[i].sections;
        titles += QStringList{"Tags", "Commentaires", "Actions"};
        check(*panel->fileTab(), titles, cases[i]);
    }
    QLocale::setDefault(QLocale::c());
}

// An analysis arriving while the tab is on screen, in a column too short for the tab: the rows
// it shows get their room (none is squeezed to nothing by a layout run before the tab grew).
TEST_F(InspectorTest, RowsShownByAnArrivingAnalysisGetTheirRoom)
{
    Object3D* cube = add(QStringLiteral("Cube"), QStringLiteral("stl"));
    saveAndReload();
    auto panel = makePanel();
    // Shorter than the tab's content, so the rows that arrive have to make the tab grow rather
    // than fit into spare height.
    panel->resize(320, 400);
    insight(*cube).setIsAnalyzingMesh(true);
    select(cube);
    // The sections are all built and then laid out by the wait below, before the analysis comes:
    // the rows must appear in a tab that already has its size.
    panel->fileTab()->finishBuilding();
    QTest::qWait(50);
    insight(*cube).setMeshAnalysis(inspection(true));
    insight(*cube).setIsAnalyzingMesh(false);
    panel->fileTab()->flushInsightChanges();
    QTest::qWait(50);
    for (auto* section : panel->fileTab()->findChildren<DetailsSection*>()) {
        if (!section->isVisible())
            continue;
        // A section squeezed by a layout run too early would be lower than its size hint, even if
        // each of its labels kept some height.
        EXPECT_GE(section->height(), section->sizeHint().height()) << section->title().toStdString();
        for (QLabel* label : section->findChildren<QLabel*>()) {
            if (label->isVisible()) {
                EXPECT_GT(label->height(), 0) << label->text().toStdString();
            }
        }
    }
}

TEST_F(InspectorTest, CommentFavouriteRatingAndCloudRemoval)
{
    Object3D* cube = add(QStringLiteral("Cube"));
    cube->setRating(3);
    cube->setIsStoredOnCloud(true);
    saveAndReload();
    auto panel = makePanel();
    select(cube);
    auto* notes = panel->fileTab()->findChild<QPlainTextEdit*>(QStringLiteral("inspector.notes"));
    notes->setFocus();
    // Typed key by key: the object follows each key, while the save is left to the deferred one.
    QTest::keyClicks(notes, QStringLiteral("Imprime"));
    EXPECT_EQ(cube->notes(), QStringLiteral("Imprime"));
    EXPECT_TRUE(awaitsDeferredSave(*cube));
    // A click is a complete edit, so this one is saved at once, and the unsaved comment goes into
    // the store with it.
    panel->fileTab()->findChild<QCheckBox*>(QStringLiteral("inspector.favorite"))->click();
    EXPECT_TRUE(cube->isFavorite());
    EXPECT_FALSE(state->snapshot().hasUnsavedChanges());
    auto* stars = panel->fileTab()->findChild<StarRatingView*>(QStringLiteral("inspector.rating"));
    ASSERT_NE(stars, nullptr);
    // The rating is already 3, and a click on the star of the present rating clears it to 0. A
    // click on another star, the fourth below, sets that rating.
    QTest::mouseClick(stars, Qt::LeftButton, {}, stars->starRect(3).center());
    EXPECT_EQ(cube->rating(), 0);
    EXPECT_EQ(stars->rating(), 0);
    QTest::mouseClick(stars, Qt::LeftButton, {}, stars->starRect(4).center());
    EXPECT_EQ(cube->rating(), 4);
    EXPECT_FALSE(state->snapshot().hasUnsavedChanges());

    panel->fileTab()->findChild<QPushButton*>(QStringLiteral("inspector.removeFromCloud"))->click();
    ASSERT_NE(panel->cloudRemovalDialog(), nullptr);
    EXPECT_EQ(panel->cloudRemovalDialog()->text(), QStringLiteral("Retirer « Cube » du dossier cloud ?"));
    // Cancelling must leave the object marked as stored in the cloud.
    panel->cloudRemovalDialog()->buttons().last()->click(); // Annuler
    EXPECT_TRUE(cube->isStoredOnCloud());
}

// The copy into the cloud folder is offered once the file is located outside it, not while the
// file cannot be reached nor while its copy runs; pressing it copies the file, the row then
// offers to take it back out, and the notice about files kept twice shows once.
TEST_F(InspectorTest, KeepingTheFileInTheCloudFolder)
{
    const QString folder = dir.filePath(QStringLiteral("Nuage"));
    QDir().mkpath(folder);
    CloudStorageService cloud(defaults);
    ASSERT_TRUE(cloud.setCloudFolder(QUrl::fromLocalFile(folder)).hasValue());
    // The state is made again to have the cloud service among its services. This has to come
    // before the panel, which keeps a reference to the state.
    state = std::make_unique<LibraryViewModel>(context(), *insights,
                                               LibraryViewModel::Services{&searchIndex, nullptr, &deviceFiles, &undoManager, &defaults, &cloud});
    const QString original = write(QStringLiteral("cube.stl"), "solid cube\nendsolid cube\n");
    Object3D* cube = add(QStringLiteral("Cube"));
    // A file that really exists, as pressing the button copies it on disk.
    cube->setFileURL(QUrl::fromLocalFile(original));
    Object3D* elsewhere = add(QStringLiteral("Socle"));
    saveAndReload();
    // The state above is a new one, with its own delays, so the reindexes are hastened again.
    hasten();
    auto panel = makePanel();
    // Looked up afresh at each use, because the row is replaced as the object's situation changes
    // and a pointer kept from before could be stale.
    const auto button = [&](const char* name) { return panel->fileTab()->findChild<QPushButton*>(QLatin1String(name)); };
    // For a look at the panel and the notice during review: OVRANE_SCREENSHOT_DIR=/some/folder.
    const auto look = [&](const QString& name) {
        if (const QString folder = qEnvironmentVariable("OVRANE_SCREENSHOT_DIR"); !folder.isEmpty()) {
            QTest::qWait(200);
            panel->screen()->grabWindow(0).save(folder + QLatin1Char('/') + name + QStringLiteral(".png"));
        }
    };
    // Says where the file was found, as the location check would, and applies it to the tab at
    // once.
    const auto located = [&](Object3D& object, std::optional<FileLocationKind> kind) {
        insight(object).setFileLocation(kind);
        panel->fileTab()->flushInsightChanges();
    };

    select(elsewhere);
    EXPECT_EQ(button("inspector.copyToCloud"), nullptr); // not located yet
    // A file already inside the cloud folder gets a note saying so instead of the button.
    located(*elsewhere, FileLocationKind::cloud);
    EXPECT_EQ(button("inspector.copyToCloud"), nullptr);
    EXPECT_NE(panel->fileTab()->findChild<QWidget*>(QStringLiteral("inspector.alreadyInCloud")), nullptr);

    select(cube);
    located(*cube, FileLocationKind::externalDrive);
    QPushButton* copy = button("inspector.copyToCloud");
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->text(), QStringLiteral("Copier dans le dossier cloud"));
    EXPECT_TRUE(copy->isVisibleTo(panel.get()));
    EXPECT_TRUE(copy->isEnabled());
    look(QStringLiteral("inspector-copy-to-cloud"));
    insight(*cube).setIsMissing(true);
    panel->fileTab()->flushInsightChanges();
    // While the file cannot be reached the button stays but is disabled; it is not taken away as
    // in the cases above.
    EXPECT_FALSE(button("inspector.copyToCloud")->isEnabled());
    insight(*cube).setIsMissing(false);
    panel->fileTab()->flushInsightChanges();

    button("inspector.copyToCloud")->click();
    // The flush shows the running copy without turning the event loop. The copy's end cannot come
    // in between, so the disabled button and its text can be checked without a race.
    panel->fileTab()->flushInsightChanges();
    ASSERT_NE(button("inspector.copyToCloud"), nullptr);
    EXPECT_FALSE(button("inspector.copyToCloud")->isEnabled());
    EXPECT_EQ(button("inspector.copyToCloud")->text(), QStringLiteral("Copie dans le dossier cloud…"));
    // The copy's end comes back through the event loop, which the test turns from here on.
    ASSERT_TRUE(QTest::qWaitFor([&] { return button("inspector.removeFromCloud") != nullptr; }, 2000));
    EXPECT_EQ(button("inspector.copyToCloud"), nullptr);
    // Both files exist now: it is a copy, and the original stays where it was. That is what the
    // notice below tells the user.
    EXPECT_TRUE(QFile::exists(folder + QStringLiteral("/cube.stl")));
    EXPECT_TRUE(QFile::exists(original));
    EXPECT_TRUE(cube->isStoredOnCloud());
    ASSERT_NE(panel->duplicateStorageNotice(), nullptr);
    EXPECT_EQ(panel->duplicateStorageNotice()->text(), QStringLiteral("Fichier conservé en double"));
    EXPECT_TRUE(panel->duplicateStorageNotice()->informativeText().contains(QStringLiteral("«\u00a0Cube\u00a0»")));
    look(QStringLiteral("inspector-duplicate-storage-notice"));
    panel->duplicateStorageNotice()->defaultButton()->click();
    // The notice is let go in a later turn of the event loop, hence the wait.
    EXPECT_TRUE(QTest::qWaitFor([&] { return panel->duplicateStorageNotice() == nullptr; }, 2000));
    EXPECT_FALSE(state->status().lastError());

    // Taken out again, once confirmed: the copy goes, the object is its original file's again.
    button("inspector.removeFromCloud")->click();
    ASSERT_NE(panel->cloudRemovalDialog(), nullptr);
    // Here the default button confirms the removal, where the last button of this dialog cancels
    // it. The checks follow without a wait, so the removal is done by the time the click returns.
    panel->cloudRemovalDialog()->defaultButton()->click();
    EXPECT_FALSE(cube->isStoredOnCloud());
    EXPECT_EQ(cube->fileURL(), QUrl::fromLocalFile(original));
    EXPECT_FALSE(QFile::exists(folder + QStringLiteral("/cube.stl")));
    EXPECT_FALSE(state->status().lastError());
}

// The actions' library menus: every library to add to, the ones holding the object to take it
// out of; each choice is saved at once.
TEST_F(InspectorTest, LibraryMenusAddAndRemoveTheObject)
{
    Object3D* cube = add(QStringLiteral("Cube"));
    Library* atelier = addLibrary(QStringLiteral("Atelier"), {});
    Library* boite = addLibrary(QStringLiteral("Boîte"), {cube});
    saveAndReload();
    auto panel = makePanel();
    select(cube);
    panel->fileTab()->finishBuilding();
    // Null when the button is not there. The menu is asked for again after each choice, as the
    // object's libraries may have changed it.
    const auto menu = [&](const char* name) {
        auto* button = panel->fileTab()->findChild<QToolButton*>(QLatin1String(name));
        return button ? button->menu() : nullptr;
    };
    const auto titles = [](QMenu* menu) {
        QStringList names;
        for (QAction* action : menu->actions())
            names.append(action->text());
        return names;
    };
    ASSERT_TRUE(menu("inspector.addToLibrary") && menu("inspector.removeFromLibrary"));
    // « Boîte » is offered for adding even though it holds the cube already; the menu for removal
    // lists just the libraries that hold it.
    EXPECT_EQ(titles(menu("inspector.addToLibrary")), (QStringList{"Atelier", "Boîte"}));
    EXPECT_EQ(titles(menu("inspector.removeFromLibrary")), QStringList{"Boîte"});

    // The first entry is « Atelier », which did not hold the cube yet.
    menu("inspector.addToLibrary")->actions().first()->trigger();
    EXPECT_EQ(names(atelier->objects()), QStringList{"Cube"});
    menu("inspector.removeFromLibrary")->actions().first()->trigger();
    EXPECT_TRUE(boite->objects().isEmpty());
    EXPECT_FALSE(state->snapshot().hasUnsavedChanges());
}

// Whatever window or command changes the object, the tab's editors show it.
TEST_F(InspectorTest, EditorsFollowChangesMadeElsewhere)
{
    Object3D* cube = add(QStringLiteral("Cube"));
    cube->setRating(1);
    cube->setTags({QStringLiteral("PLA")});
    saveAndReload();
    auto panel = makePanel();
    select(cube);
    panel->fileTab()->finishBuilding();
    const auto editor = [&](const char* name) { return panel->fileTab()->findChild<QWidget*>(QLatin1String(name)); };

    // Set on the object itself, past the panel's editors, as another window would do it.
    cube->setIsFavorite(true);
    cube->setRating(4);
    cube->setTags({QStringLiteral("PLA"), QStringLiteral("PETG")});
    cube->setNotes(QStringLiteral("Vu ailleurs"));
    // The save is what tells the panel. The editors are checked right after it, with no turn of
    // the event loop between.
    state->snapshot().save(true);
    EXPECT_TRUE(qobject_cast<QCheckBox*>(editor("inspector.favorite"))->isChecked());
    ASSERT_TRUE(qobject_cast<StarRatingView*>(editor("inspector.rating")));
    EXPECT_EQ(qobject_cast<StarRatingView*>(editor("inspector.rating"))->rating(), 4);
    ASSERT_TRUE(qobject_cast<TagsFieldView*>(editor("inspector.tags")));
    EXPECT_EQ(qobject_cast<TagsFieldView*>(editor("inspector.tags"))->tags(), (QStringList{"PLA", "PETG"}));
    EXPECT_EQ(qobject_cast<QPlainTextEdit*>(editor("inspector.notes"))->toPlainText(), QStringLiteral("Vu ailleurs"));
    // A change made through the editor itself keeps the editor the user is in.
    auto* tags = qobject_cast<TagsFieldView*>(editor("inspector.tags"));
    QSignalSpy tagList(&state->snapshot(), &CatalogSnapshot::tagDefinitionsChanged);
    // Emitting the signal stands for an edit made in the field: the tags given replace the whole
    // list, so PLA goes and PETG stays.
    emit tags->tagsEdited({QStringLiteral("PETG")});
    EXPECT_EQ(cube->tags(), QStringList{"PETG"});
    // The same widget as before the edit. A new one would take the focus and the cursor from the
    // person typing.
    EXPECT_EQ(editor("inspector.tags"), tags);
    // A tag new to the catalogue joins the state's list at once (the sidebar shows that list).
    EXPECT_GE(tagList.count(), 1);
    QStringList known;
    for (Tag* tag : state->snapshot().tagDefinitions())
        known << tag->name();
    EXPECT_TRUE(known.contains(QStringLiteral("PETG"))) << known.join(',').toStdString();
}

TEST_F(InspectorTest, PrintDeletionAsksFirstAndCancelKeepsTheRecord)
{
    const QDateTime date(QDate(2026, 3, 14), QTime(9, 30));
    QLocale::setDefault(QLocale(QLocale::French, QLocale::France));
    EXPECT_EQ(MetadataPanelView::printDeletionMessage(QString(), date),
              QStringLiteral("L'impression sur  du 14 mars 2026 sera retirée de l'historique."));
    QLocale::setDefault(QLocale::c());
    Object3D* cube = add(QStringLiteral("Cube"));
    auto* record = new PrintRecord(QStringLiteral("Prusa"), 4, QStringLiteral("PLA"), date, 12.5, 90);
    context().insert(record);
    cube->setPrintRecords({record});
    saveAndReload();
    auto panel = makePanel();
    select(cube);
    // The dialog opens without blocking, so the test goes on and can press its buttons.
    panel->confirmPrintDeletion(*record);
    ASSERT_NE(panel->printDeletionDialog(), nullptr);
    EXPECT_TRUE(panel->printDeletionDialog()->informativeText().startsWith(QStringLiteral("L'impression sur Prusa du ")));
    panel->printDeletionDialog()->buttons().last()->click(); // Annuler
    // Gives the dialog's closing its turn, so that anything it set off would have happened before
    // the record is checked.
    QApplication::processEvents();
    EXPECT_FALSE(record->isDeleted());
    EXPECT_EQ(cube->printRecords().size(), 1);
    panel->confirmPrintDeletion(*record);
    ASSERT_NE(panel->printDeletionDialog(), nullptr);
    panel->printDeletionDialog()->defaultButton()->click();
    // Deleted by the state's edit: saved, and undone by "Annuler Supprimer l'impression".
    EXPECT_TRUE(cube->printRecords().isEmpty());
    EXPECT_FALSE(state->snapshot().hasUnsavedChanges());
    ASSERT_TRUE(undoManager.canUndo());
    EXPECT_EQ(undoManager.undoActionName(), QStringLiteral("Supprimer l'impression"));
    undoManager.undo();
    // The record is read again from the object after the undo, rather than through `record`, which
    // was deleted in between.
    ASSERT_EQ(cube->printRecords().size(), 1);
    EXPECT_EQ(cube->printRecords().first()->printerName(), QStringLiteral("Prusa"));
}

TEST_F(InspectorTest, SourceTabEditsKeyByKeyAndElidesThePathInTheMiddle)
{
    Object3D* local = add(QStringLiteral("Sans chemin"));
    Object3D* far = add(QStringLiteral("Loin"));
    // The long folder in the middle is what has to give way in a tab 420 pixels wide; the start of
    // the path and the file name are what a reader needs.
    const QString path = QStringLiteral("/home/maker/") + QString(30, QLatin1Char('d')) + QStringLiteral("/modeles/support-final.stl");
    far->setFileURL(QUrl::fromLocalFile(path));
    saveAndReload();
    // This object has no path to show, so its tab makes no label for one.
    SourceTab none(*local, *state);
    EXPECT_EQ(none.pathLabel(), nullptr);
    SourceTab tab(*far, *state);
    tab.resize(420, 300);
    tab.show();
    QApplication::processEvents();
    const QString shown = tab.pathLabel()->text();
    EXPECT_TRUE(shown.startsWith(QStringLiteral("/home"))) << shown.toStdString();
    EXPECT_TRUE(shown.endsWith(QStringLiteral("/support-final.stl"))) << shown.toStdString();
    // Whole folders give way: none is cut in the middle of its name.
    EXPECT_TRUE(shown.contains(QStringLiteral("/\u2026/"))) << shown.toStdString();
    for (const QString& part : shown.split(QLatin1Char('/')))
        EXPECT_TRUE(part.isEmpty() || part == QStringLiteral("\u2026") || path.split(QLatin1Char('/')).contains(part)) << part.toStdString();
    const QFontMetrics metrics(tab.pathLabel()->font());
    // A width that is exactly enough leaves the path whole: the bound is inclusive.
    EXPECT_EQ(SourceTab::elidedPath(path, metrics, metrics.horizontalAdvance(path)), path);
    // With just the width of the shortened form, one folder is replaced, the long one. With less
    // still, in the next check, the ellipsis stands for all the folders and the file name remains.
    EXPECT_EQ(SourceTab::elidedPath(path, metrics, metrics.horizontalAdvance(QStringLiteral("/home/maker/\u2026/modeles/support-final.stl"))),
              QStringLiteral("/home/maker/\u2026/modeles/support-final.stl"));
    EXPECT_EQ(SourceTab::elidedPath(path, metrics, metrics.horizontalAdvance(QStringLiteral("/\u2026/support-final.stl"))),
              QStringLiteral("/\u2026/support-final.stl"));
    // The examples' folder reads as their library's name, not the folder's English name.
    Object3D* example = add(QStringLiteral("Bateau_test"));
    example->setSearchIdentifier(QStringLiteral("ovrane.example.Bateau_test.stl"));
    example->setSourceFolderName(QStringLiteral("Examples"));
    SourceTab exampleTab(*example, *state);
    QStringList texts;
    for (const QLabel* label : exampleTab.findChildren<QLabel*>())
        texts.append(label->text());
    EXPECT_TRUE(texts.contains(QStringLiteral("Exemples")));
    EXPECT_FALSE(texts.contains(QStringLiteral("Examples")));
    // Each key is stored in the object as it is typed, without a Return or a loss of focus, and
    // the save is the deferred one.
    QTest::keyClicks(tab.sourceField(), QStringLiteral("abc"));
    EXPECT_EQ(far->source(), QStringLiteral("abc"));
    EXPECT_TRUE(awaitsDeferredSave(*far));
    // Clearing the licence stores an empty one; the placeholder is not stored.
    QTest::keyClicks(tab.licenseField(), QStringLiteral("x"));
    // The field goes from one character back to none, so the empty text is a real edit. The
    // placeholder shown then belongs to the widget and must not reach the object.
    QTest::keyClick(tab.licenseField(), Qt::Key_Backspace);
    EXPECT_EQ(far->license(), QString());
    EXPECT_EQ(tab.licenseField()->placeholderText(), QStringLiteral("CC BY 4.0"));
}

TEST_F(InspectorTest, DetailsViewForEachFormatReadsRealFiles)
{
    // With this on, the details shown come from the files written below.
    analyzers.passThrough = true;
    const QString gltf = write(QStringLiteral("lampe.gltf"),
                               R"({"asset":{"version":"2.0","generator":"Essai"},"meshes":[{"primitives":[]}]})");
    const QString ply = write(QStringLiteral("nuage.ply"), "ply\nformat ascii 1.0\nelement vertex 1\nproperty float x\nend_header\n0\n");
    const QString obj = write(QStringLiteral("tri.obj"), "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n");
    const QString dae = write(QStringLiteral("scene.dae"),
                              R"(<?xml version="1.0"?><COLLADA xmlns="http://www.collada.org/2005/11/COLLADASchema" version="1.4.1"><asset><unit meter="0.001"/><up_axis>Z_UP</up_axis></asset></COLLADA>)");
    // The extension promises an archive and the content is not one, so this case ends on the
    // unavailable message and not on content.
    const QString usdz = write(QStringLiteral("faux.usdz"), "not a zip");
    const QString stl = write(QStringLiteral("cube.stl"), PreviewFixtures::cubeSTL());
    const QString package = write(QStringLiteral("plateau.3mf"), threeMFPackage());
    struct Case {
        QString path;
        QString extension;
        InsightDetailsView::Shown shown;
    };
    const std::vector<Case> cases{{gltf, "gltf", InsightDetailsView::Shown::content},
                                  {ply, "ply", InsightDetailsView::Shown::content},
                                  {obj, "obj", InsightDetailsView::Shown::content},
                                  {dae, "dae", InsightDetailsView::Shown::content},
                                  {usdz, "usdz", InsightDetailsView::Shown::unavailable},
                                  {stl, "stl", InsightDetailsView::Shown::content},
                                  {package, "3mf", InsightDetailsView::Shown::content}};
    for (const Case& c : cases) {
        // The name given to the object is the file's own, and the bookmark is what leads the view
        // to the file.
        Object3D* object = addWithBookmark(QFileInfo(c.path).fileName(), c.extension, c.path);
        std::unique_ptr<InsightDetailsView> view;
        if (c.extension == QLatin1String("stl"))
            view = std::make_unique<STLDetailsView>(*object, service);
        else if (c.extension == QLatin1String("3mf"))
            view = std::make_unique<ThreeMFDetailsView>(*object, service);
        else
            view = std::make_unique<FormatDetailsView>(*object, service);
        // Whatever the format, the view starts with its progress: nothing is read while it is
        // being built.
        EXPECT_EQ(view->shown(), InsightDetailsView::Shown::progress) << c.extension.toStdString();
        // The fixture's clock moves only when told to, and the reading waits for it. The real wait
        // that follows is for the reading itself.
        clock.advance(250ms);
        EXPECT_TRUE(waitUntil([&] { return view->shown() != InsightDetailsView::Shown::progress; }, 5000));
        EXPECT_EQ(view->shown(), c.shown) << c.extension.toStdString();
        if (c.extension == QLatin1String("stl")) {
            const QStringList texts = [&] {
                QStringList all;
                for (QLabel* label : view->findChildren<QLabel*>())
                    all.append(label->text());
                return all;
            }();
            EXPECT_TRUE(texts.contains(QStringLiteral("Binaire")));
            EXPECT_TRUE(texts.contains(QStringLiteral("Sommets distincts")));
        } else if (c.shown == InsightDetailsView::Shown::unavailable) {
            EXPECT_EQ(view->unavailableView()->title(), QStringLiteral("Informations indisponibles"));
        } else if (c.extension != QLatin1String("3mf")) {
            // The 3MF view is left out, as it is a view of its own and not the one built from
            // these shared sections.
            EXPECT_NE(view->findChild<FormatDetailsSections*>(), nullptr);
        }
    }
}

TEST_F(InspectorTest, ThreeMFKeysFilterByLabelOrValueIgnoringCase)
{
    Object3D* package = addWithBookmark(QStringLiteral("Plateau"), QStringLiteral("3mf"));
    std::vector<ThreeMFDetailEntry> settings;
    // 1234 keys here and one more after the loop make the 1235 of the button's title.
    for (int i = 0; i < 1234; ++i)
        settings.push_back({QStringLiteral("k%1").arg(i), QStringLiteral("clé %1").arg(i), QStringLiteral("valeur")});
    settings.push_back({QStringLiteral("x"), QStringLiteral("Remplissage"), QStringLiteral("Gyroïde")});
    ThreeMFDetails details(QStringLiteral("millimeter"), 1234, 1, {}, {}, {{"3D/3dmodel.model", "3D/3dmodel.model", 1'048'576}});
    details.otherSettings = settings;
    // The details are in the insight before the view is built, so it shows its content right away,
    // with no clock to move.
    insight(*package).setThreeMFDetails(details);
    QLocale::setDefault(QLocale(QLocale::French, QLocale::France));
    ThreeMFDetailsView view(*package, service);
    view.show();
    QApplication::processEvents();
    EXPECT_EQ(view.shown(), InsightDetailsView::Shown::content);
    EXPECT_EQ(view.findChild<QToolButton*>(QStringLiteral("threeMF.allKeys"))->text(),
              QStringLiteral("Toutes les clés (1235)"));
    QStringList texts;
    for (QLabel* label : view.findChildren<QLabel*>())
        texts.append(label->text());
    EXPECT_TRUE(texts.contains(QLocale().toString(1234)));
    // A filter of spaces alone is no filter: all the keys stay.
    EXPECT_EQ(ThreeMFDetailsView::filtered(settings, QStringLiteral("   ")).size(), settings.size());
    // Spaces around the text are ignored, and so is the case of accented letters: Ï finds the ï of
    // the value « Gyroïde ». The next check finds the same entry by its label instead.
    EXPECT_EQ(ThreeMFDetailsView::filtered(settings, QStringLiteral("  gyroÏDE ")).size(), 1u);
    EXPECT_EQ(ThreeMFDetailsView::filtered(settings, QStringLiteral("REMPLI")).size(), 1u);
    QTest::keyClicks(view.keyFilterField(), QStringLiteral(" zzz "));
    const auto* none = view.findChild<QLabel*>(QStringLiteral("threeMF.noMatch"));
    ASSERT_NE(none, nullptr);
    // The message repeats the text as typed, its spaces included, although the search itself
    // ignores them.
    EXPECT_EQ(none->text(), QStringLiteral("Aucune clé ne correspond à «  zzz  »."));
    // For looking at the view by eye: when the variable is set, the list of keys is opened and a
    // picture saved to the path it gives.
    if (qEnvironmentVariableIsSet("OVRANE_GRAB")) {
        view.findChild<QToolButton*>(QStringLiteral("threeMF.allKeys"))->click();
        view.resize(320, 600);
        QApplication::processEvents();
        view.grab().save(qEnvironmentVariable("OVRANE_GRAB"));
    }
    QLocale::setDefault(QLocale::c());
}

} // namespace

TEST_F(InspectorTest, WarmUpRunsWhileIdleOnceShownAndLeavesNothingBehind)
{
    auto panel = std::make_unique<MetadataPanelView>(*state, service);
    auto* warmUp = panel->findChild<PanelWarmUp*>();
    ASSERT_NE(warmUp, nullptr);
    QCoreApplication::processEvents();
    EXPECT_FALSE(warmUp->isDone()); // not before the panel is on screen
    // Counted before the panel is shown, thus before the warm-up has run. The same count
    // afterwards means that whatever widgets it made are gone again.
    const int children = panel->findChildren<QWidget*>().size();
    panel->show();
    // It runs when the event loop has nothing else to do, so it is waited for rather than called.
    EXPECT_TRUE(QTest::qWaitFor([&] { return warmUp->isDone(); }, 2000));
    EXPECT_EQ(panel->findChildren<QWidget*>().size(), children);
    EXPECT_EQ(panel->findChildren<DetailsSection*>().size(), 0);
}

namespace {

// WCAG's relative luminance and contrast ratio of two opaque colours.
double luminance(QRgb colour)
{
    // Turns an sRGB channel of 0 to 255 into linear light: a straight line near black and a power
    // curve above it. A middle grey of 128 gives about 0.22, not 0.5.
    const auto channel = [](int value) {
        const double c = value / 255.0;
        return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    // The eye is most sensitive to green and least to blue. The three weights add up to 1, so
    // white gives 1 and black 0.
    return 0.2126 * channel(qRed(colour)) + 0.7152 * channel(qGreen(colour)) + 0.0722 * channel(qBlue(colour));
}

double contrast(QRgb a, QRgb b)
{
    const double la = luminance(a);
    const double lb = luminance(b);
    // The lighter colour goes on top, so the order of the arguments does not matter. Equal colours
    // give 1; black and white give 1.05 / 0.05, which is 21.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The contrast of a label's text as drawn in `picture`: its background is the colour most of
// its pixels have, its text the drawn pixel farthest from it (a glyph's stem).
double drawnContrast(const QImage& picture, const QRect& area)
{
    QHash<QRgb, int> counts;
    // QRect's `bottom()` and `right()` are the last row and column inside it, hence the inclusive
    // bounds. An empty area counts nothing and ends with a contrast of 1, which fails the caller's
    // check.
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            ++counts[picture.pixel(x, y)];
    QRgb background = 0;
    int most = -1;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        if (it.value() > most)
            most = it.value(), background = it.key();
    // The edges of a glyph are blended with the background and contrast less than its full
    // strokes, so the greatest contrast found is that of the text's own colour.
    double best = 1;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        best = std::max(best, contrast(it.key(), background));
    return best;
}

} // namespace

// Every text of the inspector's tabs stands out from its background in both appearances, also
// in a panel that was on screen when the appearance changed: the names, the values and the
// secondary texts reach a contrast of 4.5:1 in the pixels drawn.
TEST_F(InspectorTest, TextsKeepTheirContrastInBothAppearances)
{
    Object3D* cube = add(QStringLiteral("Cube"), QStringLiteral("stl"), 1'500'000);
    // This date and the source below give the tabs more texts to measure.
    cube->setFileModificationDate(QDateTime(QDate(2026, 3, 14), QTime(9, 30)));
    cube->setSource(QStringLiteral("https://example.org/cube"));
    saveAndReload();
    insight(*cube).setMeshAnalysis(inspection(true));
    AppearanceController appearance(defaults);
    struct Case {
        const char* name;
        AppAppearance builtIn;
        AppAppearance shownIn;
    };
    // Two cases stay in one appearance and two change it after the tab is built. The second kind
    // catches colours fixed at construction and not renewed.
    for (const Case& c : {Case{"light", AppAppearance::light, AppAppearance::light},
                          Case{"dark", AppAppearance::dark, AppAppearance::dark},
                          Case{"light, then dark", AppAppearance::light, AppAppearance::dark},
                          Case{"dark, then light", AppAppearance::dark, AppAppearance::light}}) {
        appearance.apply(c.builtIn);
        auto panel = makePanel();
        select(cube);
        for (MetadataPanelView::Tab tab : {MetadataPanelView::Tab::file, MetadataPanelView::Tab::source,
                                           MetadataPanelView::Tab::print}) {
            // Set back for each tab, as the round before ended in the other appearance: without
            // this, the second and third tabs would be built in the appearance they are to change
            // to.
            appearance.apply(c.builtIn);
            panel->setSelectedTab(tab);
            // Brings the analysis rows into the tab before the appearance changes, so that they
            // too go through the change.
            if (FileTab* file = qobject_cast<FileTab*>(panel->tabContent()))
                file->flushInsightChanges();
            appearance.apply(c.shownIn);
            QWidget* content = panel->tabContent();
            QApplication::processEvents();
            // A format without transparency, so that the pixels compared are opaque colours, as
            // the contrast formula needs.
            const QImage picture = content->grab().toImage().convertToFormat(QImage::Format_RGB32);
            int measured = 0;
            for (QLabel* label : content->findChildren<QLabel*>()) {
                if (!label->isVisibleTo(content) || label->text().trimmed().isEmpty() || label->width() < 4)
                    continue;
                // A label may reach past the content's edge; the part outside the picture has no
                // pixels to read.
                const QRect area = QRect(label->mapTo(content, QPoint()), label->size()) & picture.rect();
                EXPECT_GE(drawnContrast(picture, area), 4.5)
                    << c.name << ", tab " << int(tab) << ": «" << label->text().toStdString() << "»";
                ++measured;
            }
            // Guards against passing with nothing measured, should the filter above skip the
            // labels.
            EXPECT_GT(measured, 3) << c.name;
            if (const QString folder = qEnvironmentVariable("OVRANE_GRAB_DIR"); !folder.isEmpty())
                picture.save(folder + QStringLiteral("/inspector-contrast-%1-%2.png").arg(QLatin1String(c.name)).arg(int(tab)));
        }
    }
}

// At the column's ideal width, no title of the file tab's actions is cut: a title longer than
// the column ("Afficher dans le gestionnaire de fichiers") goes on two lines.
TEST_F(InspectorTest, ActionTitlesAreNeverCutAtTheColumnsWidth)
{
    Object3D* cube = add(QStringLiteral("Cube"), QStringLiteral("stl"));
    saveAndReload();
    auto panel = makePanel();
    // The ideal width is the one that matters here; the height is ample, so no title lacks room
    // for that reason.
    panel->resize(MetadataPanelView::idealWidth, 900);
    select(cube);
    panel->fileTab()->finishBuilding();
    QApplication::processEvents();
    auto* actions = panel->fileTab()->findChild<QWidget*>(QStringLiteral("inspector.actions"));
    ASSERT_NE(actions, nullptr);
    int checked = 0;
    for (QPushButton* button : actions->findChildren<QPushButton*>()) {
        if (!button->isVisibleTo(panel.get()))
            continue;
        ++checked;
        // Two kinds of button. One that can wrap needs its minimum width and the height its text
        // takes at the width it got. One that cannot wrap needs the full width of its size hint.
        const bool fits = button->hasHeightForWidth()
                              ? button->width() >= button->minimumSizeHint().width()
                                    && button->height() >= button->heightForWidth(button->width())
                              : button->width() >= button->sizeHint().width();
        EXPECT_TRUE(fits) << button->text().toStdString() << ": " << button->width() << "×" << button->height();
    }
    // The loop skips hidden buttons, so this makes sure that some were really checked.
    EXPECT_GE(checked, 2);
    auto* reveal = actions->findChild<QPushButton*>(QStringLiteral("inspector.reveal"));
    EXPECT_EQ(reveal->text(), QStringLiteral("Afficher dans le gestionnaire de fichiers"));
    // More than twice the font's height, which leaves room for two lines of text.
    EXPECT_GT(reveal->height(), reveal->fontMetrics().height() * 2) << "on two lines";
}
