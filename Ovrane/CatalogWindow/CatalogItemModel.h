#pragma once

#include "Persistence/PersistentIdentifier.h"

#include <QAbstractListModel>
#include <QHash>
#include <QList>
#include <QTimer>

#include <functional>

class LibraryViewModel;
class Object3D;

// The one item model the grid and the list share: the state's visible list, in its order.
// Changes of the list's inputs are gathered into one refresh per turn of the event loop; a
// refresh that keeps the same objects in the same order only repaints (no reset, the scroll
// position stays).
class CatalogItemModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role { ObjectRole = Qt::UserRole + 1 };

    explicit CatalogItemModel(LibraryViewModel& viewModel, QObject* parent = nullptr);
    // What assistive technologies read of an item (its name, format and badges).
    void setAccessibleText(std::function<QString(const Object3D&)> text) { m_accessibleText = std::move(text); }
    // "catalog.cell.<name>.<extension>".
    static QString accessibilityIdentifier(const Object3D& object);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    const QList<Object3D*>& objects() const { return m_objects; }
    Object3D* object(int row) const { return row >= 0 && row < m_objects.size() ? m_objects[row] : nullptr; }
    Object3D* object(const QModelIndex& index) const { return object(index.row()); }
    // The row of an object, -1 when it is not shown.
    int row(const PersistentIdentifier& identifier) const;
    int row(const Object3D* object) const;
    // Runs a pending refresh now.
    void refresh();
    // Repaints one object's item (a thumbnail decoded, an insight changed).
    void itemChanged(const PersistentIdentifier& identifier);

signals:
    // After every refresh, whether the list was replaced or only repainted.
    void refreshed();

private:
    void scheduleRefresh();

    LibraryViewModel& m_viewModel;
    QList<Object3D*> m_objects;
    // Rows by object, made at the first lookup after a change of the list.
    mutable QHash<const Object3D*, int> m_rows;
    mutable bool m_rowsValid = false;
    QTimer m_refresh;
    std::function<QString(const Object3D&)> m_accessibleText;
};
