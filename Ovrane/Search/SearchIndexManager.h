#pragma once

#include "Search/SearchableItem.h"

#include <QFuture>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

class ModelContainer;
class Object3D;
struct TestSearchIndex;

// Keeps one desktop-search entry for every catalogue object and answers text searches with
// the objects' search identifiers. Every update returns at once: the index is written on its
// own thread (WorkPools::searchIndex), one update after the other in the order they were
// asked, and never fails visibly (a failure is logged). Each entry is kept with a digest of
// what it holds, in the index file itself, so bringing the index in line with the catalogue
// writes only the entries that were added, changed or removed since, even in a later run:
// a launch on an unchanged catalogue writes nothing. A search runs on a pool thread once the
// updates asked before it are written. Every change of the indexed set schedules one refresh
// of the command-line shortcuts' parameters, 2 s after the last change. Under UI tests the
// index is the launch environment's in-memory one and no refresh is ever scheduled.
namespace SearchIndexManager {

struct Configuration {
    bool isUITesting = false;
    TestSearchIndex* testIndex = nullptr; // required under UI tests
    QString indexPath;                    // the index file (its folder is created)
    std::function<void()> refreshShortcuts;
    int refreshDelayMilliseconds = 2000;
};

// The domain of every object entry: the application's identifier in lower case followed by
// ".objects". An index written under another domain by an earlier version is brought under this
// one by the first reindex (its entries written again, those of gone objects removed).
inline constexpr const char* objectsSearchDomain = "fr.ovrane.ovrane.objects";

// Replaces the manager's state (at launch; tests start afresh with it), once the work already
// asked is over (a reindex under way stops). Main thread.
void configure(Configuration configuration);
// The default index file: search-index.sqlite in the data folder.
QString defaultIndexPath();

// The text of an object's entry in the test index: title, description, keywords, one per line.
QString testIndexText(const SearchableItem& item);

// Brings the index in line with the objects saved in the store: the index's thread reads them
// through a connection of its own (what the main thread's context has not saved is not seen).
// Nothing is written or removed when the store cannot be read. The store must outlive the
// work (configure() and the end of the application wait for it).
void reindexCatalog(ModelContainer& store);
void indexObject(const Object3D& object);
void indexObjects(const QList<Object3D*>& objects);
void removeFromIndex(const QStringList& searchIdentifiers);
// The search identifiers of the entries matching the trimmed query (none for an empty one, nor
// for one beyond the bounds of SearchTerms).
// Identifiers whose object is gone may come back: callers resolve them against the store.
QFuture<QStringList> search(const QString& query);

// Finishes once every update asked before it is over.
QFuture<void> whenUpdated();
// Whether a refresh of the shortcuts' parameters waits to run (tests).
bool isShortcutsRefreshPending();

} // namespace SearchIndexManager
