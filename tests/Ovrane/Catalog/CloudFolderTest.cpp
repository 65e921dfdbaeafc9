// The catalogue state reaching the cloud storage service it is given: a file that stops
// answering is found again in the cloud folder, keeping a file in the folder and taking it back
// out (with the service's errors), and the notice about files kept twice.
#include "CatalogFixture.h"

#include "Bookmarks/Bookmark.h"
#include "Cloud/CloudStorageService.h"
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTest>

#include <functional>
#include <utility>
#include <vector>

namespace {

struct CloudFolderFixture : CatalogFixture {
    CloudStorageService cloud{defaults};

    CloudFolderFixture()
    {
        QDir().mkpath(cloudFolder());
        EXPECT_TRUE(cloud.setCloudFolder(QUrl::fromLocalFile(cloudFolder())).hasValue());
        cloud.setTrash([](const QString&) { return false; });
        state = std::make_unique<LibraryViewModel>(
            context(), *insights, LibraryViewModel::Services{&searchIndex, nullptr, &deviceFiles, &undoManager, nullptr, &cloud});
    }
    QString cloudFolder() const { return dir.filePath(QStringLiteral("Nuage/Modèles")); }
    QString write(const QString& relative)
    {
        TestSupport::writeFile(dir.filePath(relative), "solid x\nendsolid x\n");
        return dir.filePath(relative);
    }
    // An object whose file is written at `relative`.
    Object3D* addWithFile(const QString& name, const QString& relative)
    {
        Object3D* object = add(name);
        object->setFileURL(QUrl::fromLocalFile(write(relative)));
        return object;
    }
};

QString localPath(const std::optional<QUrl>& url)
{
    return url ? url->toLocalFile() : QString();
}

} // namespace

TEST(CatalogCloudFolder, AFileThatStopsAnsweringIsFoundAgainInTheCloudFolder)
{
    CloudFolderFixture f;
    const QString moved = f.write(QStringLiteral("Nuage/Modèles/Figurines/dragon.stl"));
    Object3D* object = f.add(QStringLiteral("Dragon"));
    object->setFileURL(QUrl::fromLocalFile(f.dir.filePath(QStringLiteral("Ancien/Modèles/Figurines/dragon.stl"))));
    f.saveAndReload();
    f.insights->insight(*object)->setIsMissing(true);

    f.state->background().refreshAvailability(object); // probed off the GUI thread
    ASSERT_TRUE(QTest::qWaitFor([&] { return !f.insights->insight(*object)->isMissing(); }, 5000));
    EXPECT_FALSE(f.deviceFiles.isMissing(*object));
    EXPECT_EQ(object->fileURL(), QUrl::fromLocalFile(moved));
    EXPECT_EQ(Bookmark::resolve(object->bookmarkData().value_or(QByteArray())).value().url, QUrl::fromLocalFile(moved));
}

TEST(CatalogCloudFolder, TakingAnObjectOutOfTheFolderShowsWhyItCannot)
{
    CloudFolderFixture f;
    const QString original = f.write(QStringLiteral("Atelier/dragon.stl"));
    const QString copy = f.write(QStringLiteral("Nuage/Modèles/dragon.stl"));
    Object3D* object = f.add(QStringLiteral("Dragon"));
    object->setFileURL(QUrl::fromLocalFile(copy));
    object->setOriginalFileURL(QUrl::fromLocalFile(original));
    object->setIsStoredOnCloud(true);
    f.saveAndReload();

    QFile::remove(original);
    f.state->edits().restoreToOriginalLocation(object);
    ASSERT_TRUE(f.state->status().lastError());
    EXPECT_EQ(f.state->status().lastError()->description(),
              QStringLiteral("Fichier d'origine introuvable : la copie du dossier cloud est conservée"));
    EXPECT_TRUE(QFile::exists(copy));

    f.write(QStringLiteral("Atelier/dragon.stl"));
    f.state->status().setLastError(std::nullopt);
    const qint64 revision = f.state->snapshot().catalogRevision();
    f.state->edits().restoreToOriginalLocation(object);
    EXPECT_FALSE(f.state->status().lastError());
    EXPECT_FALSE(QFile::exists(copy));
    EXPECT_EQ(object->fileURL(), QUrl::fromLocalFile(original));
    EXPECT_FALSE(object->isStoredOnCloud());
    EXPECT_GT(f.state->snapshot().catalogRevision(), revision);
}

