#pragma once

#include "Catalog/CatalogTextOrder.h"
#include "Catalog/SelectionSummary.h"
#include "Persistence/PersistentIdentifier.h"

#include <QList>
#include <QObject>
#include <QSet>

#include <memory>
#include <optional>

class CatalogSnapshot;
class Object3D;

// The objects selected in a window: their identifiers, the focused object (the one shown when
// exactly one is selected) and the anchor of range selections, over the window's snapshot. A
// full reload drops what left the catalogue.
//
// Headless and confined to the main thread. Each field signals only when a write changes it,
// except `toggleSelection`, which always signals the identifiers.
class CatalogSelection : public QObject {
    Q_OBJECT

public:
    explicit CatalogSelection(const CatalogSnapshot& snapshot, QObject* parent = nullptr);

    Object3D* selectedObject() const { return m_selectedObject; }
    void setSelectedObject(Object3D* value);
    const QSet<PersistentIdentifier>& selectedObjectIDs() const { return m_selectedObjectIDs; }
    void setSelectedObjectIDs(const QSet<PersistentIdentifier>& value);
    const std::optional<PersistentIdentifier>& lastSelectionAnchor() const { return m_lastSelectionAnchor; }
    void setLastSelectionAnchor(const std::optional<PersistentIdentifier>& value);

    // The selected objects that are loaded, in name order (a sort of the whole selection: for
    // what shows or hands on an ordered list).
    QList<Object3D*> selectedObjects() const;
    // The given objects in name order.
    QList<Object3D*> inNameOrder(QList<Object3D*> objects) const;
    // What holds over the selected objects, made again only when the selection or the
    // catalogue revision changed since the last call (the same value is answered until then).
    std::shared_ptr<const SelectionSummary> summary() const;
    // Changes with every change of the selected identifiers.
    quint64 generation() const { return m_generation; }
    // What a context action on this object acts on: the selection when the object is one of
    // several selected objects, else the object alone.
    QList<Object3D*> actionTargets(Object3D* object) const;
    void toggleSelection(Object3D* object);
    // Selects the range between the anchor and the target in the list as shown (the anchor
    // stays); a plain selection of the target when the anchor or the target is not there.
    void extendSelection(Object3D* target, const QList<Object3D*>& list);
    void selectAllVisibleObjects();
    // The plain selection of one object: it alone, focused, and the anchor.
    void selectOnly(Object3D* object);
    // Drops the objects from the selection (they are being removed from the catalogue).
    void deselect(const QList<Object3D*>& objects);
    // Keeps only what the snapshot still holds (after a full reload).
    void keepPresent();

signals:
    void selectedObjectChanged();
    void selectedObjectIDsChanged();
    void lastSelectionAnchorChanged();

private:
    void noteIdentifiersChanged();

    const CatalogSnapshot& m_snapshot;
    CatalogTextOrder m_textOrder;
    Object3D* m_selectedObject = nullptr;
    QSet<PersistentIdentifier> m_selectedObjectIDs;
    std::optional<PersistentIdentifier> m_lastSelectionAnchor;
    quint64 m_generation = 0;
    mutable std::shared_ptr<const SelectionSummary> m_summary;
    mutable quint64 m_summaryGeneration = 0;
    mutable qint64 m_summaryRevision = 0;
};
