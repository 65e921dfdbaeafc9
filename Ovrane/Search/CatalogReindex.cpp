#include "Search/CatalogReindex.h"

#include "Search/ObjectSearchEntry.h"
#include "Search/SearchIndex.h"

#include "Persistence/ModelContainer.h"
#include "Persistence/ModelContext.h"
#include "Store/Object3D.h"

#include <QHash>

#include <functional>
#include <optional>

namespace CatalogReindex {
namespace {

// Streams the entry of every saved object to visit() (false stops); one read of the store.
Result<void, PersistenceError> forEachSavedEntry(ModelContainer& store, const std::function<bool(SearchableItem&&)>& visit)
{
    auto context = store.makeContext();
    if (!context)
        return fail(context.error());
    if (auto reading = (*context)->beginReading(); !reading)
        return reading;
    auto scanned = (*context)->forEachStoredRow(QString::fromLatin1(Object3D::entityName), ObjectSearchEntry::storedProperties(),
                                                [&](qint64, const QList<QVariant>& values) {
                                                    return visit(ObjectSearchEntry::fromStored(values));
                                                });
    (*context)->endReading();
    return scanned;
}

} // namespace

Result<Outcome, PersistenceError> run(ModelContainer& store, SearchIndex& index, const std::atomic<bool>& stop)
{
    // Every entry kept counts, whatever its domain: the index holds the objects alone, and an
    // entry an earlier version wrote under another domain differs by its digest, so it is
    // written again, or removed with its object.
    auto kept = index.digests();
    if (!kept)
        return fail(kept.error());
    Outcome outcome;
    // The transaction begins with the first entry to write: an unchanged catalogue writes
    // nothing at all.
    std::optional<SearchIndex::Update> update;
    const auto updating = [&]() -> Result<void, PersistenceError> {
        if (update)
            return {};
        auto begun = index.beginUpdate();
        if (!begun)
            return fail(begun.error());
        update.emplace(std::move(*begun));
        return {};
    };
    std::optional<PersistenceError> refused;
    // What is left of the kept digests once the scan took those of the objects it met belongs
    // to objects gone from the catalogue.
    QHash<QString, QByteArray>& unmet = *kept;
    auto scanned = forEachSavedEntry(store, [&](SearchableItem&& item) {
        if (stop.load(std::memory_order_relaxed))
            return false;
        const auto known = unmet.find(item.identifier);
        const bool unchanged = known != unmet.end() && *known == SearchIndex::digest(item);
        if (known != unmet.end())
            unmet.erase(known);
        if (unchanged)
            return true;
        auto written = updating();
        if (written)
            written = update->write(item);
        if (!written) {
            refused = written.error();
            return false;
        }
        ++outcome.written;
        return true;
    });
    if (!scanned)
        return fail(scanned.error());
    if (stop.load())
        return Outcome{0, 0, true};
    if (refused)
        return fail(*refused);
    for (auto it = unmet.cbegin(); it != unmet.cend(); ++it) {
        auto removed = updating();
        if (removed)
            removed = update->remove(it.key());
        if (!removed)
            return fail(removed.error());
        ++outcome.removed;
    }
    if (update)
        if (auto committed = update->commit(); !committed)
            return fail(committed.error());
    return outcome;
}

Result<QList<SearchableItem>, PersistenceError> entries(ModelContainer& store, const std::atomic<bool>& stop)
{
    QList<SearchableItem> all;
    auto scanned = forEachSavedEntry(store, [&](SearchableItem&& item) {
        all.append(std::move(item));
        return !stop.load(std::memory_order_relaxed);
    });
    if (!scanned)
        return fail(scanned.error());
    if (stop.load())
        return QList<SearchableItem>();
    return all;
}

} // namespace CatalogReindex
