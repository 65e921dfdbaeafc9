// Model files kept in the cloud folder, on real files in a temporary folder and a real store
// file: the folder setting, finding a file again, copying in under a free name, and taking a
// file back out without ever losing the only copy.
#include "Bookmarks/Bookmark.h"
#include "Cloud/CloudFolder.h"
#include "Cloud/CloudStorageService.h"
#include "Defaults/UserDefaults.h"
#include "Persistence/ModelContainer.h"
#include "Persistence/ModelContext.h"
#include "Store/CatalogSchema.h"
#include "Store/Object3D.h"
#include "TestSupport.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QUuid>

#include <gtest/gtest.h>

namespace {

using Kind = CloudStorageError::Kind;

// Holds everything one test touches: a temporary folder, settings under a unique name, a catalogue
// file and the service. Members are destroyed in reverse order, so the container closes before
// root removes the folder its file lies in, and defaults comes before the service built from it.
struct CloudFixture {
    QTemporaryDir root;
    UserDefaults defaults{QStringLiteral("CloudStorageTest-") + QUuid::createUuid().toString(QUuid::Id128)};
    std::unique_ptr<ModelContainer> container;
    CloudStorageService service{defaults};
    QStringList trashed;

    CloudFixture()
    {
        auto opened = ModelContainer::open(CatalogSchema::schema(), StoreConfiguration::file(path("catalogue.store")));
        EXPECT_TRUE(opened.hasValue());
        container = std::move(*opened);
        // Stands in for the desktop trash: it notes the path asked for, then renames the file to
        // Corbeille-1, Corbeille-2 and so on under root. The path is noted before the rename, so
        // the numbering starts at 1 and an empty list proves that the trash was not called.
        service.setTrash([this](const QString& item) {
            trashed.append(item);
            return QFile::rename(item, path("Corbeille-") + QString::number(trashed.size()));
        });
    }
    // The settings file is found by name and not placed under root, so it has to be removed
    // separately.
    ~CloudFixture() { QFile::remove(defaults.filePath()); }

    QString path(const QString& relative) const { return root.filePath(relative); }
    QString cloud() const { return path(QStringLiteral("Cloud/Modèles")); }
    // Returns the full path, so that a file can be created and handed to add() in one expression.
    QString write(const QString& relative, const QByteArray& bytes = "solid a\nendsolid a\n")
    {
        TestSupport::writeFile(path(relative), bytes);
        return path(relative);
    }
    // Creates the folder first because the service refuses one that does not exist. It may be
    // called again in the same test: mkpath accepts an existing folder.
    void chooseCloud()
    {
        QDir().mkpath(cloud());
        ASSERT_TRUE(service.setCloudFolder(QUrl::fromLocalFile(cloud())).hasValue());
    }
    ModelContext& context() { return container->mainContext(); }
    // Saves at once, so that a later check for pending changes speaks about the service's own work
    // and not about this insertion. Without a file the object has no location at all.
    Object3D* add(const std::optional<QString>& file, const std::optional<QByteArray>& bookmark = std::nullopt)
    {
        auto* object = new Object3D(QStringLiteral("Dragon"), file ? std::optional<QUrl>(QUrl::fromLocalFile(*file)) : std::nullopt,
                                    QStringLiteral("stl"), 10, QString(), bookmark, std::nullopt, std::nullopt);
        context().insert(object);
        EXPECT_TRUE(context().save().hasValue());
        return object;
    }
    // Turns the callback into a return value by running the event loop until the result arrives,
    // for at most five seconds. If none comes, the expectation fails and a default error is
    // returned, so the caller always has a result to look at.
    Result<QUrl, CloudStorageError> copy(Object3D& object)
    {
        std::optional<Result<QUrl, CloudStorageError>> outcome;
        service.copyToCloudFolder(object, std::nullopt, context(), [&outcome](Result<QUrl, CloudStorageError> r) { outcome = std::move(r); });
        EXPECT_TRUE(QTest::qWaitFor([&] { return outcome.has_value(); }, 5000));
        return outcome ? std::move(*outcome) : Result<QUrl, CloudStorageError>(fail(CloudStorageError{}));
    }
    // An object stored in the folder by the service itself.
    Object3D* storedOnCloud(const QString& original)
    {
        chooseCloud();
        // The device bookmark is real, which lets a test check that it outlives the copy and the
        // way back.
        Object3D* object = add(original, Bookmark::create(QUrl::fromLocalFile(original)).value());
        EXPECT_TRUE(copy(*object).hasValue());
        return object;
    }
};

// An absent bookmark and one that does not resolve both give an empty string, so comparing with an
// expected path fails cleanly in either case.
QString resolvedPath(const std::optional<QByteArray>& bookmark)
{
    if (!bookmark)
        return {};
    auto resolved = Bookmark::resolve(*bookmark);
    return resolved ? resolved->url.toLocalFile() : QString();
}

QString localPath(const std::optional<QUrl>& url) { return url ? url->toLocalFile() : QString(); }

} // namespace

