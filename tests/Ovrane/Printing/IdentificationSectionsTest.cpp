/*
 * Drives the identification and description sections through their buttons while the test plays
 * the part of the background work. A click starts work whose future stays unfinished; the test
 * then writes the result into the object and empties the matching set of running IDs, which the
 * sections take as the end. The result or the error has to be in place before that set is emptied,
 * because the announcement is made from what the object and the status hold at that moment.
 */
#include "AppStateFixture.h"

#include "Catalog/CatalogWorkHooks.h"
#include "Language/SystemLanguageModel.h"
#include "Printing/IdentificationSections.h"
#include "Services/DescriptionGenerator.h"
#include "Shared/AppError.h"
#include "Store/Object3D.h"
#include "Widgets/AccessibilityAnnouncer.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QPromise>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Members are destroyed before the base classes, so the sections are gone before the state they
// were built on.
struct IdentificationTest : ::testing::Test, AppStateFixture {
    Object3D* model = nullptr;
    std::unique_ptr<IdentificationSections> sections;
    // The state's work never ends by itself: the test sets its running sets as the work would.
    QPromise<QStringList> classification;
    QPromise<Result<QString, OperationError>> description;
    // The announcement history outlives a single test, so its length at the start marks where this
    // test's own entries begin.
    qsizetype announcedBefore = 0;

    // What was announced since the test began.
    QStringList announced() const { return AccessibilityAnnouncer::history().mid(announcedBefore); }

    // The object is saved and the snapshot reloaded before the sections are built, and the hooks
    // are in place before a button can be clicked.
    void SetUp() override
    {
        // An availability cached by an earlier test in the same process would otherwise decide
        // whether generation is offered here.
        DescriptionGenerator::clearAvailabilityCache();
        model = new Object3D(QStringLiteral("Chaise"), std::nullopt, QStringLiteral("stl"), 1, {}, std::nullopt,
                             std::nullopt, std::nullopt);
        context().insert(model);
        ASSERT_TRUE(context().save());
        state->snapshot().reloadAll();
        CatalogWorkHooks hooks;
        hooks.classifyObject = [this](Object3D&) { return classification.future(); };
        hooks.generateObjectDescription = [this](Object3D&) { return description.future(); };
        state->setWorkHooks(hooks);
        announcedBefore = AccessibilityAnnouncer::history().size();
        sections = std::make_unique<IdentificationSections>(*state);
        sections->setObject(model);
        // A child of a window that is not shown reports isVisible() as false, so the visibility
        // checks need this.
        sections->show();
    }
    // The default model is shared by the whole process and one test makes it unavailable. It is
    // reset before the cache is cleared, so that the next question is answered from the reset
    // model.
    void TearDown() override
    {
        SystemLanguageModel::defaultModel().reset();
        DescriptionGenerator::clearAvailabilityCache();
    }
};

} // namespace

TEST_F(IdentificationTest, IdentificationShowsItsTagsItsProgressAndAnnouncesTheEnd)
{
    EXPECT_FALSE(sections->tagsLabel()->isVisible());
    EXPECT_EQ(sections->identifyButton()->text(), QStringLiteral("Identifier (analyse locale)"));
    model->setAiTags({QStringLiteral("chair"), QStringLiteral("table")});
    // The tags were written straight into the object; setting it again makes the sections read
    // them.
    sections->setObject(model);
    EXPECT_EQ(sections->tagsLabel()->text(), QStringLiteral("chair, table"));
    EXPECT_EQ(sections->identifyButton()->text(), QStringLiteral("Ré-identifier"));

    sections->identifyButton()->click();
    EXPECT_EQ(sections->identifyButton()->text(), QStringLiteral("Analyse en cours…"));
    EXPECT_FALSE(sections->identifyButton()->isEnabled());
    EXPECT_TRUE(announced().isEmpty());
    // Nothing found: the tags are cleared, the end is announced, the title goes back.
    model->setAiTags({});
    state->background().setClassifyingObjectIDs({});
    EXPECT_EQ(announced(), QStringList{QStringLiteral("Identification terminée, aucun tag proposé")});
    EXPECT_EQ(sections->identifyButton()->text(), QStringLiteral("Identifier (analyse locale)"));
    sections->identifyButton()->click();
    // Set before the running set is emptied, since the announcement names the tags found.
    model->setAiTags({QStringLiteral("cube")});
    state->background().setClassifyingObjectIDs({});
    EXPECT_EQ(announced().last(), QStringLiteral("Identification terminée : cube"));
}

