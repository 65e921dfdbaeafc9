/*
 * Shows the catalogue's objects as a grid or a list and turns mouse, keyboard and focus events
 * into selection changes, open requests and import commands. The items view translates Qt events
 * and passes them to the column, which acts on the shared view model and emits signals for what
 * the application must do. Changes come back through the view model's signals, which refresh the
 * model, the title, the import capsule or the empty state, or just repaint. Scrolling, resizing
 * and content changes restart one short timer, and its update starts and ends the work tied to the
 * rows on screen. Cell geometry must be current before visible rows are computed, since both share
 * the column count.
 */
#include "CatalogWindow/CatalogGridView.h"

#include "Catalog/LibraryViewModel.h"
#include "CatalogWindow/CatalogEmptyState.h"
#include "CatalogWindow/CatalogGridGeometry.h"
#include "CatalogWindow/CatalogItemDelegate.h"
#include "CatalogWindow/CatalogItemFacts.h"
#include "CatalogWindow/CatalogItemModel.h"
#include "CatalogWindow/CatalogThumbnails.h"
#include "CatalogWindow/DraggedObjectIDs.h"
#include "CatalogWindow/EmptyStateView.h"
#include "Messages/OperationNoticeBanner.h"
#include "ImportExport/CatalogImporter.h"
#include "Insights/ObjectInsight.h"
#include "Insights/ObjectInsightsStore.h"
#include "Resources/AppResources.h"
#include "Store/Object3D.h"
#include "Views/Symbols.h"

#include <QAccessible>
#include <QApplication>
#include <QContextMenuEvent>
#include <QDrag>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QStackedWidget>
#include <QStyle>
#include <QStyleHints>
#include <QVBoxLayout>

namespace {

constexpr int gridPadding = 16; // around the grid, and between its cells
// Also the gap that visibleRows() adds to a row's height when there is no second row to measure
// from.
constexpr int listSpacing = 2;

} // namespace

// The items view ------------------------------------------------------------------------------