TEST(CloudStorage, TheFolderIsOneSettingWithTheCatalogueMirror)
{
    CloudFixture f;
    EXPECT_FALSE(f.service.cloudFolderURL());
    // A folder that does not exist is refused before anything is written: the key must still be
    // absent.
    EXPECT_FALSE(f.service.setCloudFolder(QUrl::fromLocalFile(f.path(QStringLiteral("absent")))).hasValue());
    EXPECT_FALSE(f.defaults.contains(QString::fromLatin1(CloudStorageService::cloudFolderKey)));

    f.chooseCloud();
    EXPECT_EQ(localPath(f.service.cloudFolderURL()), f.cloud());
    // Choosing a folder stores both a path and a bookmark, and the two must lead to the same
    // place.
    EXPECT_EQ(resolvedPath(f.defaults.value(QString::fromLatin1(CloudStorageService::cloudFolderBookmarkKey)).toByteArray()), f.cloud());
    EXPECT_EQ(CloudFolder::configuredPath(f.defaults), f.cloud()); // what the store's set-up reads

    // A bookmark that no longer resolves falls back to the stored path, which stays as it is.
    f.defaults.setValue(QString::fromLatin1(CloudStorageService::cloudFolderBookmarkKey), QByteArray("not a bookmark"));
    EXPECT_EQ(localPath(f.service.cloudFolderURL()), f.cloud());

    EXPECT_FALSE(f.service.hasShownDuplicateStorageNotice());
    f.service.markDuplicateStorageNoticeShown();
    EXPECT_TRUE(f.service.hasShownDuplicateStorageNotice());
}

TEST(CloudStorage, PathSuffixAfterTheLastComponentNamedLikeTheFolder)
{
    // The suffix is what remains to be looked up under the present folder. A path recorded
    // elsewhere, /Volumes/Ancien/Modèles/Figurines/dragon.stl, gives Figurines and dragon.stl. An
    // empty list means there is nothing to look for.
    const struct {
        const char* file;
        const char* folderName;
        QStringList suffix;
    } cases[] = {
        {"/Volumes/Ancien/Modèles/Figurines/dragon.stl", "Modèles", {"Figurines", "dragon.stl"}},
        {"/a/Modèles/x/Modèles/b/dragon.stl", "Modèles", {"b", "dragon.stl"}}, // the later occurrence
        {"/a/Modèles/x/../y/dragon.stl", "Modèles", {"y", "dragon.stl"}},       // the clean path
        {"/a/b/Modèles", "Modèles", {}},                                         // the folder itself
        {"/a/b/dragon.stl", "Modèles", {}},
        {"/a/b/dragon.stl", "", {}},                                             // a folder with no name ("/")
        {"/a/modèles/dragon.stl", "Modèles", {}},                                // names compare exactly
    };
    for (const auto& c : cases)
        EXPECT_EQ(CloudStorageService::relativeComponents(QUrl::fromLocalFile(QString::fromUtf8(c.file)), QString::fromUtf8(c.folderName)),
                  c.suffix)
            << c.file;
}

