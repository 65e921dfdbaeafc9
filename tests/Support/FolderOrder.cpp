/*
 * Resolves the includes of a module's sources to files on disk and compares the tier of each
 * including folder with that of the folder it reaches. violations() does the reading and returns
 * sentences, while expectHolds() turns them into test failures; line() lets a plain order use the
 * same path. Includes are found by matching text, not by preprocessing, so one inside an inactive
 * #if block counts too.
 */
#include "FolderOrder.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <gtest/gtest.h>

namespace FolderOrder {

namespace {

// The file an include opens, as a path below the module's root; empty when it opens none of
// the module's files. A quoted name is looked for beside the including file first, as the
// compiler does; both forms then from the module's root (its include path).
QString includedFile(const QDir& root, const QString& includingDirectory, const QString& name, bool quoted)
{
    // Cleaning folds the dots before the comparison: "<root>/App/../Core/A.h" becomes "Core/A.h",
    // while a path that leaves the root starts with "../" and is dropped. The file must also
    // exist, otherwise the name counts as another module's.
    const auto inModule = [&root](const QString& path) -> QString {
        const QString relative = root.relativeFilePath(QDir::cleanPath(path));
        if (relative.startsWith(QLatin1String("../")) || QDir::isAbsolutePath(relative) || !QFileInfo(path).isFile())
            return {};
        return relative;
    };
    // A file found beside the including one settles the matter; only a miss falls through to the
    // root.
    if (quoted)
        if (QString beside = inModule(includingDirectory + QLatin1Char('/') + name); !beside.isEmpty())
            return beside;
    return inModule(root.filePath(name));
}

} // namespace

// canonicalPath() gives an empty string when the folder does not exist, which expectHolds() checks
// for.
QString moduleFolder(const char* testSourceDir, const char* module)
{
    // The test folder lies at tests/<Module>/<Folder>: three levels below the repository.
    return QDir(QString::fromUtf8(testSourceDir) + QStringLiteral("/../../../") + QString::fromUtf8(module))
        .canonicalPath();
}

// The order {"Core", "App"} becomes {{"Core"}, {"App"}}: Core in tier 0, App in tier 1.
Tiers line(const QStringList& order)
{
    Tiers tiers;
    for (const QString& folder : order)
        tiers.append({folder});
    return tiers;
}

QStringList violations(const QString& moduleFolder, const Tiers& tiers, int* filesRead)
{
    QStringList found;
    const QDir root(moduleFolder);
    // The index of the first tier that lists the folder, or -1 when it has no place.
    const auto tierOf = [&tiers](const QString& folder) -> qsizetype {
        for (qsizetype tier = 0; tier < tiers.size(); ++tier)
            if (tiers[tier].contains(folder))
                return tier;
        return -1;
    };
    for (const QString& folder : root.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        // A folder of data only (pictures, examples) holds no code to place.
        QDirIterator code(root.filePath(folder), {QStringLiteral("*.h"), QStringLiteral("*.cpp")}, QDir::Files,
                          QDirIterator::Subdirectories);
        if (code.hasNext() && tierOf(folder) < 0)
            found.append(folder + QStringLiteral("/ is missing from the order"));
    }

    // MultilineOption lets ^ match at the start of each line. The first capture is the opening
    // delimiter, which tells the quoted form from the angled one; the second is the name.
    const QRegularExpression include(QStringLiteral(R"re(^\s*#\s*include\s*(["<])([^">]+)[">])re"),
                                     QRegularExpression::MultilineOption);
    int files = 0;
    QDirIterator it(moduleFolder, {QStringLiteral("*.h"), QStringLiteral("*.cpp")}, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString relative = root.relativeFilePath(path);
        // Only the first path component counts: "App/Views/List.h" belongs to App, and a file
        // directly at the root gets an empty folder.
        const QString folder = relative.contains(QLatin1Char('/')) ? relative.section(QLatin1Char('/'), 0, 0) : QString();
        // The root's files stand above every tier.
        const qsizetype tier = folder.isEmpty() ? tiers.size() : tierOf(folder);
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            found.append(relative + QStringLiteral(" cannot be read"));
            continue;
        }
        ++files;
        const QString text = QString::fromUtf8(file.readAll());
        for (auto match = include.globalMatch(text); match.hasNext();) {
            const auto one = match.next();
            const QString target = includedFile(root, QFileInfo(path).absolutePath(), one.captured(2),
                                                one.captured(1) == QLatin1String("\""));
            if (target.isEmpty())
                continue;
            const QString included = target.contains(QLatin1Char('/')) ? target.section(QLatin1Char('/'), 0, 0) : QString();
            // Files of one folder include each other freely at any depth, and so do the root's
            // files, whose folder is empty on both sides.
            if (included == folder)
                continue;
            // With three tiers a root file ranks 3, above tiers 0 to 2, so a folder that includes
            // one is reported.
            const qsizetype includedTier = included.isEmpty() ? tiers.size() : tierOf(included);
            // Without the test for tier < 0, a folder with no place would have its includes of
            // placed folders reported too, since each tier is above -1. For placed folders, tier 2
            // including tier 0 passes, while 2 including 2 or 3 goes on to be reported.
            if (includedTier < 0 || tier < 0 || includedTier < tier)
                continue; // a folder without a place is reported once, above
            const QString what = relative + QStringLiteral(" includes ") + one.captured(2) + QStringLiteral(" (")
                                 + (included.isEmpty() ? target : included + QLatin1Char('/')) + QStringLiteral("), ");
            found.append(what
                         + (includedTier == tier ? QStringLiteral("a sibling of ") + folder + QStringLiteral("/ in its tier")
                                                 : QStringLiteral("which stands above ") + folder + QLatin1Char('/')));
        }
    }
    if (filesRead)
        *filesRead = files;
    return found;
}

// The minimum keeps the check from passing because it found few or no files to read.
void expectHolds(const QString& moduleFolder, const Tiers& tiers, int minimumFiles)
{
    // An empty path would make QDir look at the current directory instead.
    ASSERT_FALSE(moduleFolder.isEmpty());
    ASSERT_FALSE(QDir(moduleFolder).entryList(QDir::Dirs | QDir::NoDotAndDotDot).isEmpty());
    int files = 0;
    for (const QString& violation : violations(moduleFolder, tiers, &files))
        ADD_FAILURE() << violation.toStdString();
    EXPECT_GE(files, minimumFiles);
}

void expectHolds(const QString& moduleFolder, const QStringList& order, int minimumFiles)
{
    expectHolds(moduleFolder, line(order), minimumFiles);
}

} // namespace FolderOrder