CatalogItemsView::CatalogItemsView(CatalogGridView& grid) : QListView(&grid), m_grid(grid)
{
    setObjectName(QStringLiteral("catalog.grid"));
    setAccessibleName(QStringLiteral("catalog.grid"));
    // Qt's selection stays off because the view model's selection is the only one; two selections
    // would drift apart.
    setSelectionMode(QAbstractItemView::NoSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setUniformItemSizes(true);
    // Batched layout places at most 4000 items per pass and returns to the event loop between
    // passes, so a large catalogue does not block the window while it is laid out.
    setLayoutMode(QListView::Batched);
    setBatchSize(4000);
    setMovement(QListView::Static);
    setResizeMode(QListView::Adjust);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFrameShape(QFrame::NoFrame);
    setFocusPolicy(Qt::StrongFocus);
    setTabKeyNavigation(false);
    viewport()->setAutoFillBackground(false);
    setAutoFillBackground(false);
    verticalScrollBar()->setSingleStep(24);
}

// Both press events come here, so the click count depends on this code's own timestamps and not on
// which event Qt chose to send. A press beside the items gives row -1, for which the model is
// expected to answer null.
void CatalogItemsView::press(QMouseEvent* event)
{
    const QPoint position = event->position().toPoint();
    const int row = indexAt(position).row();
    Object3D* object = m_grid.model().object(row);
    // Cleared before any early return, so a right press or a press on empty space cannot leave an
    // earlier row ready to be dragged.
    m_dragRow = -1;
    if (event->button() != Qt::LeftButton) {
        // A right press never selects; the context menu comes with its own event.
        return;
    }
    // A press on empty space takes the focus but leaves the selection as it is. Resetting the
    // count makes the next press on an item a first click.
    if (!object) {
        setFocus(Qt::MouseFocusReason);
        m_clickCount = 0;
        return;
    }
    const quint64 time = event->timestamp();
    // A press continues the series only on the same row, close in time and place to the press just
    // before it. With a 400 ms interval, presses at 1000, 1200 and 1400 ms count 1, 2, 3, and one
    // at 1900 ms starts again at 1. The times are unsigned, so the order test must come before the
    // subtraction, which would otherwise wrap to a huge value.
    const bool continues = m_clickCount > 0 && row == m_lastPressRow && time >= m_lastPressTime &&
                           time - m_lastPressTime <= quint64(QGuiApplication::styleHints()->mouseDoubleClickInterval()) &&
                           (position - m_lastPressPosition).manhattanLength() <= QApplication::startDragDistance();
    m_clickCount = continues ? m_clickCount + 1 : 1;
    m_lastPressRow = row;
    m_lastPressTime = time;
    m_lastPressPosition = position;
    m_dragStart = position;
    m_dragRow = row;
    m_grid.handleClick(*object, m_clickCount, event->modifiers());
}

void CatalogItemsView::mousePressEvent(QMouseEvent* event)
{
    press(event);
    event->accept();
}

void CatalogItemsView::mouseDoubleClickEvent(QMouseEvent* event)
{
    // Qt turns the second press into this event: it is counted like any press.
    press(event);
    event->accept();
}

void CatalogItemsView::mouseMoveEvent(QMouseEvent* event)
{
    // A negative row means that the press hit no item, that the drag has already begun, or that
    // the button was released.
    if (!(event->buttons() & Qt::LeftButton) || m_dragRow < 0)
        return;
    if ((event->position().toPoint() - m_dragStart).manhattanLength() < QApplication::startDragDistance())
        return;
    Object3D* object = m_grid.model().object(m_dragRow);
    // Cleared before exec(), which runs its own event loop until the drop, so one press starts at
    // most one drag.
    m_dragRow = -1;
    if (!object)
        return;
    auto* drag = new QDrag(this);
    // The selection decides which objects travel with the one under the pointer. QDrag takes
    // ownership of the MIME data, hence the release().
    drag->setMimeData(DraggedObjectIDs::of(m_grid.viewModel().selection().actionTargets(object)).toMimeData().release());
    // Move is not offered, so a drop target never asks for the dragged objects to leave the
    // catalogue.
    drag->exec(Qt::CopyAction | Qt::LinkAction, Qt::CopyAction);
}

void CatalogItemsView::mouseReleaseEvent(QMouseEvent* event)
{
    m_dragRow = -1;
    event->accept();
}

void CatalogItemsView::dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight, const QList<int>& roles)
{
    // A new revision of the catalogue changes every row at once; Qt's view would ask each of a
    // large catalogue's rows for its rectangle. The cells have one size, so only the rows on
    // screen need drawing again; the others are drawn as they come into view.
    constexpr int rowsAskedOneByOne = 256;
    // The difference is one less than the number of rows: a change of rows 0 to 255 still goes to
    // Qt as it is, and one of rows 0 to 256 takes the short way.
    if (bottomRight.row() - topLeft.row() < rowsAskedOneByOne) {
        QListView::dataChanged(topLeft, bottomRight, roles);
        return;
    }
    // The change is cut to the rows on screen: for changed rows 0 to 9999 with rows 40 to 63
    // shown, Qt hears of 40 to 63 only. When the two ranges do not meet, or nothing is shown, the
    // repaint below is all that happens.
    if (const QList<int> shown = m_grid.visibleRows(); !shown.isEmpty()) {
        const int first = std::max(topLeft.row(), shown.first());
        const int last = std::min(bottomRight.row(), shown.last());
        if (first <= last)
            QListView::dataChanged(model()->index(first, 0), model()->index(last, 0), roles);
    }
    viewport()->update();
}

void CatalogItemsView::startDrag(Qt::DropActions)
{
    // Drags start from mouseMoveEvent with the window's own payload.
}

// The base class is not called, so Qt's own cursor movement and type-to-search do not run beside
// the window's. A key the grid declines is ignored and thereby passed on to the parent widget.
void CatalogItemsView::keyPressEvent(QKeyEvent* event)
{
    using KeyboardNavigation::Direction;
    const Qt::KeyboardModifiers modifiers = event->modifiers();
    bool handled = false;
    switch (event->key()) {
    case Qt::Key_Left:
        handled = m_grid.handleArrowKey(Direction::left, modifiers);
        break;
    case Qt::Key_Right:
        handled = m_grid.handleArrowKey(Direction::right, modifiers);
        break;
    case Qt::Key_Up:
        handled = m_grid.handleArrowKey(Direction::up, modifiers);
        break;
    case Qt::Key_Down:
        handled = m_grid.handleArrowKey(Direction::down, modifiers);
        break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        handled = m_grid.handleReturnKey(modifiers);
        break;
    case Qt::Key_Escape:
        m_grid.handleExitCommand();
        handled = true;
        break;
    case Qt::Key_Delete:
    case Qt::Key_Backspace:
        m_grid.handleDeleteCommand();
        handled = true;
        break;
    default:
        // Matched as a key sequence, so the platform's own shortcut for selecting everything
        // applies.
        if (event->matches(QKeySequence::SelectAll)) {
            m_grid.selectAll();
            handled = true;
        } else if (event->key() == Qt::Key_PageUp || event->key() == Qt::Key_PageDown ||
                   event->key() == Qt::Key_Home || event->key() == Qt::Key_End) {
            QScrollBar* bar = verticalScrollBar();
            const int page = viewport()->height();
            const int key = event->key();
            // These keys scroll without moving the keyboard cursor or the selection. The scroll
            // bar clamps the value to its range, so a page step past either end stops there.
            bar->setValue(key == Qt::Key_Home       ? bar->minimum()
                          : key == Qt::Key_End      ? bar->maximum()
                          : key == Qt::Key_PageUp   ? bar->value() - page
                                                    : bar->value() + page);
            handled = true;
        }
        break;
    }
    if (handled)
        event->accept();
    else
        event->ignore();
}