TEST(CloudStorage, RelinkFindsTheFileInTheFolderAndRefreshesTheBookmarkOfItsState)
{
    // Runs both states because an object carries two bookmarks, and the state decides which of
    // them a relink may replace.
    for (const bool storedOnCloud : {false, true}) {
        CloudFixture f;
        f.chooseCloud();
        const QString found = f.write(QStringLiteral("Cloud/Modèles/Figurines/dragon.stl"));
        // Nothing exists at this path. The object can be found again only through the part after
        // "Modèles", Figurines/dragon.stl, which was written under the folder above.
        Object3D* object = f.add(f.path(QStringLiteral("Ancien/Modèles/Figurines/dragon.stl")), QByteArray("old device"));
        object->setIsStoredOnCloud(storedOnCloud);
        object->setCloudBookmarkData(QByteArray("old cloud"));
        object->setIsMissing(true);

        const auto located = f.service.locateInCloudFolder(*object);
        ASSERT_TRUE(located);
        EXPECT_EQ(located->url.toLocalFile(), found);
        EXPECT_EQ(resolvedPath(located->bookmark), found);
        EXPECT_TRUE(object->isMissing()); // locating changes nothing

        ASSERT_TRUE(f.service.relinkFromCloudFolder(*object));
        EXPECT_EQ(localPath(object->fileURL()), found);
        EXPECT_FALSE(object->isMissing());
        // Only the bookmark that goes with the current state now leads to the found file; the
        // other keeps its old bytes exactly.
        const auto& refreshed = storedOnCloud ? object->cloudBookmarkData() : object->bookmarkData();
        const auto& untouched = storedOnCloud ? object->bookmarkData() : object->cloudBookmarkData();
        EXPECT_EQ(resolvedPath(refreshed), found) << storedOnCloud;
        EXPECT_EQ(untouched, storedOnCloud ? QByteArray("old device") : QByteArray("old cloud")) << storedOnCloud;
    }
}

TEST(CloudStorage, RelinkWithoutACandidateChangesNothing)
{
    CloudFixture f;
    Object3D* object = f.add(f.path(QStringLiteral("Ancien/Modèles/dragon.stl")));
    object->setIsMissing(true);
    EXPECT_FALSE(f.service.relinkFromCloudFolder(*object)); // no folder chosen
    f.chooseCloud();
    EXPECT_FALSE(f.service.relinkFromCloudFolder(*object)); // nothing at the candidate
    object->setFileURL(QUrl::fromLocalFile(f.path(QStringLiteral("Ancien/Modèles"))));
    EXPECT_FALSE(f.service.relinkFromCloudFolder(*object)); // the folder's own name ends the path
    // With no location there is no suffix to take, so the search ends without a candidate.
    object->setFileURL(std::nullopt);
    EXPECT_FALSE(f.service.relinkFromCloudFolder(*object));
    // Checked after all four refusals: none of them may clear the missing flag.
    EXPECT_TRUE(object->isMissing());
}

TEST(CloudStorage, CopyRecordsTheCopyUnderAFreeNameAndSaves)
{
    CloudFixture f;
    const QString original = f.write(QStringLiteral("Atelier/dragon.stl"), "original bytes");
    f.chooseCloud();
    // dragon.stl and dragon_1.stl are taken by files with other content, so the copy must become
    // dragon_2.stl and leave both names alone.
    f.write(QStringLiteral("Cloud/Modèles/dragon.stl"), "other");
    f.write(QStringLiteral("Cloud/Modèles/dragon_1.stl"), "other");
    const QByteArray deviceBookmark = Bookmark::create(QUrl::fromLocalFile(original)).value();
    Object3D* object = f.add(original, deviceBookmark);

    const auto copied = f.copy(*object);
    ASSERT_TRUE(copied.hasValue()) << copied.error().description().toStdString();
    const QString destination = f.cloud() + QStringLiteral("/dragon_2.stl");
    EXPECT_EQ(copied.value().toLocalFile(), destination);
    EXPECT_EQ(TestSupport::readFile(destination), "original bytes");
    EXPECT_EQ(TestSupport::readFile(original), "original bytes"); // never moved
    EXPECT_EQ(TestSupport::readFile(f.cloud() + QStringLiteral("/dragon.stl")), "other");

    // The former location is recorded here before fileURL moves to the copy. A later restore
    // depends on it to find the way back.
    EXPECT_EQ(localPath(object->originalFileURL()), original);
    EXPECT_EQ(localPath(object->fileURL()), destination);
    EXPECT_TRUE(object->isStoredOnCloud());
    // The device bookmark stays next to the new cloud bookmark, since it still leads to the
    // original.
    EXPECT_EQ(object->bookmarkData(), deviceBookmark);
    EXPECT_EQ(resolvedPath(object->cloudBookmarkData()), destination);
    // The service saves the record itself; the caller has nothing left to save.
    EXPECT_FALSE(f.context().hasChanges());
}

