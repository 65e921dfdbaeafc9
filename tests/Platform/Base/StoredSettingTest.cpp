/*
 * Holds the table of declared settings to its rules from three sides: the entries agree with the
 * lookups made on them, typed reads fall back when a stored value has the wrong type, and the
 * program's sources leave the spelling of keys to the table. The first and last tests walk
 * StoredSettings::all(); the middle one stores values in a suite of its own, cleared before and
 * after so that no earlier run shows through.
 */
#include "Defaults/StoredSetting.h"
#include "Defaults/UserDefaults.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QSet>

#include <gtest/gtest.h>

TEST(StoredSettings, EveryKeyIsDeclaredOnceWithAnOwner)
{
    QSet<QString> keys;
    for (const StoredSetting& setting : StoredSettings::all()) {
        EXPECT_FALSE(keys.contains(setting.name())) << setting.key;
        keys.insert(setting.name());
        EXPECT_TRUE(setting.owner && *setting.owner) << setting.key;
        // The loop holds a reference into the table, so equal addresses mean find() returns that
        // very entry and not an equal one elsewhere.
        EXPECT_EQ(StoredSettings::find(QLatin1String(setting.key)), &setting);
    }
    EXPECT_EQ(StoredSettings::find(QLatin1String("ovrane.nobody")), nullptr);
    QStringList general;
    for (const StoredSetting* setting : StoredSettings::shownIn("general"))
        general.append(setting->name());
    EXPECT_TRUE(general.contains(QStringLiteral("enabledImportExtensions")));
    EXPECT_FALSE(general.contains(QStringLiteral("ovrane.appearance")));
}

TEST(StoredSettings, ValuesOfAnotherTypeReadAsTheDefault)
{
    UserDefaults defaults(QStringLiteral("ovrane-test-stored-setting"));
    defaults.clear();
    EXPECT_FALSE(StoredSettings::hasSeenWelcome.boolIn(defaults));
    EXPECT_TRUE(StoredSettings::objectWindowInspectorVisible.boolIn(defaults));
    defaults.setValue(StoredSettings::hasSeenWelcome.name(), QStringLiteral("oui"));
    EXPECT_FALSE(StoredSettings::hasSeenWelcome.boolIn(defaults));
    defaults.setValue(StoredSettings::hasSeenWelcome.name(), true);
    // A real Boolean is read back, so the false just before came from the type of the stored text
    // and not from a read that ignores the file.
    EXPECT_TRUE(StoredSettings::hasSeenWelcome.boolIn(defaults));
    EXPECT_EQ(StoredSettings::appearance.textIn(defaults), QStringLiteral("system"));
    // With nothing stored, this setting reads as no value at all, where the one above has a
    // default text to give.
    EXPECT_EQ(StoredSettings::slicerAppDisplayName.textIn(defaults), std::nullopt);
    defaults.clear();
}

// A key spelt out anywhere else in the program would be a second declaration.
TEST(StoredSettings, NoSourceSpellsADeclaredKeyItself)
{
    const QDir root(QStringLiteral(OVRANE_TEST_SOURCE_DIR "/../../.."));
    for (const char* module : {"Platform", "OvraneCore", "Ovrane", "OvraneLivret"}) {
        QDirIterator files(root.filePath(QString::fromLatin1(module)), {QStringLiteral("*.h"), QStringLiteral("*.cpp")},
                           QDir::Files, QDirIterator::Subdirectories);
        while (files.hasNext()) {
            const QString path = files.next();
            if (path.contains(QLatin1String("Defaults/StoredSetting.")))
                continue;
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::ReadOnly));
            const QByteArray text = file.readAll();
            for (const StoredSetting& setting : StoredSettings::all()) {
                // The quotes are part of the search, so a key that is only the beginning of a
                // longer literal does not count as spelt.
                const QByteArray literal = '"' + QByteArray(setting.key) + '"';
                EXPECT_FALSE(text.contains(literal)) << root.relativeFilePath(path).toStdString() << " spells " << setting.key;
            }
        }
    }
}
