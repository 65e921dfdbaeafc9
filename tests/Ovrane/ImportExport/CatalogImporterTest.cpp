/*
 * Exercises folder, file and mixed imports through CatalogImporter, checking both the resulting
 * objects and the signals sent on the way. Tests create files in the fixture's folder, connect to
 * the progress signals before starting, then await the returned future. An importer runs one
 * import at a time and resets its visible state at the end, so the order and number of its signals
 * matter as much as the result. Mixed imports handle loose files before folders, which decides
 * what survives a cancellation.
 */
#include "ImportFixture.h"

#include "ImportExport/CatalogImporter.h"
#include "ImportExport/ImportManager.h"

#include <QSignalSpy>

namespace {

using Importer = ImportFixture;

} // namespace

TEST_F(Importer, ProgressMovesInStepsAndEndsOnTheTotal)
{
    for (int i = 0; i < 60; ++i)
        file(QStringLiteral("Modèles/m%1.stl").arg(i));
    CatalogImporter importer(access());
    EXPECT_EQ(importer.progressText(), QString::fromUtf8("Analyse en cours…"));
    QList<int> shown;
    QStringList texts;
    // Connected before the import starts, so the first count and the final reset are both caught.
    QObject::connect(&importer, &CatalogImporter::discoveredFileCountChanged, [&](int n) { shown.append(n); });
    QObject::connect(&importer, &CatalogImporter::progressTextChanged, [&](const QString& text) { texts.append(text); });
    QSignalSpy importing(&importer, &CatalogImporter::isImportingChanged);

    // The importing state and source name are set before this returns, which is what lets the two
    // calls below be refused while the first is pending.
    auto future = importer.importFolder(path("Modèles"));
    EXPECT_TRUE(importer.isImporting());
    EXPECT_EQ(importer.sourceName(), QString::fromUtf8("Modèles"));
    EXPECT_FALSE(await(importer.importFolder(root())).has_value()); // one at a time
    EXPECT_FALSE(await(importer.importItems({root()})).has_value());
    auto result = await(future);
    // The outer optional is empty when the import was refused or failed to deliver, so it is
    // tested before the inner value is read.
    ASSERT_TRUE(result && *result);
    EXPECT_EQ((*result)->objects.size(), 60);

    // Counts are shown for the first file, at multiples of 25 and at the total, then reset to
    // zero. With 60 files that gives 1, 25, 50, 60, 0 instead of sixty updates.
    EXPECT_EQ(shown, QList<int>({1, 25, 50, 60, 0}));
    EXPECT_TRUE(texts.contains(QString::fromUtf8("Analyse de « Modèles » : 25 fichiers 3D trouvés")));
    EXPECT_FALSE(importer.isImporting());
    EXPECT_EQ(importer.sourceName(), QString());
    EXPECT_FALSE(importer.cancellationToken().has_value());
    // One change to true at the start and one to false at the end; the refused calls add none.
    EXPECT_EQ(importing.count(), 2);
}

