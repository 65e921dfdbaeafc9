#pragma once

#include "Search/SearchableItem.h"

#include <QFuture>
#include <QList>
#include <QString>
#include <QStringList>

#include <cstddef>
#include <functional>

class Object3D;
struct TestSearchIndex;

// Keeps one desktop-search entry for every catalogue object and answers text searches with
// the objects' search identifiers. Updates run on the main thread, report nothing and never
// fail visibly (a failure is logged); the search runs on a pool thread. What was last indexed
// is remembered per run by a fingerprint of the indexed values, so reloading the catalogue
// re-indexes only what changed. Every change of the indexed set schedules one refresh of the
// command-line shortcuts' parameters, 2 s after the last change. Under UI tests the index is
// the launch environment's in-memory one and no refresh is ever scheduled.
namespace SearchIndexManager {

struct Configuration {
    bool isUITesting = false;
    TestSearchIndex* testIndex = nullptr; // required under UI tests
    QString indexPath;                    // the index file (its folder is created)
    std::function<void()> refreshShortcuts;
    int refreshDelayMilliseconds = 2000;
};

// The domain of every object entry.
inline constexpr const char* objectsSearchDomain = "ovrane.objects";

// Replaces the manager's state (at launch; tests start afresh with it). Main thread.
void configure(Configuration configuration);
// The default index file: search-index.sqlite in the data folder.
QString defaultIndexPath();

SearchableItem searchableItem(const Object3D& object);
// A hash of exactly the values the entry is made of, seeded anew in every process.
std::size_t indexFingerprint(const Object3D& object);
// The text of an object's entry in the test index: title, description, keywords, one per line.
QString testIndexText(const SearchableItem& item);

void reindexCatalog(const QList<Object3D*>& objects);
void indexObject(const Object3D& object);
void indexObjects(const QList<Object3D*>& objects);
void removeFromIndex(const QStringList& searchIdentifiers);
// The search identifiers of the entries matching the trimmed query (none for an empty one).
// Identifiers whose object is gone may come back: callers resolve them against the store.
QFuture<QStringList> search(const QString& query);

// Whether a refresh of the shortcuts' parameters waits to run (tests).
bool isShortcutsRefreshPending();

} // namespace SearchIndexManager
