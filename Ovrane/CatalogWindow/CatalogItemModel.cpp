/*
 * Presents the snapshot's filtered objects as a flat Qt list. Snapshot signals start a timer,
 * whose refresh compares the new list with the held one, then either resets the model or announces
 * changed data. Lookups from object to row use a hash that is filled on demand and dropped with
 * the list. The objects are held as raw pointers that the model never deletes.
 */
#include "CatalogWindow/CatalogItemModel.h"

#include "Catalog/LibraryViewModel.h"
#include "Store/Object3D.h"

CatalogItemModel::CatalogItemModel(LibraryViewModel& viewModel, QObject* parent)
    : QAbstractListModel(parent), m_viewModel(viewModel)
{
    // With a zero interval the timer fires once control returns to the event loop; starting it
    // again before then still gives one refresh.
    m_refresh.setSingleShot(true);
    m_refresh.setInterval(0);
    connect(&m_refresh, &QTimer::timeout, this, &CatalogItemModel::refresh);
    for (auto signal : {&CatalogSnapshot::objectsChanged, &CatalogSnapshot::librariesChanged,
                        &CatalogSnapshot::selectedSidebarItemChanged, &CatalogSnapshot::searchResultIdentifiersChanged,
                        &CatalogSnapshot::searchTextChanged, &CatalogSnapshot::selectedFormatFilterChanged,
                        &CatalogSnapshot::sortOrderChanged, &CatalogSnapshot::catalogRevisionChanged})
        connect(&viewModel.snapshot(), signal, this, &CatalogItemModel::scheduleRefresh);
    // Fills the list at once, so a view attached right after construction already finds its rows.
    refresh();
}

int CatalogItemModel::rowCount(const QModelIndex& parent) const
{
    // A valid parent is an item, and items of a flat list have no children.
    return parent.isValid() ? 0 : int(m_objects.size());
}

QVariant CatalogItemModel::data(const QModelIndex& index, int role) const
{
    Object3D* item = object(index);
    if (!item)
        return {};
    switch (role) {
    case Qt::DisplayRole:
    case Qt::ToolTipRole:
        return item->name();
    case Qt::AccessibleTextRole:
        return m_accessibleText ? m_accessibleText(*item) : item->name();
    case Qt::AccessibleDescriptionRole:
        return accessibilityIdentifier(*item);
    case ObjectRole:
        // Stored as void*, so a reader must take it out as void* and cast it back to Object3D*.
        return QVariant::fromValue(static_cast<void*>(item));
    default:
        return {};
    }
}

Qt::ItemFlags CatalogItemModel::flags(const QModelIndex& index) const
{
    return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled : Qt::NoItemFlags;
}

QString CatalogItemModel::accessibilityIdentifier(const Object3D& object)
{
    return QStringLiteral("catalog.cell.") + object.name() + QLatin1Char('.') + object.fileExtension();
}

void CatalogItemModel::scheduleRefresh()
{
    m_refresh.start();
}

void CatalogItemModel::refresh()
{
    // A direct call also covers the pending refresh, which would otherwise run a second time.
    m_refresh.stop();
    const QList<Object3D*> objects = m_viewModel.snapshot().filteredObjects();
    // Compares pointers and order, not contents: an object edited in place still lands here and
    // needs the repaint. An empty list has no last row to name, hence the test.
    if (objects == m_objects) {
        if (!m_objects.isEmpty())
            emit dataChanged(index(0), index(int(m_objects.size()) - 1));
        emit refreshed();
        return;
    }
    beginResetModel();
    m_objects = objects;
    // The row cache is dropped before the reset ends, because listeners to the reset may ask for
    // rows at once.
    m_rows.clear();
    m_rowsValid = false;
    endResetModel();
    emit refreshed();
}

int CatalogItemModel::row(const Object3D* object) const
{
    if (!m_rowsValid) {
        m_rows.reserve(m_objects.size());
        for (int row = 0; row < m_objects.size(); ++row)
            m_rows.insert(m_objects[row], row);
        m_rowsValid = true;
    }
    return m_rows.value(object, -1);
}

int CatalogItemModel::row(const PersistentIdentifier& identifier) const
{
    // The snapshot may know an object that the current filter hides; the second lookup then gives
    // -1.
    const Object3D* object = m_viewModel.snapshot().objectsByID().value(identifier);
    return object ? row(object) : -1;
}

void CatalogItemModel::itemChanged(const PersistentIdentifier& identifier)
{
    const int found = row(identifier);
    if (found >= 0)
        emit dataChanged(index(found), index(found));
}
