#include "Bookmarks/Bookmark.h"
#include "Cloud/CloudFolder.h"
#include "Defaults/UserDefaults.h"
#include "Services/FileAnalyzers.h"
#include "TestSupport.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstring>

namespace {

// A binary STL of one triangle.
QByteArray oneTriangleSTL()
{
    QByteArray bytes(84 + 50, '\0');
    const quint32 count = 1;
    std::memcpy(bytes.data() + 80, &count, 4);
    const float values[12] = {0, 0, 1, 0, 0, 0, 10, 0, 0, 0, 10, 0};
    std::memcpy(bytes.data() + 84, values, sizeof values);
    return bytes;
}

template <class T>
std::optional<T> wait(QFuture<std::optional<T>> future)
{
    future.waitForFinished();
    return future.result();
}

} // namespace

TEST(FileAnalyzers, AnalysesThroughTheBookmarkOrAnswerNone)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Pièce.STL")); // upper case: still an STL
    TestSupport::writeFile(path, oneTriangleSTL());
    const auto bookmark = Bookmark::create(QUrl::fromLocalFile(path));
    ASSERT_TRUE(bookmark);

    FileAnalyzers analyzers;
    const std::optional<MeshInspection> inspection = wait(analyzers.meshInspection(*bookmark));
    ASSERT_TRUE(inspection);
    EXPECT_EQ(inspection->triangleCount, 1);
    EXPECT_TRUE(inspection->topology);
    const std::optional<STLFileReport> report = wait(analyzers.stlReport(*bookmark));
    ASSERT_TRUE(report);
    EXPECT_EQ(report->inspection.triangleCount, 1);

    // The storage kind, against the cloud folder chosen in the analysers' preferences.
    UserDefaults defaults(QStringLiteral("FileAnalyzersTest"));
    ASSERT_TRUE(CloudFolder::choose(defaults, dir.path()));
    EXPECT_EQ(wait(FileAnalyzers(&defaults).fileLocation(*bookmark)), FileLocationKind::cloud);
    defaults.clear();

    // Cancelled between the steps: no result although the file reads.
    EXPECT_FALSE(FileAnalyzers::inspectMesh(*bookmark, [] { return true; }));
    EXPECT_FALSE(FileAnalyzers::makeSTLReport(*bookmark, [] { return true; }));

    // A bookmark that no longer resolves: nothing, and nothing thrown.
    ASSERT_TRUE(QFile::remove(path));
    EXPECT_FALSE(wait(analyzers.meshInspection(*bookmark)));
    EXPECT_FALSE(wait(analyzers.stlReport(*bookmark)));
    EXPECT_FALSE(wait(analyzers.fileLocation(*bookmark)));
    EXPECT_FALSE(wait(analyzers.meshInspection(QByteArray("not a bookmark"))));
}
