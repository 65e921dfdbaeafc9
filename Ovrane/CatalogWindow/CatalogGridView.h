#pragma once

#include "CatalogWindow/KeyboardNavigation.h"
#include "CatalogWindow/ThumbnailQueue.h"
#include "Persistence/PersistentIdentifier.h"
#include "Printing/PrintSettings.h"

#include <QListView>
#include <QSet>
#include <QTimer>
#include <QWidget>

#include <optional>

class CatalogItemDelegate;
class CatalogItemModel;
class EmptyStateView;
class LibraryViewModel;
class Object3D;
class OperationNoticeBanner;
class QFrame;
class QLabel;
class QLineEdit;
class QMenu;
class QStackedWidget;
class CatalogGridView;

// The scrolling grid or list of a catalogue window. Qt's own selection and activation are
// bypassed: the window's state holds the selection, and clicks are counted here on the
// events' timestamps.
class CatalogItemsView : public QListView {
    Q_OBJECT
public:
    explicit CatalogItemsView(CatalogGridView& grid);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void startDrag(Qt::DropActions supportedActions) override;
    void dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight, const QList<int>& roles = {}) override;

private:
    void press(QMouseEvent* event);

    CatalogGridView& m_grid;
    // The click counter: the last left press's row, time and place.
    int m_lastPressRow = -1;
    quint64 m_lastPressTime = 0;
    QPoint m_lastPressPosition;
    int m_clickCount = 0;
    QPoint m_dragStart;
    int m_dragRow = -1;
};

// The middle column of a catalogue window: the title and the search field, the import
// capsule and the notice banner above, and the state's visible list as a grid of cells or a
// list of rows, or the empty state when the list is empty. A drag from it carries the objects'
// identifiers (DraggedObjectIDs); what it asks of the application goes out through its signals.
// The work of the rows on screen (insight signals, the availability check, thumbnails) starts
// 40 ms after scrolling stops and ends for rows that leave, so a fling queues work only where
// it stops.
class CatalogGridView : public QWidget {
    Q_OBJECT
public:
    enum class OpenMode { independentWindow, viewerTab };

    explicit CatalogGridView(LibraryViewModel& viewModel, QWidget* parent = nullptr);
    ~CatalogGridView() override;

    LibraryViewModel& viewModel() const { return m_viewModel; }
    CatalogItemModel& model() const { return *m_model; }
    CatalogItemsView* itemsView() const { return m_items; }
    EmptyStateView* emptyStateView() const { return m_empty; }
    QLineEdit* searchField() const { return m_search; }
    QWidget* importCapsule() const { return m_capsule; }
    OperationNoticeBanner* noticeBanner() const { return m_notice; }
    bool isShowingEmptyState() const;
    // Whether the empty catalogue offers its two import buttons (off until set).
    void setOffersImport(bool offers);

    // The default printer's settings every cell is measured against (none without a profile).
    const std::optional<PrintSettings>& printSettings() const { return m_printSettings; }
    void reloadPrintSettings();

    // The keyboard cursor and its ring.
    const std::optional<PersistentIdentifier>& keyboardCursorID() const { return m_keyboardCursorID; }
    bool showsKeyboardFocus() const { return m_showsKeyboardFocus; }
    // The item that draws the ring: the cursor's (or the first) object while the ring shows
    // and the list has focus.
    std::optional<PersistentIdentifier> keyboardFocusID() const;
    int gridColumnCount() const { return m_gridColumnCount; }

    // min(0.5 s, the desktop's double-click interval), in milliseconds.
    static int doubleClickWindow();
    // The pointer: a left click counted `clickCount`, with the event's modifiers.
    void handleClick(Object3D& object, int clickCount, Qt::KeyboardModifiers modifiers);
    void applyClickSelection(Object3D& object, Qt::KeyboardModifiers modifiers);
    bool hasPendingDoubleClick() const { return m_pendingDoubleClick.isActive(); }
    // The keys; each answers whether it handled the press.
    bool handleArrowKey(KeyboardNavigation::Direction direction, Qt::KeyboardModifiers modifiers);
    bool handleReturnKey(Qt::KeyboardModifiers modifiers);
    void handleDeleteCommand();
    void handleExitCommand();
    void selectAll();
    // Focus gained by the keyboard shows the ring; any other gain or a loss hides it.
    void focusChanged(bool hasFocus, bool byKeyboard);
    void cancelRunningImport();
    void openInIndependentWindow(Object3D& object);
    void openInViewerTab(Object3D& object);
    // An object opened from outside (the state has shown and selected it): the cursor goes to
    // it, it scrolls into view and the list takes the focus from a text field, so the window's
    // keys and commands act on it as after a click.
    void focusObject(Object3D& object);
    void showContextMenu(Object3D& object, const QPoint& globalPosition);

    // Per-item work: the objects whose work runs (they are on screen).
    const QSet<PersistentIdentifier>& itemsWithWork() const { return m_itemsWithWork; }
    int itemWorkStartedCount() const { return m_itemWorkStarted; }
    // The thumbnails of the rows on screen.
    const ThumbnailQueue& thumbnailQueue() const { return *m_thumbnailQueue; }
    // Runs the pending visible-range update now.
    void updateVisibleItems();
    // The rows on screen, in order.
    QList<int> visibleRows() const;
    // Lays the items out for the view's current width.
    void updateItemGeometry();

    // Whether an import's discovered count is announced (1 and every multiple of 25).
    static bool announcesImportProgress(int discoveredFileCount);

signals:
    // An object to open in a viewer window, alone or as a tab of the active viewer.
    void openObjectRequested(Object3D* object, CatalogGridView::OpenMode mode);
    // The empty catalogue's import buttons.
    void importFolderRequested();
    void importFilesRequested();
    // The context menu of an object is opening: receivers fill `menu` (connected directly; the
    // menu is shown when it holds an action).
    void objectContextMenuRequested(QMenu* menu, Object3D* object);
    // An object came on screen: its per-item work starts (the availability check); the
    // thumbnails follow the visible rows through the view's own queue.
    void itemCameOnScreen(Object3D* object);

private:
    void refreshContent();
    void refreshEmptyState();
    void refreshInset();
    void refreshTitle();
    void applyDisplayMode();
    void scheduleVisibleUpdate();
    void setKeyboardCursor(const std::optional<PersistentIdentifier>& identifier);
    void setShowsKeyboardFocus(bool shows);
    void repaintItems();

    LibraryViewModel& m_viewModel;
    bool m_offersImport = false;
    CatalogItemModel* m_model;
    CatalogItemDelegate* m_delegate;
    QLabel* m_title;
    QLineEdit* m_search;
    QFrame* m_capsule;
    QLabel* m_capsuleText;
    OperationNoticeBanner* m_notice;
    QStackedWidget* m_stack;
    EmptyStateView* m_empty;
    CatalogItemsView* m_items;
    std::optional<PrintSettings> m_printSettings;
    std::optional<PersistentIdentifier> m_keyboardCursorID;
    bool m_showsKeyboardFocus = false;
    int m_gridColumnCount = 1;
    QTimer m_pendingDoubleClick;
    std::optional<PersistentIdentifier> m_doubleClickTarget;
    QTimer m_visibleUpdate;
    QSet<PersistentIdentifier> m_itemsWithWork;
    ThumbnailQueue* m_thumbnailQueue;
    int m_itemWorkStarted = 0;
};
