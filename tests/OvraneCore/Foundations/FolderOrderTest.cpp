// The core module's folders stand in one order, and a folder includes only the folders before
// it (or itself), so no include cycle can form between them:
//   resources -> preferences -> formats -> geometry -> model files -> printing -> store
//   -> file access -> backup -> cloud -> sync -> preview -> style -> views
// The last two make the views library; everything before them is the data code.
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QStringList>

#include <gtest/gtest.h>

namespace {

const QStringList folderOrder{
    QStringLiteral("Resources"), QStringLiteral("Preferences"), QStringLiteral("Formats"),   QStringLiteral("Geometry"),
    QStringLiteral("ModelFiles"), QStringLiteral("Printing"),  QStringLiteral("Store"),
    QStringLiteral("FileAccess"), QStringLiteral("Backup"),    QStringLiteral("Cloud"),
    QStringLiteral("Sync"),
    QStringLiteral("Preview"),
    QStringLiteral("Style"),
    QStringLiteral("Views"),
};

QString coreFolder()
{
    return QDir(QStringLiteral(OVRANE_TEST_SOURCE_DIR "/../../../OvraneCore")).canonicalPath();
}

} // namespace

TEST(FolderOrder, EveryCoreFolderHasItsPlace)
{
    const QStringList folders = QDir(coreFolder()).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    ASSERT_FALSE(folders.isEmpty());
    for (const QString& folder : folders)
        EXPECT_TRUE(folderOrder.contains(folder)) << folder.toStdString() << " is missing from the order";
}

TEST(FolderOrder, FoldersIncludeOnlyTheFoldersBeforeThem)
{
    const QString root = coreFolder();
    const QRegularExpression include(QStringLiteral(R"re(^\s*#\s*include\s+"(([A-Za-z]+)/[^"]+)")re"),
                                     QRegularExpression::MultilineOption);
    int files = 0;
    QDirIterator it(root, {QStringLiteral("*.h"), QStringLiteral("*.cpp")}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString folder = QDir(root).relativeFilePath(path).section(QLatin1Char('/'), 0, 0);
        const qsizetype rank = folderOrder.indexOf(folder);
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
        ++files;
        const QString text = QString::fromUtf8(file.readAll());
        for (auto match = include.globalMatch(text); match.hasNext();) {
            const auto found = match.next();
            const QString included = found.captured(2);
            const qsizetype includedRank = folderOrder.indexOf(included);
            // Another module's folder (Platform's layers), which may share a core folder's name.
            if (includedRank < 0 || !QFile::exists(root + QLatin1Char('/') + found.captured(1)))
                continue;
            EXPECT_LE(includedRank, rank) << QDir(root).relativeFilePath(path).toStdString() << " includes "
                                          << included.toStdString() << "/, which comes after "
                                          << folder.toStdString() << "/";
        }
    }
    EXPECT_GT(files, 50);
}
