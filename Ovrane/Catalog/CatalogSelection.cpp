/*
 * Holds a window's selection as a set of identifiers, beside the one selected object and the
 * anchor from which ranges extend. Identifiers are resolved to objects through the snapshot only
 * when a summary is asked for. The summary is cached under two numbers, the selection's own
 * generation and the snapshot's revision, and made again when either moves. The methods that
 * select change the set first and then bring the single object into line with it.
 */
#include "Catalog/CatalogSelection.h"

#include "Catalog/CatalogSnapshot.h"
#include "Store/Object3D.h"

#include <algorithm>

CatalogSelection::CatalogSelection(const CatalogSnapshot& snapshot, QObject* parent)
    : QObject(parent), m_snapshot(snapshot)
{
}

void CatalogSelection::setSelectedObject(Object3D* value)
{
    if (m_selectedObject == value)
        return;
    m_selectedObject = value;
    emit selectedObjectChanged();
}

void CatalogSelection::setSelectedObjectIDs(const QSet<PersistentIdentifier>& value)
{
    // An equal set returns early, so the generation stays and the cached summary still holds.
    if (m_selectedObjectIDs == value)
        return;
    m_selectedObjectIDs = value;
    noteIdentifiersChanged();
}

void CatalogSelection::noteIdentifiersChanged()
{
    // Raised before the signal, so a listener that asks for the summary gets a new one. Code that
    // edits the set in place must call this, or summary() would go on returning the old selection.
    ++m_generation;
    emit selectedObjectIDsChanged();
}

void CatalogSelection::setLastSelectionAnchor(const std::optional<PersistentIdentifier>& value)
{
    if (m_lastSelectionAnchor == value)
        return;
    m_lastSelectionAnchor = value;
    emit lastSelectionAnchorChanged();
}

QList<Object3D*> CatalogSelection::selectedObjects() const
{
    // The sort works on a copy of the list; the cached summary keeps its own order.
    return inNameOrder(summary()->objects);
}

QList<Object3D*> CatalogSelection::inNameOrder(QList<Object3D*> objects) const
{
    if (objects.size() > 1) {
        const QCollator& collator = m_textOrder.standard();
        // The objects arrive in the set's arbitrary order, and this sort is not stable: objects
        // with equal names may come in either order.
        std::sort(objects.begin(), objects.end(),
                  [&collator](const Object3D* a, const Object3D* b) { return collator.compare(a->name(), b->name()) < 0; });
    }
    return objects;
}

std::shared_ptr<const SelectionSummary> CatalogSelection::summary() const
{
    // The objects' values reach the state with a revision bump, the loaded list with a reload
    // (which bumps it too): between two bumps and selection changes the summary holds.
    if (m_summary && m_summaryGeneration == m_generation && m_summaryRevision == m_snapshot.catalogRevision())
        return m_summary;
    auto made = std::make_shared<SelectionSummary>();
    made->objects.reserve(m_selectedObjectIDs.size());
    for (const PersistentIdentifier& identifier : m_selectedObjectIDs) {
        // An identifier the snapshot does not hold is passed over, so the summary can list fewer
        // objects than the set has identifiers.
        if (Object3D* object = m_snapshot.objectsByID().value(identifier))
            made->objects.append(object);
    }
    if (!made->objects.isEmpty()) {
        const qint64 first = made->objects.first()->rating();
        bool allFavorite = true;
        bool sameRating = true;
        for (const Object3D* object : std::as_const(made->objects)) {
            allFavorite = allFavorite && object->isFavorite();
            sameRating = sameRating && object->rating() == first;
        }
        made->allFavorite = allFavorite;
        // Ratings 4 and 4 give 4; ratings 4 and 5 give 0, the same as when all are rated 0.
        made->commonRating = sameRating ? int(first) : 0;
    }
    if (made->objects.size() == 1)
        made->single = made->objects.first();
    m_summary = std::move(made);
    m_summaryGeneration = m_generation;
    m_summaryRevision = m_snapshot.catalogRevision();
    return m_summary;
}

// With A and B selected, acting on A targets both, while acting on an unselected C targets C alone
// and leaves the selection as it is.
QList<Object3D*> CatalogSelection::actionTargets(Object3D* object) const
{
    if (m_selectedObjectIDs.size() > 1 && m_selectedObjectIDs.contains(object->persistentModelID()))
        return selectedObjects();
    return {object};
}

