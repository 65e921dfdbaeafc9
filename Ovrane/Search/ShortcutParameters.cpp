/*
 * Turns the titles held in the search index into a text file of names, one UTF-8 line each.
 * refresh() queues write() on the general pool and drops its result, so its caller never learns of
 * a failure. write() reads the titles, filters and sorts them, removes duplicates and replaces the
 * file in one commit.
 */
#include "Search/ShortcutParameters.h"

#include "Concurrency/WorkPools.h"
#include "Logging/Log.h"
#include "Paths/StandardPaths.h"
#include "Search/SearchIndex.h"
#include "Search/SearchIndexManager.h"

#include <QFileInfo>
#include <QSaveFile>
#include <QThreadPool>

#include <algorithm>

namespace ShortcutParameters {

QString defaultPath()
{
    return StandardPaths::cacheDirectory() + QStringLiteral("/object-names");
}

bool write(const QString& indexPath, const QString& path)
{
    auto titles = SearchIndex::titles(indexPath, QLatin1String(SearchIndexManager::objectsSearchDomain));
    if (!titles) {
        OVRANE_LOG_ERROR("search") << "Noms des objets illisibles :" << titles.error().description();
        return false;
    }
    QStringList names;
    names.reserve(titles->size());
    // One line per name: a line break inside a name would make two.
    for (QString& title : *titles)
        if (!title.trimmed().isEmpty() && !title.contains(QLatin1Char('\n')) && !title.contains(QLatin1Char('\r')))
            names.append(std::move(title));
    // std::unique drops only neighbouring equals, so the sort must come first: b, a, b becomes a,
    // b, b and then a, b.
    std::sort(names.begin(), names.end());
    names.erase(std::unique(names.begin(), names.end()), names.end());
    StandardPaths::ensureDirectory(QFileInfo(path).absolutePath());
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    for (const QString& name : std::as_const(names))
        file.write(name.toUtf8() + '\n');
    // The former file stays until the commit succeeds. QSaveFile remembers a failed write and then
    // returns false here, which is why the loop checks nothing.
    return file.commit();
}

void refresh(const QString& indexPath, const QString& path)
{
    WorkPools::general().start([indexPath, path] { write(indexPath, path); });
}

} // namespace ShortcutParameters