void CatalogItemsView::focusInEvent(QFocusEvent* event)
{
    // The item view's own handler is skipped on purpose: it would make an item current when none
    // is, while the cursor here is kept by the grid.
    QAbstractScrollArea::focusInEvent(event);
    const bool byKeyboard = event->reason() == Qt::TabFocusReason || event->reason() == Qt::BacktabFocusReason;
    m_grid.focusChanged(true, byKeyboard);
}

void CatalogItemsView::focusOutEvent(QFocusEvent* event)
{
    QAbstractScrollArea::focusOutEvent(event);
    m_grid.focusChanged(false, false);
}

void CatalogItemsView::contextMenuEvent(QContextMenuEvent* event)
{
    // The menu is for the object under the pointer, and the selection is not touched here. The
    // event is accepted even over empty space, so it does not travel on to the parent.
    if (Object3D* object = m_grid.model().object(indexAt(event->pos())))
        m_grid.showContextMenu(*object, event->globalPos());
    event->accept();
}

void CatalogItemsView::resizeEvent(QResizeEvent* event)
{
    // The cell size must be set first: the base class lays the items out again after a resize and
    // would otherwise use the size for the old width.
    m_grid.updateItemGeometry();
    QListView::resizeEvent(event);
}

// The column ------------------------------------------------------------------------------------