TEST(CloudStorage, CopyNamesWithoutExtensionAndTheHundredthConflict)
{
    CloudFixture f;
    f.chooseCloud();
    // No extension: the numbered name gets no final point.
    f.write(QStringLiteral("Cloud/Modèles/plaque"));
    Object3D* plaque = f.add(f.write(QStringLiteral("Atelier/plaque")));
    EXPECT_EQ(f.copy(*plaque).value().toLocalFile(), f.cloud() + QStringLiteral("/plaque_1"));

    // cube.stl and cube_1.stl to cube_99.stl taken: nothing is copied.
    f.write(QStringLiteral("Cloud/Modèles/cube.stl"));
    // With cube.stl this makes a hundred taken names. The numbering stops at 99, so the copy is
    // refused and cube_100.stl is not tried.
    for (int n = 1; n <= 99; ++n)
        f.write(QStringLiteral("Cloud/Modèles/cube_%1.stl").arg(n));
    Object3D* cube = f.add(f.write(QStringLiteral("Atelier/cube.stl")));
    const auto refused = f.copy(*cube);
    ASSERT_FALSE(refused.hasValue());
    EXPECT_EQ(refused.error().description(), QStringLiteral("Trop de conflits de nommage"));
    EXPECT_FALSE(QFile::exists(f.cloud() + QStringLiteral("/cube_100.stl")));
    // 102 = plaque, plaque_1, cube.stl and the 99 numbered cubes. Hidden files are listed as well,
    // so a leftover temporary file with a leading dot would raise the count.
    EXPECT_EQ(QDir(f.cloud()).entryList(QDir::Files | QDir::Hidden).size(), 102); // no temporary file left
    EXPECT_FALSE(cube->isStoredOnCloud());
}

TEST(CloudStorage, CopyErrorsLeaveTheRecordAsItWas)
{
    CloudFixture f;
    Object3D* noLocation = f.add(std::nullopt);
    // Before the folder is examined: none is chosen yet.
    EXPECT_EQ(f.copy(*noLocation).error().description(), QStringLiteral("Fichier source introuvable"));

    Object3D* object = f.add(f.write(QStringLiteral("Atelier/dragon.stl")));
    EXPECT_EQ(f.copy(*object).error().description(), QStringLiteral("Dossier cloud non configuré dans les paramètres"));
    f.chooseCloud();
    // The setting remains but the folder behind it is gone, which must be told apart from a folder
    // that was never chosen.
    QDir(f.cloud()).removeRecursively();
    EXPECT_EQ(f.copy(*object).error().description(), QStringLiteral("Impossible d'accéder au dossier cloud"));
    // The folder has to be back for the next case, or its own error would hide the one about the
    // source file.
    QDir().mkpath(f.cloud());
    object->setFileURL(QUrl::fromLocalFile(f.path(QStringLiteral("Atelier/absent.stl"))));
    EXPECT_EQ(f.copy(*object).error().description(), QStringLiteral("Impossible d'accéder au fichier source"));
    // After every refusal the record must look as if no copy had been asked for, and the folder
    // must hold no partial file.
    EXPECT_FALSE(object->isStoredOnCloud());
    EXPECT_FALSE(object->originalFileURL());
    EXPECT_TRUE(QDir(f.cloud()).isEmpty());

    EXPECT_EQ((CloudStorageError{Kind::copyFailed, QStringLiteral("disque plein")}.description()),
              QStringLiteral("Erreur de copie : disque plein"));
}