TEST_F(IdentificationTest, DescriptionGenerationAnnouncesOnlyASuccessAndOffersTheRestore)
{
    EXPECT_FALSE(sections->descriptionEditor()->isVisible());
    EXPECT_EQ(sections->generateButton()->text(), QStringLiteral("Générer une description"));
    EXPECT_FALSE(sections->availabilityLabel()->isVisible());

    // A failure: no announcement.
    sections->generateButton()->click();
    EXPECT_EQ(sections->generateButton()->text(), QStringLiteral("Génération en cours…"));
    // The error is recorded first: when the running set empties, it is what tells a failure from a
    // success.
    state->status().setLastError(AppError::descriptionUnavailable(QStringLiteral("raison inconnue")));
    state->background().setGeneratingSummaryObjectIDs({});
    EXPECT_TRUE(announced().isEmpty());

    // A success: announced once; the previous text can be restored.
    state->status().setLastError(std::nullopt);
    sections->generateButton()->click();
    model->setAiSummary(QStringLiteral("Une chaise."));
    // The text before generation was empty, and an entry holding an empty string is still enough
    // to offer the restore.
    state->background().setPreviousGeneratedSummaries({{model->persistentModelID(), QString()}});
    state->background().setGeneratingSummaryObjectIDs({});
    EXPECT_EQ(announced(), QStringList{QStringLiteral("Description générée")});
    EXPECT_TRUE(sections->descriptionEditor()->isVisible());
    EXPECT_EQ(sections->descriptionEditor()->toPlainText(), QStringLiteral("Une chaise."));
    EXPECT_TRUE(sections->onDeviceNotice()->isVisible());
    EXPECT_TRUE(sections->restoreButton()->isVisible());
    EXPECT_EQ(sections->generateButton()->text(), QStringLiteral("Régénérer"));

    // Typing goes into the object and asks for the deferred save.
    QTest::keyClicks(sections->descriptionEditor(), QStringLiteral("!"));
    EXPECT_EQ(model->aiSummary(), QStringLiteral("!Une chaise."));
    EXPECT_TRUE(context().hasChanges());
    EXPECT_TRUE(state->background().pendingReindexIDs().contains(model->persistentModelID()));
}

TEST_F(IdentificationTest, UnavailableModelDisablesGenerationAndSaysWhy)
{
    SystemLanguageModel::defaultModel().setAvailability(
        LanguageModelAvailability::unavailable(LanguageModelAvailability::Reason::modelNotReady));
    // SetUp has already shown an object, so an availability read before the model changed may be
    // cached.
    DescriptionGenerator::clearAvailabilityCache();
    model->setAiSummary(QStringLiteral("Texte existant."));
    sections->setObject(model);
    EXPECT_TRUE(sections->descriptionEditor()->isVisible());
    EXPECT_TRUE(sections->onDeviceNotice()->isVisible());
    EXPECT_TRUE(sections->availabilityLabel()->isVisible());
    EXPECT_EQ(sections->availabilityLabel()->text(),
              QStringLiteral("Génération indisponible : le modèle est en cours de préparation, réessayez plus tard"));
    // The title follows the existing text and the enabled state follows the model, so a disabled
    // button still offers to regenerate.
    EXPECT_EQ(sections->generateButton()->text(), QStringLiteral("Régénérer"));
    EXPECT_FALSE(sections->generateButton()->isEnabled());
}
