/*
 * Drives an undo stack through a counter whose edits register their own inverses, then through
 * objects and a focused text field. Registrations made before control returns to the event loop
 * share one step, so a test that wants separate steps runs the event loop between edits. Undoing a
 * step calls the stored inverse, which registers the opposite action, and that registration
 * becomes the redo step.
 */
#include "Shared/CatalogUndo.h"
#include "Shared/UndoTracking.h"
#include "TestSupport.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <memory>

namespace {

// Counts in memory stand for the catalogue: adding registers removing, and the other way round.
struct Catalogue {
    // Held by reference, so the stack has to outlive this object; the tests declare it first for
    // that reason.
    CatalogUndo& undo;
    int libraries = 0;

    void addLibrary(const QString& name = QStringLiteral("Nouvelle bibliothèque"))
    {
        ++libraries;
        // The closure keeps this pointer, so the counter must stay in place for as long as the
        // step can be run. Run from an undo, removeLibrary registers addLibrary in turn, which is
        // what gives redo something to call.
        undo.registerUndo(name, [this, name] { removeLibrary(name); });
    }
    void removeLibrary(const QString& name)
    {
        --libraries;
        undo.registerUndo(name, [this, name] { addLibrary(name); });
    }
};

// Lets registrations of one event close their step.
void nextEvent()
{
    QCoreApplication::processEvents();
}

} // namespace

TEST(CatalogUndo, TitlesFollowTheStackAndInversesSwapDirections)
{
    CatalogUndo undo;
    EXPECT_EQ(undo.undoMenuTitle(), QStringLiteral("Annuler"));
    EXPECT_EQ(undo.redoMenuTitle(), QStringLiteral("Rétablir"));
    undo.undo(); // nothing to undo: nothing happens
    undo.redo();

    Catalogue catalogue{undo};
    catalogue.addLibrary(QStringLiteral("Renommer"));
    // Without this pause both edits would fall into one step, and the single undo below would
    // bring the count to 0 instead of 1.
    nextEvent();
    catalogue.addLibrary();
    nextEvent();
    EXPECT_EQ(undo.undoMenuTitle(), QStringLiteral("Annuler « Nouvelle bibliothèque »"));

    undo.undo();
    // Two additions less one undone leave 1; the titles are already up to date without another
    // turn of the event loop.
    EXPECT_EQ(catalogue.libraries, 1);
    EXPECT_EQ(undo.redoMenuTitle(), QStringLiteral("Rétablir « Nouvelle bibliothèque »"));
    EXPECT_EQ(undo.undoMenuTitle(), QStringLiteral("Annuler « Renommer »"));

    undo.redo();
    EXPECT_EQ(catalogue.libraries, 2);
    EXPECT_EQ(undo.undoMenuTitle(), QStringLiteral("Annuler « Nouvelle bibliothèque »"));
    EXPECT_FALSE(undo.canRedo());

    // A new edit after an undo drops what could be redone.
    undo.undo();
    catalogue.addLibrary(QStringLiteral("Autre"));
    nextEvent();
    EXPECT_FALSE(undo.canRedo());
    EXPECT_EQ(undo.redoMenuTitle(), QStringLiteral("Rétablir"));
}

TEST(CatalogUndo, KeepsFiftyStepsAndGroupsOneEvent)
{
    CatalogUndo undo;
    Catalogue catalogue{undo};
    // 51 separate steps against a limit of 50: the oldest drops out, 50 undos succeed and 51 - 50
    // = 1 library stays.
    for (int i = 0; i < 51; ++i) {
        catalogue.addLibrary();
        nextEvent();
    }
    int undone = 0;
    while (undo.canUndo()) {
        undo.undo();
        ++undone;
    }
    EXPECT_EQ(undone, 50);
    EXPECT_EQ(catalogue.libraries, 1); // the first edit can no longer be undone

    // Two registrations in one event are one step, named by the last.
    CatalogUndo grouped;
    Catalogue second{grouped};
    second.addLibrary(QStringLiteral("Premier"));
    second.addLibrary(QStringLiteral("Ajouter à la bibliothèque"));
    nextEvent();
    EXPECT_EQ(grouped.undoActionName(), QStringLiteral("Ajouter à la bibliothèque"));
    grouped.undo();
    // Both inverses of the step run, so the count goes from 2 straight to 0.
    EXPECT_EQ(second.libraries, 0);
    EXPECT_FALSE(grouped.canUndo());
}

TEST(CatalogUndo, AStepWhoseObjectIsGoneRetargetsOrIsDropped)
{
    CatalogUndo undo;
    auto first = std::make_unique<QObject>();
    QObject* acted = nullptr;
    int calls = 0;
    // The callback gets its target as an argument instead of capturing it, which allows another
    // object to be handed over once the first is destroyed.
    undo.registerUndo(QStringLiteral("Modifier"), first.get(), [&](QObject* target) {
        ++calls;
        acted = target;
    });
    nextEvent();
    first.reset();

    // No active state: the step is never run and leaves the stack.
    undo.undo();
    EXPECT_EQ(calls, 0);
    EXPECT_FALSE(undo.canUndo());
    EXPECT_FALSE(undo.canRedo());

    auto gone = std::make_unique<QObject>();
    QObject active;
    undo.setActiveTargetProvider([&] { return &active; });
    undo.registerUndo(QStringLiteral("Modifier"), gone.get(), [&](QObject* target) { acted = target; });
    nextEvent();
    gone.reset();
    undo.undo();
    // The provider's object replaces the destroyed target, so the step runs instead of being
    // dropped.
    EXPECT_EQ(acted, &active);
}

TEST(CatalogUndo, AFocusedTextFieldKeepsItsOwnUndoAndReloadsNothing)
{
    CatalogUndo undo;
    Catalogue catalogue{undo};
    catalogue.addLibrary();
    nextEvent();
    int reloads = 0;
    QObject viewModel;
    // The callback counts catalogue undos and redos, so the final count tells whether the text
    // field's own undo was kept apart from them.
    UndoTracking::track(undo, &viewModel, [&] { ++reloads; });

    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* field = new QLineEdit(&window);
    layout->addWidget(field);
    auto* button = new QPushButton(QStringLiteral("OK"), &window);
    button->setFocusPolicy(Qt::StrongFocus);
    layout->addWidget(button);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window, TestSupport::eventWaitMilliseconds));
    QApplication::setActiveWindow(&window);
    field->setFocus();
    QTest::keyClicks(field, QStringLiteral("Cube"));
    ASSERT_EQ(QApplication::focusWidget(), field);

    // The catalogue does have a step here, yet the title stays plain because the focused field
    // takes the undo.
    EXPECT_EQ(undo.undoMenuTitle(), QStringLiteral("Annuler"));
    undo.undo();
    EXPECT_EQ(field->text(), QString());
    EXPECT_EQ(catalogue.libraries, 1);
    EXPECT_EQ(reloads, 0);

    button->setFocus();
    // Moving the focus is enough to bring the catalogue's step back; nothing new was registered.
    EXPECT_EQ(undo.undoMenuTitle(), QStringLiteral("Annuler « Nouvelle bibliothèque »"));
    undo.undo();
    EXPECT_EQ(catalogue.libraries, 0);
    EXPECT_EQ(reloads, 1);
    undo.redo();
    EXPECT_EQ(reloads, 2);
}