void CatalogSelection::toggleSelection(Object3D* object)
{
    const PersistentIdentifier identifier = object->persistentModelID();
    // remove() tells whether the identifier was there; if not, this click adds it.
    if (!m_selectedObjectIDs.remove(identifier))
        m_selectedObjectIDs.insert(identifier);
    noteIdentifiersChanged();
    // Taking B out of A and B makes A the single object, looked up because only its identifier is
    // at hand. An empty set, or two and more, gives none.
    setSelectedObject(m_selectedObjectIDs.size() == 1 ? m_snapshot.objectsByID().value(*m_selectedObjectIDs.cbegin()) : nullptr);
    setLastSelectionAnchor(identifier);
}

void CatalogSelection::selectOnly(Object3D* object)
{
    const PersistentIdentifier identifier = object->persistentModelID();
    setSelectedObjectIDs({identifier});
    setSelectedObject(object);
    setLastSelectionAnchor(identifier);
}

// The range replaces the selection and the anchor stays put, so later extensions turn about the
// same object: with the anchor at 5, a target at 2 selects 2 to 5, and then one at 7 selects 5 to
// 7.
void CatalogSelection::extendSelection(Object3D* target, const QList<Object3D*>& list)
{
    const auto indexOf = [&list](const PersistentIdentifier& identifier) -> qsizetype {
        for (qsizetype i = 0; i < list.size(); ++i) {
            if (list[i]->persistentModelID() == identifier)
                return i;
        }
        return -1;
    };
    const qsizetype anchor = m_lastSelectionAnchor ? indexOf(*m_lastSelectionAnchor) : -1;
    const qsizetype end = anchor < 0 ? -1 : indexOf(target->persistentModelID());
    // Reached when there is no anchor, or when the anchor or the target is not in `list`. The
    // target is then selected alone and becomes the anchor for the next extension.
    if (end < 0) {
        selectOnly(target);
        return;
    }
    QSet<PersistentIdentifier> range;
    for (qsizetype i = std::min(anchor, end); i <= std::max(anchor, end); ++i)
        range.insert(list[i]->persistentModelID());
    setSelectedObjectIDs(range);
    // A range of one means the target is the anchor itself.
    setSelectedObject(range.size() == 1 ? target : nullptr);
}

void CatalogSelection::selectAllVisibleObjects()
{
    const QList<Object3D*> visible = m_snapshot.filteredObjects();
    QSet<PersistentIdentifier> all;
    all.reserve(visible.size());
    for (const Object3D* object : visible)
        all.insert(object->persistentModelID());
    setSelectedObjectIDs(all);
    setSelectedObject(all.size() == 1 ? visible.first() : nullptr);
    // The last visible object becomes the anchor; with nothing visible, selection and anchor are
    // both cleared.
    setLastSelectionAnchor(visible.isEmpty() ? std::nullopt
                                             : std::optional<PersistentIdentifier>(visible.last()->persistentModelID()));
}

void CatalogSelection::deselect(const QList<Object3D*>& objects)
{
    // Edited as a copy, so a whole batch raises the generation and signals the identifiers once at
    // most.
    QSet<PersistentIdentifier> selection = m_selectedObjectIDs;
    for (Object3D* object : objects) {
        // A deleted object is not asked for its identifier, which stays in the set until
        // keepPresent() drops it.
        if (!object || object->isDeleted())
            continue;
        if (m_selectedObject == object)
            setSelectedObject(nullptr);
        selection.remove(object->persistentModelID());
    }
    setSelectedObjectIDs(selection);
}

// Checks against the snapshot's present objects, so it has to run after the list was reloaded. The
// anchor is left alone: if its object is gone, extendSelection() does not find it and selects the
// target only.
void CatalogSelection::keepPresent()
{
    QSet<PersistentIdentifier> kept;
    for (const PersistentIdentifier& identifier : std::as_const(m_selectedObjectIDs)) {
        if (m_snapshot.objectsByID().contains(identifier))
            kept.insert(identifier);
    }
    setSelectedObjectIDs(kept);
    if (m_selectedObject && !m_snapshot.objectsByID().contains(m_selectedObject->persistentModelID()))
        setSelectedObject(nullptr);
}