CatalogGridView::CatalogGridView(LibraryViewModel& viewModel, QWidget* parent)
    : QWidget(parent), m_viewModel(viewModel)
{
    m_model = new CatalogItemModel(viewModel, this);
    // The text is composed when it is asked for, so it reflects the selection and print settings
    // of that moment and needs no refresh when they change.
    m_model->setAccessibleText([this](const Object3D& object) {
        const CatalogItemFacts facts = CatalogItemFacts::of(object, m_viewModel.insights(), m_printSettings);
        QString text = CatalogItemFacts::accessibilityLabel(object, facts);
        if (m_viewModel.selection().selectedObjectIDs().contains(object.persistentModelID()))
            text += QStringLiteral(", ") + AppResources::text("sélectionné");
        return text;
    });
    m_delegate = new CatalogItemDelegate(*this);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* header = new QHBoxLayout;
    header->setContentsMargins(16, 10, 12, 8);
    m_title = new QLabel(this);
    // Plain text keeps a title that contains markup characters from being rendered as rich text.
    m_title->setTextFormat(Qt::PlainText);
    QFont titleFont = m_title->font();
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.25);
    titleFont.setWeight(QFont::DemiBold);
    m_title->setFont(titleFont);
    m_title->setObjectName(QStringLiteral("catalog.title"));
    header->addWidget(m_title, 1);
    m_search = new QLineEdit(this);
    m_search->setObjectName(QStringLiteral("catalog.search"));
    m_search->setPlaceholderText(AppResources::text("Nom, tags, imprimante, matériau, source…"));
    m_search->setClearButtonEnabled(true);
    m_search->addAction(Symbols::icon(QStringLiteral("magnifyingglass")), QLineEdit::LeadingPosition);
    m_search->setMinimumWidth(180);
    m_search->setMaximumWidth(300);
    header->addWidget(m_search);
    column->addLayout(header);

    // The top inset: the import capsule, then the notice banner.
    auto* inset = new QVBoxLayout;
    inset->setContentsMargins(0, 0, 0, 0);
    inset->setSpacing(8);
    m_capsule = new QFrame(this);
    m_capsule->setObjectName(QStringLiteral("import.capsule"));
    // The object name contains a dot, which a style sheet selector would read as the start of a
    // class name; the backslash keeps it part of the name.
    m_capsule->setStyleSheet(QStringLiteral("QFrame#import\\.capsule { border-radius: 15px; border: 1px solid palette(mid);"
                                            " background: palette(alternate-base); }"));
    auto* capsuleRow = new QHBoxLayout(m_capsule);
    capsuleRow->setContentsMargins(12, 4, 8, 4);
    capsuleRow->setSpacing(12);
    auto* busy = new QProgressBar(m_capsule);
    // An empty range turns the bar into a busy indicator without a percentage.
    busy->setRange(0, 0);
    busy->setTextVisible(false);
    busy->setFixedSize(48, 6);
    capsuleRow->addWidget(busy);
    m_capsuleText = new QLabel(m_capsule);
    m_capsuleText->setTextFormat(Qt::PlainText);
    m_capsuleText->setAccessibleName(AppResources::text("Progression de l’import"));
    capsuleRow->addWidget(m_capsuleText);
    auto* stop = new QPushButton(AppResources::text("Arrêter"), m_capsule);
    stop->setFlat(true);
    stop->setObjectName(QStringLiteral("import.stop"));
    stop->setToolTip(AppResources::text("Interrompt l’analyse en cours et conserve les objets déjà importés."));
    stop->setAccessibleDescription(stop->toolTip());
    connect(stop, &QPushButton::clicked, this, &CatalogGridView::cancelRunningImport);
    capsuleRow->addWidget(stop);
    inset->addWidget(m_capsule, 0, Qt::AlignHCenter);
    m_notice = new OperationNoticeBanner(this);
    inset->addWidget(m_notice);
    column->addLayout(inset);
    m_notice->follow(m_viewModel.status());

    m_stack = new QStackedWidget(this);
    m_empty = new EmptyStateView(m_stack);
    m_items = new CatalogItemsView(*this);
    m_items->setModel(m_model);
    m_items->setItemDelegate(m_delegate);
    m_stack->addWidget(m_empty);
    m_stack->addWidget(m_items);
    column->addWidget(m_stack, 1);

    m_pendingDoubleClick.setSingleShot(true);
    // The target is kept as an identifier and looked up again when the timer fires, because the
    // object may have left the catalogue since the click. It is cleared before the tab opens, so
    // one double click cannot open twice.
    connect(&m_pendingDoubleClick, &QTimer::timeout, this, [this] {
        const std::optional<PersistentIdentifier> target = std::exchange(m_doubleClickTarget, std::nullopt);
        if (target)
            if (Object3D* object = m_viewModel.snapshot().objectsByID().value(*target))
                openInViewerTab(*object);
    });
    m_thumbnailQueue = new ThumbnailQueue(m_viewModel, this);
    m_visibleUpdate.setSingleShot(true);
    m_visibleUpdate.setInterval(40);
    connect(&m_visibleUpdate, &QTimer::timeout, this, &CatalogGridView::updateVisibleItems);
    connect(m_items->verticalScrollBar(), &QScrollBar::valueChanged, this, &CatalogGridView::scheduleVisibleUpdate);

    connect(m_model, &CatalogItemModel::refreshed, this, &CatalogGridView::refreshContent);
    // A selection change alters how cells are drawn but not which rows exist, so a repaint is
    // enough.
    connect(&viewModel.selection(), &CatalogSelection::selectedObjectIDsChanged, this, &CatalogGridView::repaintItems);
    connect(&viewModel.snapshot(), &CatalogSnapshot::displayModeChanged, this, &CatalogGridView::applyDisplayMode);
    connect(&viewModel.snapshot(), &CatalogSnapshot::selectedSidebarItemChanged, this, &CatalogGridView::refreshTitle);
    connect(&viewModel.snapshot(), &CatalogSnapshot::librariesChanged, this, &CatalogGridView::refreshTitle);
    connect(&viewModel.snapshot(), &CatalogSnapshot::catalogRevisionChanged, this, &CatalogGridView::reloadPrintSettings);
    // The comparison stops text typed in the field from being written back to it, which would move
    // the text cursor to the end. In the other direction textEdited fires for the user's edits
    // only, so setText() starts no loop.
    connect(&viewModel.snapshot(), &CatalogSnapshot::searchTextChanged, this, [this] {
        if (m_search->text() != m_viewModel.snapshot().searchText())
            m_search->setText(m_viewModel.snapshot().searchText());
    });
    connect(m_search, &QLineEdit::textEdited, this, [this](const QString& text) { m_viewModel.snapshot().updateSearch(text); });
    CatalogImporter& importer = viewModel.imports().importer();
    connect(&importer, &CatalogImporter::isImportingChanged, this, &CatalogGridView::refreshInset);
    connect(&importer, &CatalogImporter::progressTextChanged, this, &CatalogGridView::refreshInset);
    connect(&importer, &CatalogImporter::discoveredFileCountChanged, this, [this](int count) {
        if (!announcesImportProgress(count))
            return;
        QAccessibleValueChangeEvent event(m_capsuleText, m_viewModel.imports().importer().progressText());
        QAccessible::updateAccessibility(&event);
    });
    connect(&CatalogThumbnails::shared(), &CatalogThumbnails::thumbnailDecoded, this,
            [this](const PersistentIdentifier& identifier) { m_model->itemChanged(identifier); });

    // The connections above report later changes only, so the current state is read once here. The
    // display mode comes before the content, which needs the cell size and column count.
    m_search->setText(viewModel.snapshot().searchText());
    reloadPrintSettings();
    applyDisplayMode();
    refreshTitle();
    refreshInset();
    refreshContent();
}