TEST_F(Importer, ItemsImportFilesFirstThenEachFolder)
{
    file("A/a1.stl");
    file("B/b1.stl");
    file("B/b2.stl");
    const QString loose = file("loose.stl");
    const QString text = file("notes.txt");
    const QString off = file("shape.off");
    const QString ply = file("scan.ply");
    // With just stl enabled, scan.ply is a known format that is switched off, while shape.off and
    // notes.txt are reported as unknown. The two reasons stay separate.
    ImportManager::setEnabledExtensions({"stl"}, defaults);
    CatalogImporter importer(access());
    auto result = await(importer.importItems({path("A"), loose, text, path("gone.stl"), off, ply, path("B")}));
    ASSERT_TRUE(result.has_value());
    EXPECT_FALSE(result->error.has_value());
    EXPECT_FALSE(result->wasCancelled);
    QStringList names;
    for (Object3D* object : result->objects)
        names.append(object->name());
    ASSERT_EQ(names.size(), 4);
    // Folder A comes first in the list, yet "loose" is the first object, because loose files are
    // imported before folders. The folders then keep their given order.
    EXPECT_EQ(names.first(), "loose");
    EXPECT_EQ(names[1], "a1");
    // Each named file that was not imported is named with its reason; the others and the
    // folders are imported.
    EXPECT_EQ(result->skipped.unreadable.names, QStringList{"gone.stl"});
    EXPECT_EQ(result->skipped.disabledFormat.names, QStringList{"scan.ply"});
    EXPECT_EQ(result->skipped.unknownFormat.names, (QStringList{"notes.txt", "shape.off"}));
    // gone.stl counts as found because its extension is enabled, although it can't be read: 2
    // named files plus 1 from A and 2 from B make 5.
    EXPECT_EQ(result->foundCount, 5); // loose.stl, gone.stl and the folders' three
    EXPECT_FALSE(importer.isImporting());

    // Only files that are not imported: nothing, successfully, and said.
    auto nothing = await(importer.importItems({text, ply}));
    ASSERT_TRUE(nothing.has_value());
    EXPECT_TRUE(nothing->objects.isEmpty());
    EXPECT_FALSE(nothing->error.has_value());
    EXPECT_EQ(nothing->skipped.lines().size(), 2);
}

TEST_F(Importer, CancellingAFolderOfADropKeepsWhatCameBeforeAndStops)
{
    for (int i = 0; i < 200; ++i)
        file(QStringLiteral("A/m%1.stl").arg(i));
    file("B/b.stl");
    const QString loose = file("loose.stl");
    CatalogImporter importer(access());
    // Cancel as soon as folder A's scan has found its first file.
    QObject::connect(&importer, &CatalogImporter::sourceNameChanged, [&](const QString& name) {
        // The lambda runs directly inside the signal, so the cancellation lands during A's import.
        // The loose file is already done by then, even though A precedes it in the list.
        if (name == "A")
            importer.cancel();
    });
    auto result = await(importer.importItems({path("A"), loose, path("B")}));
    ASSERT_TRUE(result.has_value());
    // Cancelling is reported by its own flag and not as an error, so what was imported before it
    // is still returned.
    EXPECT_TRUE(result->wasCancelled);
    EXPECT_FALSE(result->error.has_value());
    ASSERT_EQ(result->objects.size(), 1);
    EXPECT_EQ(result->objects.first()->name(), "loose");
    EXPECT_EQ(objectNames(), QStringList{"loose"}); // B was never scanned
}

TEST_F(Importer, ChosenFilesAreNotShownAsAScan)
{
    const QString model = file("a.stl");
    CatalogImporter importer(access());
    QSignalSpy importing(&importer, &CatalogImporter::isImportingChanged);
    auto result = await(importer.importFiles({model}));
    ASSERT_TRUE(result);
    EXPECT_EQ(result->size(), 1);
    // Importing chosen files leaves the importing flag unchanged, so nothing bound to it shows a
    // scan.
    EXPECT_EQ(importing.count(), 0);
}

TEST_F(Importer, ProgressShowsAFolderNameHoldingAPlaceholderAsItIs)
{
    file("Lot%1/m.stl");
    CatalogImporter importer(access());
    QStringList texts;
    QObject::connect(&importer, &CatalogImporter::progressTextChanged, [&](const QString& text) { texts.append(text); });
    auto result = await(importer.importFolder(path("Lot%1")));
    ASSERT_TRUE(result && *result);
    // Filling the name and the count in with chained arg() calls would put the count into the
    // folder's own %1 and show "Lot1". The expected text keeps the name intact.
    EXPECT_TRUE(texts.contains(QString::fromUtf8("Analyse de « Lot%1 » : 1 fichiers 3D trouvés"))) << texts.join('\n').toStdString();
}
