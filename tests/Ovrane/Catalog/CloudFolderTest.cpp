// The catalogue state reaching the cloud storage service it is given: a file that
// stops answering is found again in the cloud folder, and taking an object out of the folder
// shows the service's error.
#include "CatalogFixture.h"

#include "Bookmarks/Bookmark.h"
#include "Cloud/CloudStorageService.h"
#include "TestSupport.h"

#include <QDir>
#include <QFile>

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
};

} // namespace

TEST(CatalogCloudFolder, AFileThatStopsAnsweringIsFoundAgainInTheCloudFolder)
{
    CloudFolderFixture f;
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
