// The window's sheets: the new-library form's blank rule and keys, the library assignment
// after a folder import, the export of libraries and the removal confirmation.

#include "../Intake/IntakeFixture.h"

#include "Shared/ProtectionFailure.h"
#include "Sheets/ContentSheets.h"
#include "Sheets/ExportLibrariesSheet.h"
#include "Sheets/LibraryAssignmentSheet.h"
#include "Sheets/NewLibraryForm.h"
#include "Sheets/RemovalConfirmation.h"
#include "TestSupport.h"

#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>

namespace {

// Adds the sheets to the window fixture, with recording operations and a backup copier whose
// outcome a test can set. Tests act on the sheets and then read either the catalogue or the
// recorded calls.
struct SheetsTest : WindowFixture {
    std::unique_ptr<ContentSheets> sheets;

    void SetUp() override
    {
        // The base comes first because the sheets are built from the window, state and copier it
        // provides.
        WindowFixture::SetUp();
        window.show();
        // If this assertion fails, SetUp returns with sheets still null and the test body is
        // skipped; TearDown still runs, and resetting a null pointer does nothing.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window, TestSupport::eventWaitMilliseconds));
        sheets = std::make_unique<ContentSheets>(&window, state(), operations, backups.copier());
    }
    void TearDown() override
    {
        // The sheets go before the base is torn down, since they were given its window, state and
        // operations.
        sheets.reset();
        WindowFixture::TearDown();
    }
    // Collects the text of labels at any depth below the widget, so a test can look for a sentence
    // without knowing the layout.
    static QStringList labels(QWidget* widget)
    {
        QStringList texts;
        for (auto* label : widget->findChildren<QLabel*>())
            if (!label->text().isEmpty())
                texts << label->text();
        return texts;
    }
    QStringList libraryNames() const
    {
        // Read from a fresh snapshot at each call, in the catalogue's order, with duplicate names
        // kept.
        QStringList names;
        for (Library* l : catalog.state->snapshot().libraries())
            names << l->name();
        return names;
    }
};

TEST_F(SheetsTest, NewLibraryFormKeepsCreateDisabledWhileTheNameIsBlank)
{
    QStringList created;
    QDialog* sheet = NewLibrarySheet::present(&window, 0, [&](const QString& name) { created << name; });
    ASSERT_TRUE(QTest::qWaitForWindowExposed(sheet, TestSupport::eventWaitMilliseconds));
    auto* form = sheet->findChild<NewLibraryForm*>();
    // The focus may arrive after the window is exposed, hence the wait instead of a direct check.
    ASSERT_TRUE(QTest::qWaitFor([&] { return form->nameField()->hasFocus(); }, 5000));
    EXPECT_TRUE(labels(sheet).contains(NewLibraryForm::message(0)));

    for (const QString& blank : {QString(), QStringLiteral("   "), QStringLiteral("\t"), QStringLiteral("\n \t")}) {
        form->nameField()->setText(blank);
        EXPECT_FALSE(form->createButton()->isEnabled());
        // Return is tried as well as the button, because the key could otherwise create a library
        // while the button is disabled.
        QTest::keyClick(form->nameField(), Qt::Key_Return);
        EXPECT_TRUE(sheet->isVisible());
    }
    EXPECT_TRUE(created.isEmpty());

    // Spaces around go, spaces inside stay; Return creates once and the sheet closes.
    QPointer<QDialog> guarded(sheet);
    form->nameField()->setText(QStringLiteral("  Mes  jouets "));
    // The outer spaces are trimmed while the two inner ones survive: "  Mes  jouets " becomes "Mes
    // jouets".
    QTest::keyClick(form->nameField(), Qt::Key_Return);
    EXPECT_EQ(created, QStringList{QStringLiteral("Mes  jouets")});
    // Deferred deletions need an explicit push here, as no event loop is running. The guarded
    // pointer turns null if the sheet was deleted, so the next check accepts either a deleted or a
    // hidden sheet without touching freed memory.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(guarded.isNull() || !guarded->isVisible());
}

TEST_F(SheetsTest, NewLibraryFormEscapeCancelsAndTheMessageCountsObjects)
{
    bool created = false;
    QDialog* sheet = NewLibrarySheet::present(&window, 3, [&](const QString&) { created = true; });
    ASSERT_TRUE(QTest::qWaitForWindowExposed(sheet, TestSupport::eventWaitMilliseconds));
    auto* form = sheet->findChild<NewLibraryForm*>();
    // A count of 3 adds the opening sentence about the chosen objects; the form gets the number
    // only, not the objects.
    EXPECT_TRUE(labels(sheet).contains(QStringLiteral(
        "Les 3 objets choisis y seront ajoutés. Une bibliothèque regroupe des objets du catalogue, quel que soit leur "
        "dossier source.")));
    EXPECT_EQ(form->createButton()->objectName(), QStringLiteral("library.new.create"));
    EXPECT_EQ(form->cancelButton()->objectName(), QStringLiteral("library.new.cancel"));
    // The sheet is as tall as its content at its width: the wrapped message gets its lines,
    // and the form ends inside the margins.
    for (QLabel* label : form->findChildren<QLabel*>())
        if (label->wordWrap()) {
            // A wrapped label's height depends on its width, so comparing with heightForWidth at
            // the actual width reveals a cut line.
            EXPECT_GE(label->height(), label->heightForWidth(label->width())) << label->text().toStdString();
        }
    // 24 is the margin in pixels: the form starts 24 from the left and has to end at least that
    // far above the bottom edge.
    EXPECT_LE(form->geometry().bottom(), sheet->height() - 24);
    EXPECT_EQ(form->geometry().left(), 24);
    // With a valid name in the field, creation would be possible, so the unchanged flag shows that
    // Escape cancelled it.
    form->nameField()->setText(QStringLiteral("Nom"));
    QTest::keyClick(form->nameField(), Qt::Key_Escape);
    EXPECT_FALSE(sheet->isVisible());
    EXPECT_FALSE(created);
}

TEST_F(SheetsTest, ContentSheetsCreateALibraryWithTheGivenObjects)
{
    Object3D* a = catalog.add(QStringLiteral("A"));
    // Objects are saved before a sheet uses them, and the test goes on using the same pointer
    // after the reload.
    catalog.saveAndReload();
    QDialog* sheet = sheets->requestNewLibrary({a});
    auto* form = sheet->findChild<NewLibraryForm*>();
    form->nameField()->setText(QStringLiteral("Jouets"));
    QTest::mouseClick(form->createButton(), Qt::LeftButton);
    ASSERT_EQ(libraryNames(), QStringList{QStringLiteral("Jouets")});
    // Compares pointers, so the library must hold this very object and nothing else.
    EXPECT_EQ(catalog.state->snapshot().libraries().first()->objects(), QList<Object3D*>{a});
}

TEST_F(SheetsTest, AssignmentWithoutLibrariesStillCreatesOneHoldingTheImport)
{
    Object3D* a = catalog.add(QStringLiteral("A"));
    Object3D* b = catalog.add(QStringLiteral("B"));
    catalog.saveAndReload();
    auto* sheet = qobject_cast<LibraryAssignmentSheet*>(sheets->presentAssignLibrary({a, b}));
    // The cast gives null for a missing sheet or one of another type; stopping here protects the
    // dereferences that follow.
    ASSERT_NE(sheet, nullptr);
    EXPECT_TRUE(labels(sheet).contains(QStringLiteral("Aucune bibliothèque existante.")));
    EXPECT_TRUE(labels(sheet).contains(QStringLiteral("2 objets importés. Voulez-vous les ajouter à une bibliothèque ?")));

    // The form replaces the choice; cancelling it goes back without closing.
    QTest::mouseClick(sheet->findChild<QPushButton*>(QStringLiteral("assign.new")), Qt::LeftButton);
    ASSERT_TRUE(sheet->isCreatingNewLibrary());
    // Escape has two levels: inside the form it only returns to the choice, while on the choice
    // itself it closes the sheet.
    QTest::keyClick(sheet->form()->nameField(), Qt::Key_Escape);
    EXPECT_FALSE(sheet->isCreatingNewLibrary());
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_TRUE(libraryNames().isEmpty());

    // Opening the form a second time checks that the cancelled attempt left it usable.
    QTest::mouseClick(sheet->findChild<QPushButton*>(QStringLiteral("assign.new")), Qt::LeftButton);
    sheet->form()->nameField()->setText(QStringLiteral("Import"));
    QTest::mouseClick(sheet->form()->createButton(), Qt::LeftButton);
    EXPECT_FALSE(sheet->isVisible());
    ASSERT_EQ(libraryNames(), QStringList{QStringLiteral("Import")});
    // Both imported objects must land in the library created from the form, not just the first.
    EXPECT_EQ(catalog.state->snapshot().libraries().first()->objects().size(), 2);
}

TEST_F(SheetsTest, AssignmentRowsAddAndEscapeAssignsNothing)
{
    Object3D* a = catalog.add(QStringLiteral("A"));
    catalog.addLibrary(QStringLiteral("Jouets"), {});
    catalog.addLibrary(QStringLiteral("Jouets"), {});
    catalog.saveAndReload();

    // Kept as a plain dialog: the rows are found by object name, so the concrete type is not
    // needed.
    auto* sheet = sheets->presentAssignLibrary({a});
    // Two libraries of one name: two rows, one identifier.
    const auto rows = sheet->findChildren<QPushButton*>(QStringLiteral("assign.library.Jouets"));
    ASSERT_EQ(rows.size(), 2);
    QTest::keyClick(sheet, Qt::Key_Escape);
    EXPECT_FALSE(sheet->isVisible());
    // Checks the recorded calls as well as the closed sheet, so a row assigned by accident would
    // show.
    EXPECT_TRUE(operations.calls.isEmpty());

    auto* again = sheets->presentAssignLibrary({a});
    // The second of the two like-named rows is clicked. An assignment that looked the library up
    // by name could fill the first one, which the checks below would catch.
    QTest::mouseClick(again->findChildren<QPushButton*>(QStringLiteral("assign.library.Jouets")).at(1), Qt::LeftButton);
    EXPECT_FALSE(again->isVisible());
    EXPECT_EQ(catalog.state->snapshot().libraries().at(1)->objects(), QList<Object3D*>{a});
    EXPECT_TRUE(catalog.state->snapshot().libraries().at(0)->objects().isEmpty());
    // Without objects there is nothing to assign, so no sheet is made and callers have to accept
    // null.
    EXPECT_EQ(sheets->presentAssignLibrary({}), nullptr);
}

TEST_F(SheetsTest, ExportNeedsASelectionAndProposesANameForIt)
{
    // One library has an object and the other is empty; both can be exported.
    catalog.addLibrary(QStringLiteral("Alpha"), {catalog.add(QStringLiteral("A"))});
    catalog.addLibrary(QStringLiteral("Bêta"), {});
    catalog.saveAndReload();
    auto* sheet = qobject_cast<ExportLibrariesSheet*>(sheets->presentExportLibraries());
    ASSERT_TRUE(QTest::qWaitForWindowExposed(sheet, TestSupport::eventWaitMilliseconds));
    EXPECT_FALSE(sheet->exportButton()->isEnabled());
    // Return on the list with nothing selected must not open the file panel, just as the button is
    // disabled.
    QTest::keyClick(sheet->list(), Qt::Key_Return);
    EXPECT_EQ(sheet->findChild<QFileDialog*>(), nullptr);

    sheet->list()->item(0)->setSelected(true);
    // The panel is returned to the caller instead of being run modally, which lets the test
    // inspect it and go on.
    QFileDialog* panel = sheet->chooseDestination();
    ASSERT_NE(panel, nullptr);
    // Only the part after the last slash is compared, since the folder depends on the machine. One
    // chosen library proposes its own name.
    EXPECT_EQ(panel->selectedFiles().value(0).section(QLatin1Char('/'), -1), QStringLiteral("Alpha"));
    EXPECT_EQ(panel->labelText(QFileDialog::Accept), QStringLiteral("Exporter"));
    // The first panel is closed before another is requested for the new selection.
    panel->close();

    // Clicked in reverse, chosen in the catalogue's order.
    sheet->list()->clearSelection();
    sheet->list()->item(1)->setSelected(true);
    sheet->list()->item(0)->setSelected(true);
    // Items 1 then 0 were selected, yet the result equals the snapshot's list, order included.
    EXPECT_EQ(sheet->chosenLibraries(), catalog.state->snapshot().libraries());
    panel = sheet->chooseDestination();
    // With two libraries no single name fits, so a general one is proposed.
    EXPECT_EQ(panel->selectedFiles().value(0).section(QLatin1Char('/'), -1), QStringLiteral("Bibliothèques Ovrane"));

    // The sheet stays open while the export runs and closes when it has returned.
    const QString destination = catalog.dir.filePath(QStringLiteral("Export"));
    // Emitting the signal stands for the user's choice in the panel, without driving the file
    // dialog itself.
    emit panel->fileSelected(destination);
    // Asserted before indexing, because the lines below read the first recorded export.
    ASSERT_EQ(operations.exports.size(), 1u);
    EXPECT_EQ(operations.exports[0].destination, destination);
    EXPECT_EQ(operations.exports[0].libraries.size(), 2);
    EXPECT_TRUE(sheet->isVisible());
    // The recorder keeps the completion callback instead of calling it, so the test decides when
    // the export ends and can see the sheet still open before that.
    operations.exports[0].done();
    EXPECT_FALSE(sheet->isVisible());
}

TEST_F(SheetsTest, ExportSheetCancelsWithEscape)
{
    auto* sheet = sheets->presentExportLibraries();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(sheet, TestSupport::eventWaitMilliseconds));
    QTest::keyClick(sheet, Qt::Key_Escape);
    EXPECT_FALSE(sheet->isVisible());
    // Nothing may reach the export operation when the sheet is left by Escape.
    EXPECT_TRUE(operations.exports.empty());
}

