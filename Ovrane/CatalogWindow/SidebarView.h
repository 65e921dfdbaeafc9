#pragma once

#include "CatalogWindow/SidebarSections.h"

#include <QTreeWidget>

class Library;
class LibraryViewModel;
class QMenu;
class QTimer;

// The first column of a catalogue window: the fixed views, the libraries, the formats, the
// tags and the records that need attention, each row with its count. Selecting a row sets the
// window's sidebar selection; the sidebar always keeps one row selected. Library rows take
// objects dropped from the grid (DraggedObjectIDs), added through the state's edits.
class SidebarView : public QTreeWidget {
    Q_OBJECT
public:
    enum Role { SelectionRole = Qt::UserRole + 1, CountRole, LibraryRole, SystemImageRole };

    explicit SidebarView(LibraryViewModel& viewModel, QWidget* parent = nullptr);

    const QList<SidebarSection>& sections() const { return m_sections; }
    // The row item of a selection, null when it has no row.
    QTreeWidgetItem* itemFor(const SidebarSelection& selection) const;
    // Rebuilds the rows from the state (once per turn of the event loop after a change).
    void rebuild();

signals:
    // The context menu of a library row is opening: receivers fill `menu` (connected directly;
    // the menu is shown when it holds an action).
    void libraryContextMenuRequested(QMenu* menu, Library* library);
    // "Relocaliser les fichiers introuvables…" of the missing-files row.
    void missingFilesSearchFolderRequested();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void drawBranches(QPainter*, const QRect&, const QModelIndex&) const override {}

private:
    Library* libraryAt(const QPoint& position) const;
    void selectCurrentItem();
    void applyItemSelection();

    LibraryViewModel& m_viewModel;
    QList<SidebarSection> m_sections;
    bool m_rebuilding = false;
    QTimer* m_rebuild;
};
