// The batch actions panel.
#include "../Intake/IntakeFixture.h"

#include "Controls/BatchActionsView.h"
#include "NoIconTheme.h"
#include "Shared/ProtectionFailure.h"

#include <QAccessible>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>

namespace {

// Builds the panel on request instead of at set-up, so a test can first add tags or replace the
// icon theme and have the panel start from them.
struct BatchTest : WindowFixture {
    std::unique_ptr<BatchActionsView> panel;
    QList<Object3D*> objects;

    // Selects by persistent identifier, and the given objects replace the earlier selection.
    void select(const QList<Object3D*>& chosen)
    {
        QSet<PersistentIdentifier> ids;
        for (Object3D* object : chosen)
            ids.insert(object->persistentModelID());
        state().selection().setSelectedObjectIDs(ids);
    }
    // The order matters: the objects are saved, then selected, then the panel is built, so it
    // starts with both A and B selected.
    void make()
    {
        objects = {catalog.add(QStringLiteral("A")), catalog.add(QStringLiteral("B"))};
        catalog.saveAndReload();
        select(objects);
        panel = std::make_unique<BatchActionsView>(state(), operations, backups.copier());
    }
    void TearDown() override
    {
        // The panel was built on the state, operations and backups of the base fixture, so it must
        // go before the base tears them down.
        panel.reset();
        WindowFixture::TearDown();
    }
    // Reads the menu as it stands, without announcing that it is about to show, so the panel has
    // to keep its rows current while the menu is closed.
    QStringList addMenuTexts() const
    {
        QStringList texts;
        for (QAction* action : panel->addMenuButton()->menu()->actions())
            texts << (action->isSeparator() ? QStringLiteral("—") : action->text());
        return texts;
    }
};

TEST_F(BatchTest, LibraryMenusFollowTheLibrariesAndTheSelection)
{
    make();
    EXPECT_EQ(panel->countLabel()->text(), QStringLiteral("2 objets sélectionnés"));
    EXPECT_EQ(addMenuTexts(), QStringList{QStringLiteral("Nouvelle bibliothèque…")});
    // The panel itself is not shown here, so a plain visibility check would be false in every
    // case. This one asks whether the button would appear if the panel did.
    EXPECT_FALSE(panel->removeMenuButton()->isVisibleTo(panel.get()));

    catalog.addLibrary(QStringLiteral("Tout"), objects);
    catalog.addLibrary(QStringLiteral("Moitié"), {objects[0]});
    catalog.saveAndReload();
    // In the state's order of libraries (by name).
    EXPECT_EQ(addMenuTexts(), (QStringList{QStringLiteral("Moitié"), QStringLiteral("Tout"), QStringLiteral("—"),
                                           QStringLiteral("Nouvelle bibliothèque…")}));
    ASSERT_TRUE(panel->removeMenuButton()->isVisibleTo(panel.get()));
    const auto removable = panel->removeMenuButton()->menu()->actions();
    // "Tout" holds A and B but "Moitié" only A, so a single library can give up the whole
    // selection.
    ASSERT_EQ(removable.size(), 1);
    EXPECT_EQ(removable[0]->text(), QStringLiteral("Tout"));

    // Row 0 is "Moitié", which already holds A. Adding A and B brings it to 2 objects, not 3.
    panel->addMenuButton()->menu()->actions().at(0)->trigger();
    QCoreApplication::processEvents();
    EXPECT_EQ(catalog.state->snapshot().libraries().at(0)->objects().size(), 2);
}

TEST_F(BatchTest, FavouritesButtonMarksAMixedSelectionAndClearsAFullOne)
{
    // Its symbols draw on a desktop without an icon theme too.
    NoIconTheme noTheme;
    // The theme replacement is already in place when the panel creates its icons, and it lasts
    // until the test ends, so the icon set after a click is covered too.
    make();
    catalog.addLibrary(QStringLiteral("Tout"), objects);
    catalog.saveAndReload();
    for (const QAbstractButton* button : {static_cast<QAbstractButton*>(panel->addMenuButton()),
                                          static_cast<QAbstractButton*>(panel->removeMenuButton()),
                                          static_cast<QAbstractButton*>(panel->favoriteButton())})
        EXPECT_TRUE(NoIconTheme::draws(button->icon())) << button->text().toStdString();
    // A is now a favourite and B is not. A mixed selection offers to add, so the first click marks
    // both, and only the second, on a full selection, clears both.
    objects[0]->setIsFavorite(true);
    catalog.saveAndReload();
    EXPECT_EQ(panel->favoriteButton()->text(), QStringLiteral("Ajouter aux favoris"));
    QTest::mouseClick(panel->favoriteButton(), Qt::LeftButton);
    EXPECT_TRUE(objects[0]->isFavorite() && objects[1]->isFavorite());
    EXPECT_EQ(panel->favoriteButton()->text(), QStringLiteral("Retirer des favoris"));
    EXPECT_TRUE(NoIconTheme::draws(panel->favoriteButton()->icon()));
    QTest::mouseClick(panel->favoriteButton(), Qt::LeftButton);
    EXPECT_FALSE(objects[0]->isFavorite() || objects[1]->isFavorite());
}

TEST_F(BatchTest, GroupedMetadataIsProtectedUnlessOnlyATagIsAdded)
{
    make();
    // Spaces and line breaks count as empty, so there is nothing to apply.
    panel->printerField()->setText(QStringLiteral("  \n"));
    panel->tagField()->setText(QStringLiteral("   "));
    EXPECT_FALSE(panel->applyButton()->isEnabled());

    panel->printerField()->clear();
    panel->tagField()->setText(QStringLiteral("Bois"));
    QTest::mouseClick(panel->applyButton(), Qt::LeftButton);
    // Adding a tag overwrites nothing, so it goes ahead without asking for a backup.
    EXPECT_TRUE(backups.requests.isEmpty());
    // The log gives the number of objects, then the fields between bars, with the printer first
    // and the tag last. Here 2 objects get the tag alone; further down, "batch:2|MK4||" is the
    // printer alone.
    EXPECT_EQ(operations.calls.last(), QStringLiteral("batch:2|||Bois"));
    EXPECT_TRUE(panel->tagField()->text().isEmpty());

    // When the backup fails, the change must not run: the last logged operation is still the
    // tag's, the error is reported and the field keeps its text.
    backups.succeeds = false;
    panel->printerField()->setText(QStringLiteral("MK4"));
    QTest::mouseClick(panel->applyButton(), Qt::LeftButton);
    ASSERT_EQ(backups.requests.size(), 1);
    EXPECT_EQ(backups.requests[0].reason, BackupReason::beforeErase);
    EXPECT_EQ(backups.requests[0].maxAge, 0);
    EXPECT_EQ(operations.calls.last(), QStringLiteral("batch:2|||Bois"));
    ASSERT_TRUE(state().status().lastError());
    EXPECT_TRUE(state().status().lastError()->as<ProtectionFailure>());
    EXPECT_EQ(panel->printerField()->text(), QStringLiteral("MK4"));

    backups.succeeds = true;
    // The text kept from the failed attempt is applied without being typed again, and the field is
    // cleared only now that the change has gone through.
    QTest::mouseClick(panel->applyButton(), Qt::LeftButton);
    EXPECT_EQ(operations.calls.last(), QStringLiteral("batch:2|MK4||"));
    EXPECT_TRUE(panel->printerField()->text().isEmpty());
}

TEST_F(BatchTest, TagSuggestionsAndRemovalRequest)
{
    // The tags are added before make(), whose save covers them along with the objects.
    catalog.addTag(QStringLiteral("Décoration"));
    catalog.addTag(QStringLiteral("Déco"));
    catalog.addTag(QStringLiteral("Outil"));
    make();
    // "DÉCO" equals "Déco" apart from case, accent included, so that tag is left out. "Décoration"
    // goes on beyond the typed text and stays, while "Outil" does not match.
    panel->tagField()->setText(QStringLiteral("DÉCO"));
    // The whole name typed (in any case) is no longer offered; the longer one still is.
    EXPECT_EQ(panel->tagSuggestions(), QStringList{QStringLiteral("Décoration")});

    QTest::mouseClick(panel->removeButton(), Qt::LeftButton);
    // The button only asks for the removal: both objects are now pending, and nothing has been
    // deleted yet.
    EXPECT_EQ(state().status().objectsPendingRemoval().size(), 2);
}

} // namespace
