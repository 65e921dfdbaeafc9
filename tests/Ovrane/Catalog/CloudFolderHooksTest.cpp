// The catalogue state reaching the cloud storage service through its work hooks: a file that
// stops answering is found again in the cloud folder, and taking an object out of the folder
// shows the service's error.
#include "CatalogFixture.h"

#include "Bookmarks/Bookmark.h"
#include "Catalog/CloudStorageHooks.h"
#include "Cloud/CloudStorageService.h"
#include "TestSupport.h"

#include <QDir>
#include <QFile>

namespace {

struct CloudHooksFixture : CatalogFixture {
    CloudStorageService cloud{defaults};

    CloudHooksFixture()
    {
        QDir().mkpath(cloudFolder());
        EXPECT_TRUE(cloud.setCloudFolder(QUrl::fromLocalFile(cloudFolder())).hasValue());
        cloud.setTrash([](const QString&) { return false; });
        CatalogWorkHooks hooks;
        CloudStorageHooks::fill(hooks, cloud);
        state->setWorkHooks(hooks);
    }
    QString cloudFolder() const { return dir.filePath(QStringLiteral("Nuage/Modèles")); }
    QString write(const QString& relative)
    {
        TestSupport::writeFile(dir.filePath(relative), "solid x\nendsolid x\n");
        return dir.filePath(relative);
    }
};

} // namespace

TEST(CatalogCloudHooks, AFileThatStopsAnsweringIsFoundAgainInTheCloudFolder)
{
    CloudHooksFixture f;
    const QString moved = f.write(QStringLiteral("Nuage/Modèles/Figurines/dragon.stl"));
    Object3D* object = f.add(QStringLiteral("Dragon"));
    object->setFileURL(QUrl::fromLocalFile(f.dir.filePath(QStringLiteral("Ancien/Modèles/Figurines/dragon.stl"))));
    f.saveAndReload();
    f.insights->insight(*object)->setIsMissing(true);

    f.state->refreshAvailability(object);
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
    f.state->restoreToOriginalLocation(object);
    ASSERT_TRUE(f.state->lastError());
    EXPECT_EQ(f.state->lastError()->description(),
              QStringLiteral("Fichier d'origine introuvable : la copie du dossier cloud est conservée"));
    EXPECT_TRUE(QFile::exists(copy));

    f.write(QStringLiteral("Atelier/dragon.stl"));
    f.state->setLastError(std::nullopt);
    const qint64 revision = f.state->catalogRevision();
    f.state->restoreToOriginalLocation(object);
    EXPECT_FALSE(f.state->lastError());
    EXPECT_FALSE(QFile::exists(copy));
    EXPECT_EQ(object->fileURL(), QUrl::fromLocalFile(original));
    EXPECT_FALSE(object->isStoredOnCloud());
    EXPECT_GT(f.state->catalogRevision(), revision);
}
