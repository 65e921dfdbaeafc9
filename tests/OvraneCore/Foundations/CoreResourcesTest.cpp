/*
 * Checks that French texts serve both as lookup keys and as the fallback when no translation is
 * found.
 */
#include "Formats/ModelFileFormat.h"
#include "Resources/CoreResources.h"
#include "ScopedTranslation.h"

#include <gtest/gtest.h>

TEST(CoreResources, LookupFallsBackToTheFrenchText)
{
    EXPECT_EQ(CoreResources::text("Autre"), "Autre");
    EXPECT_EQ(CoreResources::text("Impossible de lire « %1 ».").arg("a.stl"), QString::fromUtf8("Impossible de lire « a.stl »."));

    {
        // The translation lasts only as long as this object; the check after the block relies on
        // its removal there.
        ScopedTranslation translation(CoreResources::translationContext, {{"Autre", QStringLiteral("Other")}});
        EXPECT_EQ(CoreResources::text("Autre"), "Other");
        EXPECT_EQ(ModelFileFormat(ModelFileFormat::other).displayName(), "Other");
        EXPECT_EQ(CoreResources::text("Trop lourd"), "Trop lourd") << "a key without translation shows the French text";
        EXPECT_EQ(ModelFileFormat(ModelFileFormat::glb).displayName(), "glTF binaire") << "fixed labels are not looked up";
    }
    EXPECT_EQ(CoreResources::text("Autre"), "Autre");
}

TEST(CoreResources, InstallingAMissingTranslationKeepsFrench)
{
    // With no German text found for the key, the lookup must still return the key itself.
    CoreResources::installTranslation(QLocale(QLocale::German));
    EXPECT_EQ(CoreResources::text("Autre"), "Autre");
}
