/*
 * Compares the French sentences built for errors with their exact expected text, payloads
 * included, and checks that an optional detail is appended only when it holds something.
 */
#include "Shared/AppError.h"
#include "Shared/ProtectionFailure.h"

#include <gtest/gtest.h>

TEST(AppErrors, DescriptionsCarryTheirPayloadsUnchanged)
{
    // The second format's payload contains "%1" on purpose: substituting arguments one after
    // another would take it for a placeholder and put a later payload there. An empty payload
    // leaves the sentence ending in its colon and space.
    const struct {
        AppError error;
        const char* expected;
    } cases[] = {
        {AppError::conversionSourceUnsupported(QStringLiteral("Alembic")), "Ovrane ne sait pas convertir les fichiers Alembic."},
        {AppError::conversionFormatUnsupported(QStringLiteral("glTF"), QStringLiteral("%1 FBX"), QStringLiteral("STL, OBJ ou PLY")),
         "Ovrane ne sait pas convertir un fichier glTF en %1 FBX. Formats possibles : STL, OBJ ou PLY."},
        {AppError::descriptionUnavailable(QString()), "Assistant de description indisponible : "},
        {AppError::missingBookmark(), "Cet objet ne possède aucun jeton de sécurité enregistré."},
        {AppError::accessDenied(), "L'accès sécurisé au fichier a été refusé."},
        {AppError::invalidLibraryPackage(), "Ce dossier ne contient pas un export Ovrane valide."},
        {AppError::slicerUnresolved(), "Impossible de retrouver le trancheur choisi. Sélectionnez-le à nouveau."},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.error.description(), QString::fromUtf8(c.expected));
        EXPECT_FALSE(c.error.isCancellation());
    }
}

TEST(AppErrors, ProtectionFailureAddsANonEmptyDetailOnItsOwnLine)
{
    const QString sentence = QStringLiteral("La copie de protection n'a pas pu être prise : rien n'a été modifié.");
    // No detail and an empty detail must read the same, without a trailing line break.
    EXPECT_EQ(ProtectionFailure{}.description(), sentence);
    EXPECT_EQ(ProtectionFailure{QString()}.description(), sentence);
    EXPECT_EQ(ProtectionFailure{QStringLiteral("Disque plein")}.description(), sentence + QStringLiteral("\nDisque plein"));
}
