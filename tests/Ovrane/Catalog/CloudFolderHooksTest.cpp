// The catalogue state reaching the cloud storage service through its work hooks: a file that
// stops answering is found again in the cloud folder, keeping a file in the folder and taking
// it back out (with the service's errors), and the notice about files kept twice.
#include "CatalogFixture.h"

#include "Bookmarks/Bookmark.h"
#include "Catalog/CloudStorageHooks.h"
#include "Cloud/CloudStorageService.h"
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>

#include <functional>
#include <utility>
#include <vector>

namespace {

struct CloudHooksFixture : CatalogFixture {
    CloudStorageService cloud{defaults};
    CatalogWorkHooks hooks;
    std::vector<std::function<void()>> heldCopies;

    CloudHooksFixture()
    {
        QDir().mkpath(cloudFolder());
        EXPECT_TRUE(cloud.setCloudFolder(QUrl::fromLocalFile(cloudFolder())).hasValue());
        cloud.setTrash([](const QString&) { return false; });
        CloudStorageHooks::fill(hooks, cloud);
        state->setWorkHooks(hooks);
    }
    // The copies asked for from now on wait until releaseCopies(), so a test sees them under way.
    void holdCopies()
    {
        CatalogWorkHooks held = hooks;
        held.copyToCloudFolder = [this](Object3D& object, ModelContext& context, auto done) {
            heldCopies.push_back([this, &object, &context, done] { hooks.copyToCloudFolder(object, context, done); });
        };
        state->setWorkHooks(held);
    }
    // Lets the held copies go; the next ones run at once.
    void releaseCopies()
    {
        state->setWorkHooks(hooks);
        for (const auto& copy : std::exchange(heldCopies, {}))
            copy();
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

TEST(CatalogCloudHooks, AFileThatStopsAnsweringIsFoundAgainInTheCloudFolder)
{
    CloudHooksFixture f;
    const QString moved = f.write(QStringLiteral("Nuage/Modèles/Figurines/dragon.stl"));
    Object3D* object = f.add(QStringLiteral("Dragon"));
    object->setFileURL(QUrl::fromLocalFile(f.dir.filePath(QStringLiteral("Ancien/Modèles/Figurines/dragon.stl"))));
    f.saveAndReload();
    f.insights->insight(*object)->setIsMissing(true);

    f.state->background().refreshAvailability(object);
    EXPECT_FALSE(f.insights->insight(*object)->isMissing());
    EXPECT_FALSE(f.deviceFiles.isMissing(*object));
    EXPECT_EQ(object->fileURL(), QUrl::fromLocalFile(moved));
    EXPECT_EQ(Bookmark::resolve(object->bookmarkData().value_or(QByteArray())).value().url, QUrl::fromLocalFile(moved));
}

TEST(CatalogCloudHooks, TakingAnObjectOutOfTheFolderShowsWhyItCannot)
{
    CloudHooksFixture f;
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
TEST(CatalogCloudHooks, KeepingAFileInTheFolderPointsAtTheCopyAndRaisesTheNoticeOnce)
{
    CloudHooksFixture f;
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

    f.holdCopies();
    f.state->edits().copyToCloudFolder(dragon);
    EXPECT_TRUE(f.state->edits().isCopyingToCloudFolder(dragon));
    f.state->edits().copyToCloudFolder(dragon); // a second press while it runs does nothing
    EXPECT_EQ(f.heldCopies.size(), 1u);
    f.releaseCopies();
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
TEST(CatalogCloudHooks, AFailedCopyShowsWhyAndLeavesTheRecordAndTheNotice)
{
    struct Case {
        const char* name;
        std::function<void(CloudHooksFixture&, Object3D&)> arrange;
        QString error;
    };
    const std::vector<Case> cases{
        {"no folder chosen", [](CloudHooksFixture& f, Object3D&) { f.defaults.clear(); },
         QStringLiteral("Dossier cloud non configuré dans les paramètres")},
        {"folder gone", [](CloudHooksFixture& f, Object3D&) { QDir(f.cloudFolder()).removeRecursively(); },
         QStringLiteral("Impossible d'accéder au dossier cloud")},
        {"file gone", [](CloudHooksFixture& f, Object3D&) { QFile::remove(f.dir.filePath(QStringLiteral("Atelier/dragon.stl"))); },
         QStringLiteral("Impossible d'accéder au fichier source")},
        {"no location", [](CloudHooksFixture&, Object3D& object) { object.setFileURL(std::nullopt); },
         QStringLiteral("Fichier source introuvable")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CloudHooksFixture f;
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