TEST(CloudStorage, RestorePutsTheCopyInTheTrashAndPointsBackAtTheOriginal)
{
    CloudFixture f;
    const QString original = f.write(QStringLiteral("Atelier/dragon.stl"));
    Object3D* object = f.storedOnCloud(original);
    const QString copy = localPath(object->fileURL());
    const auto deviceBookmark = object->bookmarkData();

    ASSERT_TRUE(f.service.restoreToOriginalLocation(*object, f.context()).hasValue());
    // The trash is asked once, for the copy and not for the original.
    EXPECT_EQ(f.trashed, QStringList{copy});
    EXPECT_FALSE(QFile::exists(copy));
    EXPECT_EQ(localPath(object->fileURL()), original);
    EXPECT_EQ(localPath(object->originalFileURL()), original); // kept
    EXPECT_FALSE(object->isStoredOnCloud());
    EXPECT_FALSE(object->cloudBookmarkData());
    EXPECT_EQ(object->bookmarkData(), deviceBookmark);
    EXPECT_FALSE(f.context().hasChanges());

    // The original location is still recorded, so this second call gets past that check and is
    // refused because the object is no longer stored in the folder.
    const auto again = f.service.restoreToOriginalLocation(*object, f.context());
    ASSERT_FALSE(again.hasValue());
    EXPECT_EQ(again.error().description(), QStringLiteral("Le fichier n'est pas stocké dans le dossier cloud"));

    // This object is neither stored in the folder nor has a recorded original. The message names
    // the missing original, so that check comes first.
    Object3D* never = f.add(original);
    EXPECT_EQ(f.service.restoreToOriginalLocation(*never, f.context()).error().description(),
              QStringLiteral("Pas d'emplacement d'origine disponible"));
    EXPECT_TRUE(QFile::exists(original));
}

TEST(CloudStorage, RestoreDeletesWhatTheTrashRefusesAndSucceedsWhenNothingCanBeRemoved)
{
    CloudFixture f;
    Object3D* object = f.storedOnCloud(f.write(QStringLiteral("Atelier/dragon.stl")));
    const QString copy = localPath(object->fileURL());
    // A trash that refuses makes the service delete the copy itself. That is acceptable only
    // because the original exists, as the next test shows.
    f.service.setTrash([](const QString&) { return false; });
    ASSERT_TRUE(f.service.restoreToOriginalLocation(*object, f.context()).hasValue());
    EXPECT_FALSE(QFile::exists(copy));

    Object3D* gone = f.storedOnCloud(f.write(QStringLiteral("Atelier/cube.stl")));
    QFile::remove(localPath(gone->fileURL())); // neither trash nor deletion can act
    // A copy that cannot be removed does not stop the restore: the original is there, so the
    // record still goes back to it.
    ASSERT_TRUE(f.service.restoreToOriginalLocation(*gone, f.context()).hasValue());
    EXPECT_FALSE(gone->isStoredOnCloud());
}

TEST(CloudStorage, RestoreNeverRemovesTheOnlyCopyNorAnythingOutsideTheFolder)
{
    CloudFixture f;
    // The original is gone: the copy in the folder is all that is left, so it stays.
    const QString original = f.write(QStringLiteral("Atelier/dragon.stl"));
    Object3D* object = f.storedOnCloud(original);
    const QString copy = localPath(object->fileURL());
    // From here on the copy is the only file left. Restoring must fail before it touches the file
    // or the record, so every field checked below keeps its value.
    QFile::remove(original);
    const auto refused = f.service.restoreToOriginalLocation(*object, f.context());
    ASSERT_FALSE(refused.hasValue());
    EXPECT_EQ(refused.error().kind, Kind::originalFileMissing);
    EXPECT_TRUE(QFile::exists(copy));
    EXPECT_TRUE(object->isStoredOnCloud());
    EXPECT_EQ(localPath(object->fileURL()), copy);
    EXPECT_TRUE(f.trashed.isEmpty());

    // A location outside the folder (a planted record, a link out of it) or the original
    // itself is never removed; the record still goes back.
    QDir().mkpath(f.path(QStringLiteral("Ailleurs")));
    QFile::link(f.path(QStringLiteral("Ailleurs")), f.cloud() + QStringLiteral("/lien"));
    const QString outside = f.write(QStringLiteral("Ailleurs/précieux.stl"));
    const QString inFolder = f.write(QStringLiteral("Cloud/Modèles/seul.stl"));
    // Four locations whose file must stay: one plainly outside, one through the link, one climbing
    // out with "..", and one that is its own original. The second and third begin with the
    // folder's path, so comparing the start of the text would wrongly take them as inside.
    const struct {
        QString location;
        QString original;
    } planted[] = {
        {outside, f.write(QStringLiteral("Atelier/a.stl"))},
        {f.cloud() + QStringLiteral("/lien/précieux.stl"), f.write(QStringLiteral("Atelier/b.stl"))},
        {f.cloud() + QStringLiteral("/../../Ailleurs/précieux.stl"), f.write(QStringLiteral("Atelier/c.stl"))},
        {inFolder, inFolder},
    };
    for (const auto& p : planted) {
        Object3D* record = f.add(p.location);
        record->setIsStoredOnCloud(true);
        record->setOriginalFileURL(QUrl::fromLocalFile(p.original));
        ASSERT_TRUE(f.service.restoreToOriginalLocation(*record, f.context()).hasValue()) << p.location.toStdString();
        // Keeping the file is not an error: the restore succeeds and the record points at its
        // original.
        EXPECT_EQ(localPath(record->fileURL()), p.original);
    }
    EXPECT_TRUE(QFile::exists(outside));
    EXPECT_TRUE(QFile::exists(inFolder));
    EXPECT_TRUE(f.trashed.isEmpty());
}