TEST_F(SheetsTest, RemovalOfOneObjectNamesItAndTakesNoCopy)
{
    Object3D* boat = catalog.add(QStringLiteral("Bateau"));
    catalog.saveAndReload();
    // Filling the pending list is what leads to the confirmation; the box is then fetched from the
    // removal part of the sheets.
    state().status().setObjectsPendingRemoval({boat});
    QMessageBox* box = sheets->removal().dialog();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->text(), QStringLiteral("Retirer « Bateau » du catalogue ?"));
    // Confirming is the default button, so the Return key pressed next accepts the removal.
    EXPECT_EQ(box->defaultButton()->objectName(), QStringLiteral("catalog.remove.confirm"));
    QTest::keyClick(box, Qt::Key_Return);
    EXPECT_TRUE(state().status().objectsPendingRemoval().isEmpty());
    // A single object is removed without asking for a protective copy, unlike several at once.
    EXPECT_TRUE(backups.requests.isEmpty());
    ASSERT_EQ(operations.removed.size(), 1);
    EXPECT_EQ(operations.removed[0], QList<Object3D*>{boat});
}

TEST_F(SheetsTest, RemovalOfSeveralObjectsIsProtectedFirst)
{
    const QList<Object3D*> three{catalog.add(QStringLiteral("A")), catalog.add(QStringLiteral("B")),
                                 catalog.add(QStringLiteral("C"))};
    catalog.saveAndReload();
    EXPECT_EQ(RemovalConfirmation::title(three), QStringLiteral("Retirer ces 3 objets du catalogue ?"));

    // Escape cancels and empties the pending list.
    state().status().setObjectsPendingRemoval(three);
    QTest::keyClick(sheets->removal().dialog(), Qt::Key_Escape);
    // The pending list is emptied on cancel too, so the same objects can be proposed again below.
    EXPECT_TRUE(state().status().objectsPendingRemoval().isEmpty());
    EXPECT_TRUE(operations.removed.isEmpty());

    // A refused copy removes nothing and shows why.
    backups.succeeds = false;
    state().status().setObjectsPendingRemoval(three);
    // Called directly instead of through the box, as this part is about the copy and not the keys.
    sheets->removal().confirmRemoval();
    EXPECT_TRUE(operations.removed.isEmpty());
    ASSERT_TRUE(state().status().lastError());
    // The error is checked by type, so a failure of another kind would not pass for a refused
    // copy.
    EXPECT_TRUE(state().status().lastError()->as<ProtectionFailure>());

    backups.succeeds = true;
    state().status().setObjectsPendingRemoval(three);
    sheets->removal().confirmRemoval();
    // Two requests, one refused and one accepted: the cancelled round asked for none, so index 1
    // is the accepted copy.
    ASSERT_EQ(backups.requests.size(), 2);
    EXPECT_EQ(backups.requests[1].reason, BackupReason::beforeErase);
    // The accepted request carries a maximum age of 0 along with the reason for erasing.
    EXPECT_EQ(backups.requests[1].maxAge, 0);
    // Just one removal is recorded over the three rounds, and it holds all 3 objects together.
    ASSERT_EQ(operations.removed.size(), 1);
    EXPECT_EQ(operations.removed[0].size(), 3);
}

} // namespace
