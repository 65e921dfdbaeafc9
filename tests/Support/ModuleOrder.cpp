/*
 * Checks includes across modules by looking up on disk which module holds the named file. For each
 * module, violations() first gathers the modules it may see, then tries each include beside the
 * including file, in the visible modules' roots, and finally in all modules. Only a file found in
 * a module that is not visible is reported, and expectHolds() makes each report a test failure.
 */
#include "ModuleOrder.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <gtest/gtest.h>

namespace ModuleOrder {

// The result is empty when the path does not exist, which expectHolds() asserts against.
QString repositoryRoot(const char* testSourceDir)
{
    return QDir(QString::fromUtf8(testSourceDir) + QStringLiteral("/../../..")).canonicalPath();
}

QStringList violations(const QString& repositoryRoot, const QList<Module>& modules, int* filesRead)
{
    QStringList found;
    const QDir root(repositoryRoot);
    // The module a file of the repository belongs to (none: outside every module).
    const auto ownerOf = [&](const QString& path) -> const Module* {
        const QString relative = root.relativeFilePath(QDir::cleanPath(path));
        // The slash after the folder keeps "Ovrane" from claiming "OvraneCore/A.h". The first
        // match wins.
        for (const Module& module : modules)
            if (relative.startsWith(module.folder + QLatin1Char('/')))
                return &module;
        return nullptr;
    };
    // Tries the name from the module's root, as an include path would.
    const auto holds = [&](const Module& module, const QString& name) {
        return QFileInfo(root.filePath(module.folder + QLatin1Char('/') + name)).isFile();
    };
    const QRegularExpression include(QStringLiteral(R"re(^\s*#\s*include\s*(["<])([^">]+)[">])re"),
                                     QRegularExpression::MultilineOption);
    int files = 0;
    for (const Module& module : modules) {
        // A module sees itself and exactly the folders in its list. The list is not followed
        // further: if A sees B and B sees C, A must name C as well to include its files.
        QList<const Module*> visible{&module};
        for (const Module& other : modules)
            if (module.sees.contains(other.folder))
                visible.append(&other);
        QDirIterator it(root.filePath(module.folder), {QStringLiteral("*.h"), QStringLiteral("*.cpp")}, QDir::Files,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            QFile file(path);
            if (!file.open(QIODevice::ReadOnly)) {
                found.append(root.relativeFilePath(path) + QStringLiteral(" cannot be read"));
                continue;
            }
            // Files that could not be opened are not counted, so they do not help to reach the
            // minimum.
            ++files;
            const QString text = QString::fromUtf8(file.readAll());
            for (auto match = include.globalMatch(text); match.hasNext();) {
                const auto one = match.next();
                const QString name = one.captured(2);
                const QString what = root.relativeFilePath(path) + QStringLiteral(" includes ") + name;
                // A quoted name is looked for beside the including file first, as the compiler does.
                if (one.captured(1) == QLatin1String("\"")) {
                    const QString beside = QFileInfo(path).absolutePath() + QLatin1Char('/') + name;
                    // A file beside the including one ends the search whether or not it is
                    // allowed, so the lookup by root below does not report it a second time. One
                    // that lies outside every module has no owner and passes.
                    if (QFileInfo(beside).isFile()) {
                        const Module* owner = ownerOf(beside);
                        if (owner && !visible.contains(owner))
                            found.append(what + QStringLiteral(", a file of ") + owner->folder + QStringLiteral("/, which ")
                                         + module.folder + QStringLiteral("/ does not stand on"));
                        continue;
                    }
                }
                // One visible holder is enough: a name such as "Shared/A.h" that also exists in a
                // module out of sight is accepted here.
                if (std::any_of(visible.cbegin(), visible.cend(), [&](const Module* seen) { return holds(*seen, name); }))
                    continue;
                // No visible module holds the name at this point, so any holder found is out of
                // sight. Two such holders give two sentences, and none gives no report.
                for (const Module& other : modules)
                    if (holds(other, name))
                        found.append(what + QStringLiteral(", which only ") + other.folder + QStringLiteral("/ holds: ")
                                     + module.folder + QStringLiteral("/ does not stand on it"));
            }
        }
    }
    if (filesRead)
        *filesRead = files;
    return found;
}

// The file count guards against a pass on folders where nothing was read.
void expectHolds(const QString& repositoryRoot, const QList<Module>& modules, int minimumFiles)
{
    ASSERT_FALSE(repositoryRoot.isEmpty());
    int files = 0;
    for (const QString& violation : violations(repositoryRoot, modules, &files))
        ADD_FAILURE() << violation.toStdString();
    EXPECT_GE(files, minimumFiles);
}

} // namespace ModuleOrder
