#include "FolderOrder.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>

#include <gtest/gtest.h>

namespace FolderOrder {

QString moduleFolder(const char* testSourceDir, const char* module)
{
    // The test folder lies at tests/<Module>/<Folder>: three levels below the repository.
    return QDir(QString::fromUtf8(testSourceDir) + QStringLiteral("/../../../") + QString::fromUtf8(module))
        .canonicalPath();
}

void expectHolds(const QString& moduleFolder, const QStringList& order, int minimumFiles)
{
    ASSERT_FALSE(moduleFolder.isEmpty());
    const QDir root(moduleFolder);
    const QStringList folders = root.entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    ASSERT_FALSE(folders.isEmpty());
    for (const QString& folder : folders) {
        // A folder of data only (pictures, examples) holds no code to place.
        QDirIterator code(root.filePath(folder), {QStringLiteral("*.h"), QStringLiteral("*.cpp")}, QDir::Files,
                          QDirIterator::Subdirectories);
        if (code.hasNext())
            EXPECT_TRUE(order.contains(folder)) << folder.toStdString() << "/ is missing from the order";
    }

    const QRegularExpression include(QStringLiteral(R"re(^\s*#\s*include\s+"(([A-Za-z]+)/[^"]+)")re"),
                                     QRegularExpression::MultilineOption);
    int files = 0;
    QDirIterator it(moduleFolder, {QStringLiteral("*.h"), QStringLiteral("*.cpp")}, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString relative = root.relativeFilePath(path);
        const bool atRoot = !relative.contains(QLatin1Char('/'));
        const QString folder = relative.section(QLatin1Char('/'), 0, 0);
        const qsizetype rank = atRoot ? order.size() : order.indexOf(folder);
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
        ++files;
        const QString text = QString::fromUtf8(file.readAll());
        for (auto match = include.globalMatch(text); match.hasNext();) {
            const auto found = match.next();
            const QString included = found.captured(2);
            const qsizetype includedRank = order.indexOf(included);
            if (includedRank < 0 || !QFile::exists(root.filePath(found.captured(1))))
                continue;
            EXPECT_LE(includedRank, rank) << relative.toStdString() << " includes " << included.toStdString()
                                          << "/, which comes after " << folder.toStdString() << "/";
        }
    }
    EXPECT_GE(files, minimumFiles);
}

} // namespace FolderOrder
