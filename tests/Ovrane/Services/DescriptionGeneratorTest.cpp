/*
 * Checks the three stages of describing an object: whether the language model can be used, what
 * the prompt says, and what becomes of the answer. The fixture gives each test a nearly empty
 * object and the default model, which is shared, as is the availability cache. Tests change the
 * model through `setAvailability` or `setResponder`, so both it and the cache are put back
 * afterwards. Generation is asynchronous and goes through `wait` before its result is checked.
 */
#include "ServiceFixtures.h"

#include "Language/SystemLanguageModel.h"
#include "Services/DescriptionGenerator.h"
#include "Shared/AppError.h"

#include <gtest/gtest.h>

using namespace ServiceFixtures;
using namespace std::chrono_literals;

namespace {

struct DescriptionTest : ::testing::Test {
    // Only the name, the extension and the folder are filled among the texts, so each test adds
    // just the fields it is about.
    std::unique_ptr<Object3D> object = std::make_unique<Object3D>(QStringLiteral("Support"), std::nullopt,
                                                                  QStringLiteral("dae"), 10, QStringLiteral("Dossier"),
                                                                  std::nullopt, std::nullopt, std::nullopt);
    SystemLanguageModel& model = SystemLanguageModel::defaultModel();

    // Cleared beforehand too: an answer cached less than 30 s ago by other code in the process
    // would otherwise stand.
    void SetUp() override { DescriptionGenerator::clearAvailabilityCache(); }
    void TearDown() override
    {
        // Resetting the model is not enough: a cached "unavailable" could still answer for up to
        // 30 s.
        model.reset();
        DescriptionGenerator::clearAvailabilityCache();
    }
};

} // namespace

TEST_F(DescriptionTest, AvailabilityWithItsReasonsAnsweredFromA30SecondCache)
{
    using Reason = LanguageModelAvailability::Reason;
    // The time is a parameter, so the test crosses the 30 s limit without waiting.
    const auto start = DescriptionGenerator::Clock::now();
    // This call also fills the cache, which the next change of the model must not disturb.
    EXPECT_EQ(DescriptionGenerator::descriptionGeneratorAvailability(start), (DescriptionGenerator::Availability{true, {}}));

    model.setAvailability(LanguageModelAvailability::unavailable(Reason::assistantNotEnabled));
    // Within 30 s the first answer stands; after, the fresh one.
    EXPECT_TRUE(DescriptionGenerator::descriptionGeneratorAvailability(start + 29s).isAvailable);
    // The limit itself is already too old: 29 s gets the cached answer, 30 s a new one.
    const auto later = DescriptionGenerator::descriptionGeneratorAvailability(start + 30s);
    EXPECT_FALSE(later.isAvailable);
    EXPECT_EQ(later.message, QStringLiteral("Génération indisponible : l'assistant de description n'est pas activé dans "
                                            "Paramètres du système"));

    // The function takes any availability, so even "available", which has no reason, must give
    // some text: the unknown one.
    const std::vector<std::pair<LanguageModelAvailability, QString>> reasons{
        {LanguageModelAvailability::unavailable(Reason::deviceNotEligible),
         QStringLiteral("cet appareil n'est pas compatible avec l'assistant de description")},
        {LanguageModelAvailability::unavailable(Reason::modelNotReady),
         QStringLiteral("le modèle est en cours de préparation, réessayez plus tard")},
        {LanguageModelAvailability::unavailable(Reason::other), QStringLiteral("raison inconnue")},
        {LanguageModelAvailability::available(), QStringLiteral("raison inconnue")},
    };
    for (const auto& [availability, text] : reasons)
        EXPECT_EQ(DescriptionGenerator::unavailabilityReasonText(availability), text);

    // Generation asks afresh and fails with the reason alone.
    const auto result = wait(DescriptionGenerator::generateObjectDescription(*object));
    ASSERT_FALSE(result);
    // The error can carry different types, and `as` gives null for a type it does not hold, hence
    // the check before it is used.
    const AppError* error = result.error().as<AppError>();
    ASSERT_TRUE(error);
    EXPECT_EQ(error->kind(), AppError::Kind::descriptionUnavailable);
    // Unlike the availability message above, without the "Génération indisponible" prefix.
    EXPECT_EQ(error->reason(), QStringLiteral("l'assistant de description n'est pas activé dans Paramètres du système"));
}

TEST_F(DescriptionTest, PromptLinesInTheirOrderOnlyWhenFilled)
{
    // Empty fields give no line, and the folder is filled but left out of the prompt.
    EXPECT_EQ(DescriptionGenerator::prompt(*object),
              QStringLiteral("Rédige une description d'une phrase pour cet objet du catalogue :\n"
                             "Nom du fichier: Support\nFormat: DAE (Collada)"));
    object->setMaterial(QStringLiteral("PETG"));
    object->setPrinterName(QStringLiteral(" ")); // spaces alone still count
    object->setAiTags({QStringLiteral("cube"), QStringLiteral("plaque")});
    object->setNotes(QStringLiteral("Pour l'atelier"));
    // Tags are joined with a comma and notes come last. The printer line ends in two spaces, one
    // from the separator and one from the value.
    EXPECT_EQ(DescriptionGenerator::metadataLines(*object),
              (QStringList{"Nom du fichier: Support", "Format: DAE (Collada)", "Matériau: PETG", "Imprimante:  ",
                           "Éléments visuels détectés: cube, plaque", "Commentaires existants: Pour l'atelier"}));
    EXPECT_EQ(DescriptionGenerator::languageCode(), QStringLiteral("fr"));
    EXPECT_TRUE(DescriptionGenerator::instructions(QStringLiteral("fr")).contains(QStringLiteral("BCP-47 « fr »")));
}

TEST_F(DescriptionTest, TheFactualAnswerSaysOnlyWhatThePromptHolds)
{
    object->setMaterial(QStringLiteral("PLA"));
    object->setAiTags({QStringLiteral("cylindre")});
    const auto answer = wait(DescriptionGenerator::generateObjectDescription(*object));
    ASSERT_TRUE(answer);
    // No responder is set, so this is the model's built-in answer: name and format first, then the
    // material, then the tags, with no mention of empty fields.
    EXPECT_EQ(*answer, QStringLiteral("« Support » : fichier DAE (Collada), à imprimer en PLA ; éléments visuels "
                                      "détectés : cylindre."));

    // A fresh session each time, the answer trimmed at both ends only, the model's error unchanged.
    QStringList instructionsSeen;
    model.setResponder([&](const QString& instructions, const QString&) -> Result<QString, LanguageModelError> {
        instructionsSeen.append(instructions);
        return QStringLiteral("  Une pièce.\nDeux lignes. \n");
    });
    // The two leading spaces and the final space and line break go, while the line break between
    // the sentences stays.
    EXPECT_EQ(*wait(DescriptionGenerator::generateObjectDescription(*object)), QStringLiteral("Une pièce.\nDeux lignes."));
    model.setResponder([](const QString&, const QString&) -> Result<QString, LanguageModelError> {
        return fail(LanguageModelError::failed(QStringLiteral("panne")));
    });
    const auto failed = wait(DescriptionGenerator::generateObjectDescription(*object));
    ASSERT_FALSE(failed);
    ASSERT_TRUE(failed.error().as<LanguageModelError>());
    EXPECT_EQ(failed.error().as<LanguageModelError>()->detail(), QStringLiteral("panne"));
    // Only the generation between the two `setResponder` calls reached the first responder, and it
    // asked once.
    EXPECT_EQ(instructionsSeen.size(), 1);
}