CatalogGridView::~CatalogGridView() = default;

bool CatalogGridView::isShowingEmptyState() const
{
    return m_stack->currentWidget() == m_empty;
}

void CatalogGridView::reloadPrintSettings()
{
    const std::optional<PrintSettings> settings = m_viewModel.printSetup().defaultPrintSettings();
    // This runs at every catalogue revision, and most cells depend on the settings only when they
    // really differ, so an equal value costs no repaint.
    if (settings != m_printSettings) {
        m_printSettings = settings;
        repaintItems();
    }
}

std::optional<PersistentIdentifier> CatalogGridView::keyboardFocusID() const
{
    const QList<Object3D*>& objects = m_model->objects();
    if (!m_showsKeyboardFocus || !m_items->hasFocus() || objects.isEmpty())
        return std::nullopt;
    // The cursor's identifier and the selection together give the index. When neither yields one,
    // the ring falls on the first object.
    const std::optional<int> index =
        KeyboardNavigation::keyboardCursorIndex(objects, m_keyboardCursorID, m_viewModel.selection().selectedObjectIDs());
    return objects[index.value_or(0)]->persistentModelID();
}

int CatalogGridView::doubleClickWindow()
{
    // Read once and kept, so a later change of the desktop setting is not followed. An interval of
    // 400 ms gives 400, one of 900 ms gives 500.
    static const int window = std::min(500, QGuiApplication::styleHints()->mouseDoubleClickInterval());
    return window;
}

// The first click selects at once, the second only starts a timer, and the third opens the
// independent window. With presses 150 ms apart, the third stops the timer before it fires, so a
// triple click does not open a tab as well. Further clicks in the series do nothing more.
void CatalogGridView::handleClick(Object3D& object, int clickCount, Qt::KeyboardModifiers modifiers)
{
    setKeyboardCursor(object.persistentModelID());
    setShowsKeyboardFocus(false);
    if (!m_items->hasFocus())
        m_items->setFocus(Qt::MouseFocusReason);
    // Any new click cancels the waiting tab, even a click on another object.
    m_pendingDoubleClick.stop();
    m_doubleClickTarget.reset();
    switch (clickCount) {
    case 1:
        applyClickSelection(object, modifiers);
        break;
    case 2:
        m_doubleClickTarget = object.persistentModelID();
        m_pendingDoubleClick.start(doubleClickWindow());
        break;
    case 3:
        openInIndependentWindow(object);
        break;
    default:
        break;
    }
}

// The extension receives the filtered list because a range only has meaning in the order of the
// objects displayed.
void CatalogGridView::applyClickSelection(Object3D& object, Qt::KeyboardModifiers modifiers)
{
    // The Ctrl key plays the part of the command key; it wins over Shift.
    if (modifiers & Qt::ControlModifier)
        m_viewModel.selection().toggleSelection(&object);
    else if (modifiers & Qt::ShiftModifier)
        m_viewModel.selection().extendSelection(&object, m_viewModel.snapshot().filteredObjects());
    else
        m_viewModel.selection().selectOnly(&object);
}

