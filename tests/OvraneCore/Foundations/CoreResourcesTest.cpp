#include "Formats/ModelFileFormat.h"
#include "Resources/CoreResources.h"

#include <QCoreApplication>
#include <QTranslator>

#include <gtest/gtest.h>

namespace {

// A translation with one entry, standing in for a compiled translation file.
class OneEntryTranslator : public QTranslator {
public:
    bool isEmpty() const override { return false; }
    QString translate(const char* context, const char* source, const char*, int) const override
    {
        if (QByteArray(context) == CoreResources::translationContext && QByteArray(source) == "Autre")
            return QStringLiteral("Other");
        return {};
    }
};

} // namespace

TEST(CoreResources, LookupFallsBackToTheFrenchText)
{
    EXPECT_EQ(CoreResources::text("Autre"), "Autre");
    EXPECT_EQ(CoreResources::text("Impossible de lire « %1 ».").arg("a.stl"), QString::fromUtf8("Impossible de lire « a.stl »."));

    OneEntryTranslator translator;
    QCoreApplication::installTranslator(&translator);
    EXPECT_EQ(CoreResources::text("Autre"), "Other");
    EXPECT_EQ(ModelFileFormat(ModelFileFormat::other).displayName(), "Other");
    EXPECT_EQ(CoreResources::text("Trop lourd"), "Trop lourd") << "a key without translation shows the French text";
    EXPECT_EQ(ModelFileFormat(ModelFileFormat::glb).displayName(), "glTF binaire") << "fixed labels are not looked up";
    QCoreApplication::removeTranslator(&translator);
    EXPECT_EQ(CoreResources::text("Autre"), "Autre");
}

TEST(CoreResources, InstallingAMissingTranslationKeepsFrench)
{
    CoreResources::installTranslation(QLocale(QLocale::German));
    EXPECT_EQ(CoreResources::text("Autre"), "Autre");
}
