// The library rows' actions: rename (trimmed, never blank), delete behind its confirmation and
// a protective copy when the library holds objects, imports into a library that may have been
// deleted meanwhile, export.

#include "IntakeFixture.h"

#include "Intake/SidebarLibraryActions.h"
#include "Shared/ProtectionFailure.h"
#include "Widgets/DialogTitleRoom.h"

#include <QFileDialog>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>

namespace {

// The actions are built in SetUp() and not as a plain member, so that they start with the defaults
// cleared and the window shown.
struct SidebarActionsTest : WindowFixture {
    std::unique_ptr<SidebarLibraryActions> actions;

    void SetUp() override
    {
        WindowFixture::SetUp();
        window.show();
        actions = std::make_unique<SidebarLibraryActions>(
            &window, state(), operations,
            SidebarLibraryActions::Environment{backups.copier(), nullptr, &defaults, &runs});
    }
    void TearDown() override
    {
        // Dropped before the base closes the windows left open, so it isn't there to react to
        // their closing.
        actions.reset();
        WindowFixture::TearDown();
    }
    // Saved and reloaded, so the library is in the snapshot and has its persistent identifier when
    // the test goes on.
    Library* library(const QString& name, const QList<Object3D*>& members = {})
    {
        Library* made = catalog.addLibrary(name, members);
        catalog.saveAndReload();
        return made;
    }
    // Reads the snapshot, so it tells what the window's state shows after an action.
    QStringList libraryNames() const
    {
        QStringList names;
        for (Library* l : catalog.state->snapshot().libraries())
            names << l->name();
        return names;
    }
};

TEST_F(SidebarActionsTest, ContextMenuListsTheFiveActionsInOrder)
{
    // The test owns the menu although the window is its parent: deleting a child takes it off its
    // parent's list, so it isn't deleted twice.
    std::unique_ptr<QMenu> menu(actions->contextMenu(library(QStringLiteral("Jouets")), &window));
    QStringList texts;
    // Separators get a dash, which makes their places part of the comparison.
    for (QAction* action : menu->actions())
        texts << (action->isSeparator() ? QStringLiteral("—") : action->text());
    EXPECT_EQ(texts, (QStringList{QStringLiteral("Ajouter un dossier…"), QStringLiteral("Ajouter des fichiers…"),
                                  QStringLiteral("—"), QStringLiteral("Renommer…"), QStringLiteral("Supprimer"),
                                  QStringLiteral("—"), QStringLiteral("Exporter…")}));
}

TEST_F(SidebarActionsTest, RenameIsTrimmedAndNeverBlank)
{
    Library* toys = library(QStringLiteral("Jouets"));
    QDialog* alert = actions->beginRename(toys);
    auto* field = alert->findChild<QLineEdit*>();
    QPushButton* rename = nullptr;
    for (auto* button : alert->findChildren<QPushButton*>())
        if (button->text() == QStringLiteral("Renommer"))
            rename = button;
    ASSERT_TRUE(field && rename);
    EXPECT_EQ(field->text(), QStringLiteral("Jouets"));
    // Wide enough for its title beside the title bar's buttons.
    EXPECT_GE(alert->minimumWidth(), DialogTitleRoom::widthFor(alert));
    // The computed width must exceed that of the title text; otherwise the check above could pass
    // without leaving room for the buttons.
    EXPECT_GT(DialogTitleRoom::widthFor(alert), alert->fontMetrics().horizontalAdvance(alert->windowTitle()));

    // Spaces, other white space and a null string all count as blank, and the button is disabled
    // before anything can be submitted.
    for (const QString& blank : {QStringLiteral("   "), QStringLiteral("\t\n"), QString()}) {
        field->setText(blank);
        EXPECT_FALSE(rename->isEnabled()) << blank.toStdString();
    }
    // The ends are trimmed and the spaces between the words stay.
    field->setText(QStringLiteral("  Jouets en bois  "));
    ASSERT_TRUE(rename->isEnabled());
    QTest::mouseClick(rename, Qt::LeftButton);
    EXPECT_EQ(toys->name(), QStringLiteral("Jouets en bois"));
    // Cleared when the dialog ends, by confirming here and by Escape further down, so no library
    // is left marked as being renamed.
    EXPECT_EQ(actions->libraryBeingRenamed(), nullptr);

    // Cancelling renames nothing.
    QDialog* again = actions->beginRename(toys);
    again->findChild<QLineEdit*>()->setText(QStringLiteral("Autre"));
    QTest::keyClick(again, Qt::Key_Escape);
    EXPECT_EQ(toys->name(), QStringLiteral("Jouets en bois"));
    EXPECT_EQ(actions->libraryBeingRenamed(), nullptr);
}

TEST_F(SidebarActionsTest, DeletingAnEmptyLibraryTakesNoCopyAndOneWithObjectsAFreshOne)
{
    library(QStringLiteral("Vide"));
    QMessageBox* box = actions->requestDeletion(catalog.state->snapshot().libraries().first());
    EXPECT_EQ(box->text(), QStringLiteral("Supprimer la bibliothèque « Vide » ?"));
    EXPECT_EQ(box->defaultButton()->objectName(), QStringLiteral("library.delete.confirm"));
    // The confirming button is the default one, so Return deletes. The library is empty, and no
    // copy is asked for.
    QTest::keyClick(box, Qt::Key_Return);
    EXPECT_TRUE(backups.requests.isEmpty());
    EXPECT_TRUE(libraryNames().isEmpty());

    Object3D* boat = catalog.add(QStringLiteral("Bateau"));
    library(QStringLiteral("Flotte"), {boat});
    actions->requestDeletion(catalog.state->snapshot().libraries().first());
    // Called directly in place of the box's button. It works on the library that requestDeletion()
    // left pending, so that call must come first.
    actions->deletePendingLibrary();
    ASSERT_EQ(backups.requests.size(), 1);
    EXPECT_EQ(backups.requests[0].reason, BackupReason::beforeErase);
    // 0 asks for a fresh copy, stricter than the 600 of a folder import, as a deletion is about to
    // follow.
    EXPECT_EQ(backups.requests[0].maxAge, 0);
    EXPECT_TRUE(libraryNames().isEmpty());
    // The objects stay in the catalogue.
    EXPECT_EQ(catalog.state->snapshot().objects().size(), 1);
}

TEST_F(SidebarActionsTest, RefusedCopyOrEscapeKeepsTheLibrary)
{
    Object3D* boat = catalog.add(QStringLiteral("Bateau"));
    Library* fleet = library(QStringLiteral("Flotte"), {boat});

    QMessageBox* box = actions->requestDeletion(fleet);
    QTest::keyClick(box, Qt::Key_Escape);
    // Escape must clear the pending library too, or a later deletePendingLibrary() would still
    // find it.
    EXPECT_EQ(actions->libraryPendingDeletion(), nullptr);
    EXPECT_EQ(libraryNames(), QStringList{QStringLiteral("Flotte")});

    // From here the copier answers false, so the deletion is confirmed but stops at the copy.
    backups.succeeds = false;
    actions->requestDeletion(fleet);
    actions->deletePendingLibrary();
    EXPECT_EQ(libraryNames(), QStringList{QStringLiteral("Flotte")});
    ASSERT_TRUE(state().status().lastError());
    EXPECT_TRUE(state().status().lastError()->as<ProtectionFailure>());
}

TEST_F(SidebarActionsTest, DeleteCommandActsOnlyOnASelectedLibrary)
{
    Library* fleet = library(QStringLiteral("Flotte"));
    state().snapshot().setSelectedSidebarItem(SidebarSelection::all());
    // The entry for all objects is no library, so no box opens.
    EXPECT_EQ(actions->requestDeletionOfSelection(), nullptr);
    state().snapshot().setSelectedSidebarItem(SidebarSelection::library(fleet->persistentModelID()));
    ASSERT_NE(actions->requestDeletionOfSelection(), nullptr);
    EXPECT_EQ(actions->libraryPendingDeletion(), fleet);
}

TEST_F(SidebarActionsTest, ImportsGoIntoTheLibraryUnlessItWasDeletedWhileThePanelWasOpen)
{
    Library* fleet = library(QStringLiteral("Flotte"));
    // Taken while the library exists. The import calls below receive this identifier and not the
    // pointer, so they can look the library up and find it gone.
    const PersistentIdentifier id = fleet->persistentModelID();
    const QString folder = catalog.dir.path();

    actions->addFolder(id, folder);
    ASSERT_EQ(operations.imports.size(), 1u);
    EXPECT_EQ(operations.imports[0].into, fleet);
    ASSERT_EQ(backups.requests.size(), 1);
    EXPECT_EQ(backups.requests[0].maxAge, 600);
    // Ends the run, without which the file import that follows would be refused.
    operations.finish(0);

    actions->addFiles(id, {catalog.dir.filePath(QStringLiteral("a.stl"))});
    ASSERT_EQ(operations.imports.size(), 2u);
    EXPECT_EQ(operations.imports[1].into, fleet);
    EXPECT_EQ(backups.requests.size(), 1); // files take no copy
    operations.finish(1);

    // The panel was open while the library went away: nothing is imported, without message.
    QFileDialog* panel = actions->chooseFiles(fleet);
    // Deletes behind the panel's back, through the operations, so no box or copy is involved. The
    // pointer isn't used after this line.
    operations.deleteLibrary(fleet);
    // The late choice from the open panel must meet the same check as the direct call below it;
    // the count stays at 2 for both.
    emit panel->filesSelected({catalog.dir.filePath(QStringLiteral("b.stl"))});
    actions->addFolder(id, folder);
    EXPECT_EQ(operations.imports.size(), 2u);
    EXPECT_FALSE(state().status().lastError());
    panel->close();
}

TEST_F(SidebarActionsTest, ExportProposesTheLibraryName)
{
    Library* fleet = library(QStringLiteral("Flotte"));
    QFileDialog* panel = actions->chooseExportDestination(fleet);
    EXPECT_EQ(panel->labelText(QFileDialog::Accept), QStringLiteral("Exporter"));
    EXPECT_EQ(panel->windowTitle(), QStringLiteral("Choisissez où enregistrer l'export de « Flotte »"));
    const QString destination = catalog.dir.filePath(QStringLiteral("Sortie"));
    // Stands for the user's choice. The destination is passed on as chosen, without the library's
    // name added to it.
    emit panel->fileSelected(destination);
    ASSERT_EQ(operations.exports.size(), 1u);
    EXPECT_EQ(operations.exports[0].libraries, QList<Library*>{fleet});
    EXPECT_EQ(operations.exports[0].destination, destination);
    panel->close();
}

} // namespace
