#include "CatalogWindow/CellWork.h"

#include "Catalog/LibraryViewModel.h"
#include "Store/Object3D.h"

#include <QHash>
#include <QObject>

namespace CellWork {

namespace {

using Table = QHash<PersistentIdentifier, CancellationSource>;

QHash<const LibraryViewModel*, Table>& tables()
{
    static QHash<const LibraryViewModel*, Table> all;
    return all;
}

void cancelAll(const Table& table)
{
    for (const CancellationSource& source : table)
        source.cancel();
}

Table& tableOf(LibraryViewModel& state)
{
    auto found = tables().find(&state);
    if (found != tables().end())
        return *found;
    // The window's state goes with its window: its cells' work stops with it.
    QObject::connect(&state, &QObject::destroyed, [key = &state] {
        cancelAll(tables().value(key));
        tables().remove(key);
    });
    return *tables().insert(&state, {});
}

} // namespace

CancellationToken start(LibraryViewModel& state, const Object3D& object)
{
    Table& table = tableOf(state);
    // Objects deleted from the catalogue never leave the screen through a cell: drop them here.
    // The table holds only on-screen cells, so the walk is short.
    const ObjectsByIdentifier& present = state.snapshot().objectsByID();
    for (auto entry = table.begin(); entry != table.end();) {
        if (present.contains(entry.key())) {
            ++entry;
            continue;
        }
        entry->cancel();
        entry = table.erase(entry);
    }
    const PersistentIdentifier identifier = object.persistentModelID();
    if (const auto running = table.constFind(identifier); running != table.cend())
        running->cancel();
    CancellationSource source;
    table.insert(identifier, source);
    return source.token();
}

void cancel(const LibraryViewModel& state, const Object3D& object)
{
    const auto found = tables().find(&state);
    if (found == tables().end())
        return;
    if (const auto running = found->constFind(object.persistentModelID()); running != found->cend()) {
        running->cancel();
        found->erase(running);
    }
}

int runningCount(const LibraryViewModel& state)
{
    return int(tables().value(&state).size());
}

} // namespace CellWork
