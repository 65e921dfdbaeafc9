/*
 * Checks the limits applied to a model's file size and triangle count, and the French messages of
 * the loading errors. Both limits are inclusive: the exact maximum passes and one more is refused.
 * The file cases use a temporary directory that is removed with its contents when the test ends.
 */
#include "Geometry/ModelLoadingLimits.h"
#include "Geometry/SceneLoadingError.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

TEST(ModelLoadingLimits, FileSizeAtTheBoundaryAndMissingFiles)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("modèle.stl"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_TRUE(file.resize(ModelLoadingLimits::maximumFileSize)); // sparse
    file.close();
    EXPECT_TRUE(ModelLoadingLimits::checkFileSize(path, ModelLoadingLimits::maximumFileSize));
    // Grows the same file by a single byte, so only the limit can explain the change of outcome.
    ASSERT_TRUE(QFile::resize(path, ModelLoadingLimits::maximumFileSize + 1));
    const auto refused = ModelLoadingLimits::checkFileSize(path, ModelLoadingLimits::maximumFileSize);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), SceneLoadingError::tooLarge());
    // A missing file passes even with a limit of 10 bytes; this check does not report absence.
    EXPECT_TRUE(ModelLoadingLimits::checkFileSize(dir.filePath(QStringLiteral("absent.stl")), 10));

    // Something is there but its size cannot be read (a link that loops): unreadable, not too large.
    const QString loop = dir.filePath(QStringLiteral("boucle.stl"));
    ASSERT_TRUE(QFile::link(loop, loop));
    // The format name given here is carried into the error, which uses it in its message.
    const auto unreadable = ModelLoadingLimits::checkFileSize(loop, 10, QStringLiteral("STL"));
    ASSERT_FALSE(unreadable);
    EXPECT_EQ(unreadable.error(), SceneLoadingError::unreadable(QStringLiteral("STL")));

    // Four million triangles are still accepted; the next one is not.
    EXPECT_TRUE(ModelLoadingLimits::checkTriangleCount(4'000'000));
    EXPECT_FALSE(ModelLoadingLimits::checkTriangleCount(4'000'001));
}

TEST(SceneLoadingError, FrenchDescriptions)
{
    EXPECT_EQ(SceneLoadingError::unreadableFormat(QStringLiteral("FBX")).description(),
              QStringLiteral("Ovrane ne sait pas lire la géométrie d'un fichier FBX."));
    EXPECT_EQ(SceneLoadingError::decoderMissing(QStringLiteral("3MF")).description(),
              QStringLiteral("Ce fichier 3MF n'a pas pu être lu."));
    EXPECT_EQ(SceneLoadingError::unreadable(QStringLiteral("STL")).description(),
              QStringLiteral("Ce fichier STL n'a pas pu être lu."));
    EXPECT_EQ(SceneLoadingError::withoutGeometry().description(), QStringLiteral("Ce fichier ne contient aucune géométrie."));
    EXPECT_EQ(SceneLoadingError::tooLarge().description(),
              QStringLiteral("Ce modèle est trop lourd pour être affiché sur cet appareil."));
    // Both errors read the same to the user for a given format, so equality has to compare the
    // kind of error and not its text.
    EXPECT_NE(SceneLoadingError::unreadable(QStringLiteral("STL")), SceneLoadingError::decoderMissing(QStringLiteral("STL")));
}