// Keeping a file in the folder: copied off the main thread, the record points at the copy and
// is saved, the original stays; the first copy that succeeds raises the notice, once.
TEST(CatalogCloudFolder, KeepingAFileInTheFolderPointsAtTheCopyAndRaisesTheNoticeOnce)
{
    CloudFolderFixture f;
    Object3D* dragon = f.addWithFile(QStringLiteral("Dragon"), QStringLiteral("Atelier/dragon.stl"));
    Object3D* socle = f.addWithFile(QStringLiteral("Socle"), QStringLiteral("Atelier/socle.stl"));
    const QString original = localPath(dragon->fileURL());
    f.saveAndReload();
    f.insights->insight(*dragon)->setFileLocation(FileLocationKind::local);
    QStringList notices;
    QObject::connect(&f.state->edits(), &CatalogEdits::duplicateStorageNoticeDue,
                     [&](Object3D* object) { notices.append(object->name()); });
    QSignalSpy changes(&f.state->edits(), &CatalogEdits::cloudCopiesChanged);
    const qint64 revision = f.state->snapshot().catalogRevision();

    // The copy's end comes back through the event loop: until then it is under way.
    f.state->edits().copyToCloudFolder(dragon);
    EXPECT_TRUE(f.state->edits().isCopyingToCloudFolder(dragon));
    f.state->edits().copyToCloudFolder(dragon); // a second press while it runs does nothing
    EXPECT_EQ(changes.count(), 1);
    ASSERT_TRUE(waitUntil([&] { return !f.state->edits().isCopyingToCloudFolder(dragon); }));
    EXPECT_EQ(changes.count(), 2);
    EXPECT_FALSE(f.state->status().lastError());
    const QString copy = f.cloudFolder() + QStringLiteral("/dragon.stl");
    EXPECT_EQ(QDir(f.cloudFolder()).entryList(QDir::Files), QStringList{"dragon.stl"});
    EXPECT_TRUE(QFile::exists(original));
    EXPECT_EQ(localPath(dragon->fileURL()), copy);
    EXPECT_EQ(localPath(dragon->originalFileURL()), original);
    EXPECT_TRUE(dragon->isStoredOnCloud());
    EXPECT_FALSE(f.context().hasChanges());
    EXPECT_FALSE(f.insights->insight(*dragon)->fileLocation()); // told again
    EXPECT_GT(f.state->snapshot().catalogRevision(), revision);
    EXPECT_EQ(notices, QStringList{"Dragon"});
    EXPECT_EQ(f.defaults.boolValue(QString::fromLatin1(CloudStorageService::duplicateStorageNoticeShownKey)), true);

    // Already kept there: pressing again would lose the way back to the original.
    f.state->edits().copyToCloudFolder(dragon);
    EXPECT_FALSE(f.state->edits().isCopyingToCloudFolder(dragon));
    EXPECT_EQ(localPath(dragon->originalFileURL()), original);

    f.state->edits().copyToCloudFolder(socle);
    ASSERT_TRUE(waitUntil([&] { return !f.state->edits().isCopyingToCloudFolder(socle); }));
    EXPECT_TRUE(socle->isStoredOnCloud());
    EXPECT_EQ(notices, QStringList{"Dragon"}); // shown once, whatever the next copies

    // Taking it back out makes it local again, and it can be kept in the folder again.
    f.state->edits().restoreToOriginalLocation(dragon);
    EXPECT_FALSE(QFile::exists(copy));
    f.state->edits().copyToCloudFolder(dragon);
    ASSERT_TRUE(waitUntil([&] { return !f.state->edits().isCopyingToCloudFolder(dragon); }));
    EXPECT_EQ(localPath(dragon->fileURL()), copy);
    EXPECT_EQ(localPath(dragon->originalFileURL()), original);
}

// A copy that cannot be made shows the service's French text and changes neither the record
// nor the notice.
TEST(CatalogCloudFolder, AFailedCopyShowsWhyAndLeavesTheRecordAndTheNotice)
{
    struct Case {
        const char* name;
        std::function<void(CloudFolderFixture&, Object3D&)> arrange;
        QString error;
    };
    const std::vector<Case> cases{
        {"no folder chosen", [](CloudFolderFixture& f, Object3D&) { f.defaults.clear(); },
         QStringLiteral("Dossier cloud non configuré dans les paramètres")},
        {"folder gone", [](CloudFolderFixture& f, Object3D&) { QDir(f.cloudFolder()).removeRecursively(); },
         QStringLiteral("Impossible d'accéder au dossier cloud")},
        {"file gone", [](CloudFolderFixture& f, Object3D&) { QFile::remove(f.dir.filePath(QStringLiteral("Atelier/dragon.stl"))); },
         QStringLiteral("Impossible d'accéder au fichier source")},
        {"no location", [](CloudFolderFixture&, Object3D& object) { object.setFileURL(std::nullopt); },
         QStringLiteral("Fichier source introuvable")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CloudFolderFixture f;
        Object3D* dragon = f.addWithFile(QStringLiteral("Dragon"), QStringLiteral("Atelier/dragon.stl"));
        f.saveAndReload();
        c.arrange(f, *dragon);
        const std::optional<QUrl> location = dragon->fileURL();
        int notices = 0;
        QObject::connect(&f.state->edits(), &CatalogEdits::duplicateStorageNoticeDue, [&] { ++notices; });

        f.state->edits().copyToCloudFolder(dragon);
        ASSERT_TRUE(waitUntil([&] { return !f.state->edits().isCopyingToCloudFolder(dragon); }));
        ASSERT_TRUE(f.state->status().lastError());
        EXPECT_EQ(f.state->status().lastError()->description(), c.error);
        EXPECT_FALSE(dragon->isStoredOnCloud());
        EXPECT_FALSE(dragon->originalFileURL());
        EXPECT_EQ(dragon->fileURL(), location);
        EXPECT_EQ(notices, 0);
        EXPECT_FALSE(f.cloud.hasShownDuplicateStorageNotice());
    }
}