TEST(CloudStorage, TheDesktopTrashReceivesTheCopy)
{
    CloudFixture f;
    Object3D* object = f.storedOnCloud(f.write(QStringLiteral("Atelier/dragon.stl")));
    const QString copy = localPath(object->fileURL());
    // Has no replacement trash set, unlike the fixture's service, yet reads the same settings and
    // so works on the same cloud folder.
    CloudStorageService desktop(f.defaults); // the real trash, in the test's private data folder
    QDir().mkpath(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation));
    ASSERT_TRUE(desktop.restoreToOriginalLocation(*object, f.context()).hasValue());
    EXPECT_FALSE(QFile::exists(copy));
    const QString trash = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/Trash/files");
    // Compares the whole listing, so the trash must hold this one file, under the copy's own name.
    EXPECT_EQ(QDir(trash).entryList(QDir::Files), QStringList{QFileInfo(copy).fileName()});
}

TEST(CloudStorage, RelinkNeverFollowsALinkOutOfTheFolder)
{
    CloudFixture f;
    f.chooseCloud();
    const QString outside = f.write(QStringLiteral("Ailleurs/Figurines/dragon.stl"));
    const QString inside = f.write(QStringLiteral("Cloud/Modèles/Vrai/dragon.stl"));
    // Three links inside the folder: a folder and a file that lead out to Ailleurs, and a shortcut
    // to Vrai, which stays inside. Only the target decides, so the first two must not be followed
    // and the third may be.
    ASSERT_TRUE(QFile::link(f.path(QStringLiteral("Ailleurs/Figurines")), f.cloud() + QStringLiteral("/Figurines")));
    ASSERT_TRUE(QFile::link(outside, f.cloud() + QStringLiteral("/dragon.stl")));
    ASSERT_TRUE(QFile::link(f.cloud() + QStringLiteral("/Vrai"), f.cloud() + QStringLiteral("/Raccourci")));
    const struct {
        const char* recorded;
        QString found; // empty: not found
    } cases[] = {
        {"Ancien/Modèles/Figurines/dragon.stl", {}}, // a linked folder leading out
        {"Ancien/Modèles/dragon.stl", {}},           // a linked file leading out
        {"Ancien/Modèles/Raccourci/dragon.stl", f.cloud() + QStringLiteral("/Raccourci/dragon.stl")}, // a link inside
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.recorded);
        Object3D* object = f.add(f.path(QString::fromUtf8(c.recorded)));
        object->setIsMissing(true);
        const auto located = f.service.locateInCloudFolder(*object);
        EXPECT_EQ(located.has_value(), !c.found.isEmpty());
        EXPECT_EQ(f.service.relinkFromCloudFolder(*object), !c.found.isEmpty());
        // When nothing is found the recorded path stays as it was. When the inner link is
        // followed, the location keeps the link's name, Raccourci/dragon.stl, and not the resolved
        // Vrai/dragon.stl.
        EXPECT_EQ(localPath(object->fileURL()), c.found.isEmpty() ? f.path(QString::fromUtf8(c.recorded)) : c.found);
    }
    EXPECT_TRUE(QFile::exists(inside));
}