bool CatalogGridView::handleArrowKey(KeyboardNavigation::Direction direction, Qt::KeyboardModifiers modifiers)
{
    using KeyboardNavigation::Direction;
    // Combinations with these keys are left to other handlers; Shift passes, since it extends the
    // selection.
    if (modifiers & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
        return false;
    const bool list = m_viewModel.snapshot().displayMode() == CatalogDisplayMode::list;
    if (list && (direction == Direction::left || direction == Direction::right))
        return false;
    // Refreshing first makes the objects match the current state, so the computed target is valid
    // both in this list and as the model row scrolled to below.
    m_model->refresh();
    const QList<Object3D*>& objects = m_model->objects();
    if (objects.isEmpty())
        return false;
    const std::optional<int> current =
        KeyboardNavigation::keyboardCursorIndex(objects, m_keyboardCursorID, m_viewModel.selection().selectedObjectIDs());
    const int columns = list ? 1 : std::max(1, m_gridColumnCount);
    // The result is used without a check, which relies on a non-empty list yielding a target even
    // when there is no current index. The empty list has therefore been turned away above.
    const int target = *KeyboardNavigation::keyboardTarget(current, direction, columns, int(objects.size()));
    Object3D* object = objects[target];
    if (modifiers & Qt::ShiftModifier)
        m_viewModel.selection().extendSelection(object, objects);
    else
        m_viewModel.selection().selectOnly(object);
    setKeyboardCursor(object->persistentModelID());
    setShowsKeyboardFocus(true);
    m_items->scrollTo(m_model->index(target), QAbstractItemView::EnsureVisible);
    return true;
}

bool CatalogGridView::handleReturnKey(Qt::KeyboardModifiers modifiers)
{
    if (modifiers & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
        return false;
    // With several objects selected, Return opens none of them and the key is passed on.
    Object3D* object = m_viewModel.selection().selectedObjectIDs().size() == 1 ? m_viewModel.selection().selectedObject() : nullptr;
    if (!object)
        return false;
    openInIndependentWindow(*object);
    return true;
}

void CatalogGridView::handleDeleteCommand()
{
    // Nothing is removed here: the objects are only recorded as pending in the status. An empty
    // selection leaves whatever is already pending untouched.
    const QList<Object3D*> selected = m_viewModel.selection().selectedObjects();
    if (!selected.isEmpty())
        m_viewModel.status().setObjectsPendingRemoval(selected);
}

void CatalogGridView::handleExitCommand()
{
    if (m_viewModel.imports().importer().isImporting())
        cancelRunningImport();
}

void CatalogGridView::selectAll()
{
    m_viewModel.selection().selectAllVisibleObjects();
}

void CatalogGridView::focusChanged(bool hasFocus, bool byKeyboard)
{
    setShowsKeyboardFocus(hasFocus && byKeyboard);
    repaintItems();
}

void CatalogGridView::cancelRunningImport()
{
    if (m_viewModel.imports().importer().cancellationToken())
        m_viewModel.imports().importer().cancel();
}

void CatalogGridView::openInIndependentWindow(Object3D& object)
{
    emit openObjectRequested(&object, OpenMode::independentWindow);
}

void CatalogGridView::openInViewerTab(Object3D& object)
{
    emit openObjectRequested(&object, OpenMode::viewerTab);
}

// The model is refreshed before the search, since the object may have become visible only just
// now. If it still has no row, nothing scrolls, but the cursor and the focus are set all the same.
// The focus reason is not a Tab one, so the ring stays hidden.
void CatalogGridView::focusObject(Object3D& object)
{
    setKeyboardCursor(object.persistentModelID());
    setShowsKeyboardFocus(false);
    m_model->refresh();
    if (const qsizetype row = m_model->objects().indexOf(&object); row >= 0)
        m_items->scrollTo(m_model->index(int(row)), QAbstractItemView::EnsureVisible);
    m_items->setFocus(Qt::OtherFocusReason);
}

void CatalogGridView::showContextMenu(Object3D& object, const QPoint& globalPosition)
{
    // The items are built only now, when the menu opens.
    QMenu menu(this);
    // The menu lives on the stack and is gone when this method returns, so receivers must fill it
    // during the signal and not keep the pointer.
    emit objectContextMenuRequested(&menu, &object);
    if (!menu.isEmpty())
        menu.exec(globalPosition);
}

bool CatalogGridView::announcesImportProgress(int discoveredFileCount)
{
    // Zero is a multiple of 25 too, so the counts that pass are 0, 1, 25, 50 and so on.
    return discoveredFileCount == 1 || discoveredFileCount % 25 == 0;
}

void CatalogGridView::updateItemGeometry()
{
    // The width left beside a vertical scroll bar, whether it shows or not: the bar appearing
    // then never leaves the last column without room.
    const int width = m_items->maximumViewportSize().width() -
                      m_items->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, m_items->verticalScrollBar());
    QSize size;
    // With a maximum viewport of 1000 pixels and a 16-pixel scroll bar, the width is 984. The grid
    // then divides 984 - 32 - 1 = 951 pixels among its columns, and a list row is 984 - 4 = 980
    // wide.
    if (m_viewModel.snapshot().displayMode() == CatalogDisplayMode::grid) {
        // Qt wraps a row one pixel early: keep that pixel free.
        const int content = std::max(0, width - 2 * gridPadding - 1);
        m_gridColumnCount = CatalogGridGeometry::columnCount(content);
        size = CatalogGridGeometry::cellSize(content);
    } else {
        m_gridColumnCount = 1;
        size = QSize(std::max(1, width - 2 * listSpacing), CatalogGridGeometry::rowHeight);
    }
    // A full layout is costly on a large catalogue, so it runs only for a new cell size. The
    // visible rows are updated either way, because a change of height alone also shows or hides
    // rows.
    if (size != m_delegate->itemSize()) {
        m_delegate->setItemSize(size);
        m_items->doItemsLayout();
    }
    scheduleVisibleUpdate();
}

void CatalogGridView::applyDisplayMode()
{
    const bool list = m_viewModel.snapshot().displayMode() == CatalogDisplayMode::list;
    m_delegate->setListMode(list);
    // Setting the view mode may adjust other properties to suit it, drag and drop included, so the
    // explicit values below must follow it.
    m_items->setViewMode(list ? QListView::ListMode : QListView::IconMode);
    m_items->setMovement(QListView::Static);
    m_items->setWrapping(!list);
    m_items->setFlow(list ? QListView::TopToBottom : QListView::LeftToRight);
    m_items->setSpacing(list ? listSpacing : gridPadding);
    m_items->setResizeMode(QListView::Adjust);
    m_items->setDragEnabled(false);
    m_items->setAcceptDrops(false);
    updateItemGeometry();
    // The geometry update lays out only when the cell size changes, but the flow, wrapping and
    // spacing are new as well, so the layout is repeated unconditionally.
    m_items->doItemsLayout();
}

void CatalogGridView::refreshContent()
{
    const bool empty = m_model->objects().isEmpty();
    if (empty)
        refreshEmptyState();
    // The empty state was filled beforehand, so the page never appears with its previous text.
    m_stack->setCurrentWidget(empty ? static_cast<QWidget*>(m_empty) : m_items);
    refreshTitle();
    // On the empty page there are no visible rows, so this update also ends the work of the
    // objects that were on screen.
    scheduleVisibleUpdate();
}

void CatalogGridView::setOffersImport(bool offers)
{
    if (offers == m_offersImport)
        return;
    m_offersImport = offers;
    refreshEmptyState();
}

void CatalogGridView::refreshEmptyState()
{
    const CatalogEmptyState state = CatalogEmptyState::resolve(CatalogEmptyState::inputs(m_viewModel, m_offersImport));
    // An unchanged state keeps its buttons instead of rebuilding them. Actions are compared only
    // as present or absent, so two states with different buttons must differ in title, message or
    // image to be told apart.
    if (state.title == m_empty->title() && state.message == m_empty->message() &&
        state.systemImage == m_empty->systemImage() && (state.action == CatalogEmptyState::Action::none) == m_empty->actions().isEmpty())
        return;
    m_empty->setContent(state.systemImage, state.title, state.message);
    m_empty->clearActions();
    switch (state.action) {
    case CatalogEmptyState::Action::none:
        break;
    case CatalogEmptyState::Action::clearSearch:
        m_empty->addAction(AppResources::text("Effacer la recherche"), [this] { m_viewModel.snapshot().updateSearch(QString()); });
        break;
    case CatalogEmptyState::Action::showAllFormats:
        m_empty->addAction(AppResources::text("Afficher tous les formats"), [this] {
            if (m_viewModel.snapshot().selectedFormatFilter())
                m_viewModel.snapshot().setSelectedFormatFilter(std::nullopt);
        });
        break;
    case CatalogEmptyState::Action::importButtons:
        m_empty->addAction(AppResources::text("Importer un dossier…"), [this] { emit importFolderRequested(); }, true);
        m_empty->addAction(AppResources::text("Importer des fichiers…"), [this] { emit importFilesRequested(); });
        break;
    }
}

void CatalogGridView::refreshInset()
{
    const CatalogImporter& importer = m_viewModel.imports().importer();
    m_capsule->setVisible(importer.isImporting());
    m_capsuleText->setText(importer.progressText());
    m_capsuleText->setAccessibleDescription(importer.progressText());
}

void CatalogGridView::refreshTitle()
{
    m_title->setText(m_viewModel.snapshot().selectionTitle());
}

void CatalogGridView::repaintItems()
{
    m_items->viewport()->update();
}

void CatalogGridView::scheduleVisibleUpdate()
{
    // Starting a running timer restarts it, so a stream of scroll steps leads to a single update
    // after the last one.
    m_visibleUpdate.start();
}

void CatalogGridView::setKeyboardCursor(const std::optional<PersistentIdentifier>& identifier)
{
    m_keyboardCursorID = identifier;
    repaintItems();
}

void CatalogGridView::setShowsKeyboardFocus(bool shows)
{
    if (m_showsKeyboardFocus == shows)
        return;
    m_showsKeyboardFocus = shows;
    repaintItems();
}

// Computes the range from the scroll offset and the line height instead of testing each row, so
// the cost does not grow with the catalogue. A line that is partly visible counts in full, and the
// last line is cut at the number of rows.
QList<int> CatalogGridView::visibleRows() const
{
    QList<int> rows;
    const int count = m_model->rowCount();
    if (count == 0 || isShowingEmptyState() || !m_items->isVisible())
        return rows;
    const bool list = m_viewModel.snapshot().displayMode() == CatalogDisplayMode::list;
    const int columns = list ? 1 : std::max(1, m_gridColumnCount);
    // The lines are evenly spaced: the first two give the pitch.
    const QRect first = m_items->visualRect(m_model->index(0));
    const int offset = m_items->verticalScrollBar()->value();
    // visualRect() is relative to the viewport; adding the scroll offset gives the line's fixed
    // position in the content.
    const int top = first.top() + offset;
    int pitch = first.height() + (list ? listSpacing : gridPadding);
    // A single line has no second one to measure against and keeps the estimate of height plus
    // spacing. The lower bound of 1 prevents a division by zero if the rows have no positions yet.
    if (count > columns)
        pitch = std::max(1, m_items->visualRect(m_model->index(columns)).top() - first.top());
    const int height = m_items->viewport()->height();
    const int hidden = offset - top - first.height(); // a line ending above this is out of view
    // Take 3 columns, 200-pixel cells, a top of 16, a pitch of 216, an offset of 500 and a
    // viewport height of 600. Then hidden is 284, the first line is 284 / 216 + 1 = 2 and the last
    // is 1084 / 216 = 5, which gives rows 6 to 17. The negative case is separate because integer
    // division rounds toward zero and would skip the first line.
    const int firstLine = hidden < 0 ? 0 : hidden / pitch + 1;
    const int lastLine = std::max(0, (offset + height - top) / pitch);
    const int begin = std::min(count, firstLine * columns);
    const int end = std::min(count, (lastLine + 1) * columns);
    rows.reserve(std::max(0, end - begin));
    for (int row = begin; row < end; ++row)
        rows.append(row);
    return rows;
}

// Compares the rows on screen with those already at work and touches only the difference: going
// from A, B, C to B, C, D ends A and starts D. Stopping the timer first lets a direct call replace
// the pending update.
void CatalogGridView::updateVisibleItems()
{
    m_visibleUpdate.stop();
    QSet<PersistentIdentifier> visible;
    QList<Object3D*> entering;
    QList<Object3D*> shown;
    for (int row : visibleRows()) {
        Object3D* object = m_model->object(row);
        shown.append(object);
        const PersistentIdentifier identifier = object->persistentModelID();
        visible.insert(identifier);
        if (!m_itemsWithWork.contains(identifier))
            entering.append(object);
    }
    for (const PersistentIdentifier& identifier : std::as_const(m_itemsWithWork)) {
        if (visible.contains(identifier))
            continue;
        // Work is remembered by identifier because the object or its insight may no longer exist;
        // each is looked up and skipped if absent. The disconnect drops every connection from that
        // sender to this view, and without it a row scrolled back in would be connected twice.
        CatalogThumbnails::shared().cancel(identifier);
        if (ObjectInsight* insight = m_viewModel.insights().existingInsight(identifier))
            disconnect(insight, nullptr, this, nullptr);
        if (Object3D* object = m_viewModel.snapshot().objectsByID().value(identifier))
            disconnect(object, nullptr, this, nullptr);
    }
    // Replaced before the signals below go out, so a receiver that reads the set already finds the
    // new rows in it.
    m_itemsWithWork = visible;
    for (Object3D* object : std::as_const(entering)) {
        ++m_itemWorkStarted;
        const PersistentIdentifier identifier = object->persistentModelID();
        if (ObjectInsight* insight = m_viewModel.insights().insight(*object)) {
            // The identifier is captured instead of the object, so the callback holds no pointer
            // that could outlive it.
            auto repaint = [this, identifier] { m_model->itemChanged(identifier); };
            connect(insight, &ObjectInsight::isMissingChanged, this, repaint);
            connect(insight, &ObjectInsight::fileLocationChanged, this, repaint);
            connect(insight, &ObjectInsight::meshAnalysisChanged, this, repaint);
        }
        // A thumbnail made while the cell is on screen shows at once.
        connect(object, &Record::didChange, this, [this, identifier](int property) {
            // The signal reports changes of other properties too; only the thumbnail needs this
            // immediate redraw.
            if (property == int(Object3D::Property::thumbnailData))
                m_model->itemChanged(identifier);
        });
        emit itemCameOnScreen(object);
    }
    // The thumbnails follow the rows shown: those that left stop, those on screen come.
    m_thumbnailQueue->showRows(shown);
}
