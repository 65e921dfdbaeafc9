/*
 * Shows the sections as a two-level tree and keeps its selected row in step with the snapshot's
 * selected sidebar item. Catalogue changes start a zero-delay timer whose rebuild() replaces every
 * item and then selects again from the snapshot. A row chosen by the user travels the other way,
 * through applyItemSelection() into the snapshot. Both directions share `m_rebuilding`, which
 * keeps selection changes made by the code from being written back. Painting, menus and drops all
 * read what rebuild() stored in the item roles.
 */
#include "CatalogWindow/SidebarView.h"

#include "Catalog/LibraryViewModel.h"
#include "CatalogWindow/DraggedObjectIDs.h"
#include "Resources/AppResources.h"
#include "Store/Library.h"
#include "Views/Symbols.h"

#include <QContextMenuEvent>
#include <QDropEvent>
#include <QHeaderView>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QScrollBar>
#include <QTimer>

// Lets a SidebarSelection travel inside a QVariant, which is how each item carries its selection
// under SelectionRole.
Q_DECLARE_METATYPE(SidebarSelection)

namespace {

// Rows: the symbol, the title and, at the right, the count in a capsule (none for 0).
// Section headers: small, bold and dimmed.
class SidebarDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // An index without a parent is a section header. The two heights differ, which is why the view
    // keeps uniform row heights off.
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const bool header = !index.parent().isValid();
        return QSize(option.rect.width(), header ? 30 : 28);
    }

    // Works from the right edge inwards: the count capsule is placed first, and the title is then
    // elided to the width that remains. Both ways out restore the painter, since the view goes on
    // using it for the next row.
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        const QPalette& palette = option.palette;
        const QRect rect = option.rect;
        if (!index.parent().isValid()) {
            QFont font = option.font;
            font.setPointSizeF(font.pointSizeF() * 0.85);
            font.setWeight(QFont::DemiBold);
            painter->setFont(font);
            QColor dim = palette.color(QPalette::WindowText);
            dim.setAlphaF(0.5f);
            painter->setPen(dim);
            // The 8 pixels taken off the top centre the text in the lower 22 of the header's 30
            // pixels, leaving a gap above each section.
            painter->drawText(rect.adjusted(12, 8, -8, 0), Qt::AlignLeft | Qt::AlignVCenter, index.data().toString());
            painter->restore();
            return;
        }
        const bool selected = option.state & QStyle::State_Selected;
        const QRectF row = QRectF(rect).adjusted(6, 1, -6, -1);
        if (selected) {
            QColor fill = palette.color(QPalette::Highlight);
            fill.setAlphaF(option.state & QStyle::State_HasFocus ? 0.9f : 0.75f);
            painter->setPen(Qt::NoPen);
            painter->setBrush(fill);
            painter->drawRoundedRect(row, 6, 6);
        } else if (index.data(SidebarView::LibraryRole).isValid() && (option.state & QStyle::State_MouseOver)) {
            // Only library rows carry LibraryRole, so the hover tint marks just the rows that can
            // take a drop.
            QColor hover = palette.color(QPalette::WindowText);
            hover.setAlphaF(0.06f);
            painter->setPen(Qt::NoPen);
            painter->setBrush(hover);
            painter->drawRoundedRect(row, 6, 6);
        }
        const QColor text = selected ? palette.color(QPalette::HighlightedText) : palette.color(QPalette::WindowText);
        const QColor symbolColour = selected ? text : palette.color(QPalette::Highlight);
        const QString symbol = index.data(SidebarView::SystemImageRole).toString();
        // Half of the 16-pixel symbol is 8, hence the offset that centres it vertically. The
        // device's pixel ratio is passed so that the symbol is rendered for the screen's density.
        painter->drawPixmap(QPointF(row.left() + 8, row.center().y() - 8),
                            Symbols::pixmap(symbol, 16, symbolColour, painter->device()->devicePixelRatioF()));
        qreal right = row.right() - 8;
        const qsizetype count = index.data(SidebarView::CountRole).toLongLong();
        QFont font = option.font;
        if (count > 0) {
            QFont small = font;
            small.setPointSizeF(font.pointSizeF() * 0.85);
            const QString number = QString::number(count);
            // The 20-pixel minimum keeps short numbers from making a sliver: a number 7 wide gives
            // 19 and is raised to 20, one 21 wide gives 33. The corner radius of 9 is half the
            // height of 18, which makes the ends round.
            const qreal width = std::max<qreal>(20, QFontMetricsF(small).horizontalAdvance(number) + 12);
            const QRectF badge(right - width, row.center().y() - 9, width, 18);
            QColor background = selected ? text : palette.color(QPalette::WindowText);
            background.setAlphaF(selected ? 0.25f : 0.08f);
            painter->setPen(Qt::NoPen);
            painter->setBrush(background);
            painter->drawRoundedRect(badge, 9, 9);
            painter->setFont(small);
            QColor numberColour = text;
            if (!selected)
                numberColour.setAlphaF(0.65f);
            painter->setPen(numberColour);
            painter->drawText(badge, Qt::AlignCenter, number);
            right = badge.left() - 6;
        }
        painter->setFont(font);
        painter->setPen(text);
        // The 32 pixels are 8 of margin, 16 of symbol and 8 of gap. In an item 212 wide starting
        // at 0, the row runs from 6 to 206; a 20-pixel badge starts at 178, the title must end at
        // 172, and its width is 134.
        const QRectF title(row.left() + 32, row.top(), right - row.left() - 32, row.height());
        painter->drawText(title, Qt::AlignLeft | Qt::AlignVCenter,
                          QFontMetricsF(font).elidedText(index.data().toString(), Qt::ElideRight, title.width()));
        painter->restore();
    }
};

} // namespace

SidebarView::SidebarView(LibraryViewModel& viewModel, QWidget* parent)
    : QTreeWidget(parent), m_viewModel(viewModel)
{
    setObjectName(QStringLiteral("sidebar"));
    setAccessibleName(AppResources::text("Ovrane"));
    setHeaderHidden(true);
    setRootIsDecorated(false);
    setIndentation(0);
    // Sections cannot be folded by the user; rebuild() expands them all.
    setItemsExpandable(false);
    setExpandsOnDoubleClick(false);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setFrameShape(QFrame::NoFrame);
    setAcceptDrops(true);
    viewport()->setAcceptDrops(true);
    setDropIndicatorShown(false);
    setMouseTracking(true);
    setItemDelegate(new SidebarDelegate(this));
    setUniformRowHeights(false);
    viewport()->setAutoFillBackground(false);
    // A single-shot timer of 0 ms gathers changes: several signals in one turn of the event loop
    // restart the same timer and lead to one rebuild.
    m_rebuild = new QTimer(this);
    m_rebuild->setSingleShot(true);
    m_rebuild->setInterval(0);
    connect(m_rebuild, &QTimer::timeout, this, &SidebarView::rebuild);
    for (auto signal : {&CatalogSnapshot::objectsChanged, &CatalogSnapshot::librariesChanged,
                        &CatalogSnapshot::tagDefinitionsChanged, &CatalogSnapshot::catalogRevisionChanged})
        connect(&viewModel.snapshot(), signal, m_rebuild, qOverload<>(&QTimer::start));
    // A new selection leaves the rows as they are, so it skips the timer and only moves the
    // highlight.
    connect(&viewModel.snapshot(), &CatalogSnapshot::selectedSidebarItemChanged, this, &SidebarView::selectCurrentItem);
    connect(this, &QTreeWidget::itemSelectionChanged, this, &SidebarView::applyItemSelection);
    rebuild();
}

// Throws all items away and creates them again, so any item pointer obtained before this call is
// invalid afterwards.
void SidebarView::rebuild()
{
    // A direct call also covers a change already waiting on the timer, so the pending run is
    // dropped.
    m_rebuild->stop();
    // Raised before clear() so that selection signals sent while items are replaced do not reach
    // the snapshot.
    m_rebuilding = true;
    const int scroll = verticalScrollBar()->value();
    m_sections = SidebarSections::build(m_viewModel.snapshot().counts(), m_viewModel.snapshot().libraries());
    clear();
    for (const SidebarSection& section : std::as_const(m_sections)) {
        auto* header = new QTreeWidgetItem(this, {section.header});
        // Enabled but not selectable: mousePressEvent() relies on this flag to ignore headers.
        header->setFlags(Qt::ItemIsEnabled);
        for (const SidebarRow& row : section.rows) {
            auto* item = new QTreeWidgetItem(header, {row.title});
            item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | (row.library ? Qt::ItemIsDropEnabled : Qt::NoItemFlags));
            item->setData(0, SelectionRole, QVariant::fromValue(row.selection));
            item->setData(0, CountRole, qlonglong(row.count));
            item->setData(0, SystemImageRole, row.systemImage);
            // Stored as void* and cast back to the same type in libraryAt(). The item does not own
            // the library.
            if (row.library)
                item->setData(0, LibraryRole, QVariant::fromValue(static_cast<void*>(row.library)));
            if (!row.identifier.isEmpty())
                item->setData(0, Qt::AccessibleDescriptionRole, row.identifier);
            if (!row.help.isEmpty())
                item->setToolTip(0, row.help);
            // The count is only painted by the delegate, so it is spoken through this text, for
            // example "Favoris, 3".
            item->setData(0, Qt::AccessibleTextRole,
                          row.count > 0 ? row.title + QStringLiteral(", ") + QString::number(row.count) : row.title);
        }
    }
    expandAll();
    // Lowered before selectCurrentItem(), which raises and lowers the flag itself.
    m_rebuilding = false;
    selectCurrentItem();
    // Restored last, because making an item current can scroll the view.
    verticalScrollBar()->setValue(scroll);
}

// Returns the first row whose stored selection compares equal. Headers are not examined.
QTreeWidgetItem* SidebarView::itemFor(const SidebarSelection& selection) const
{
    for (int section = 0; section < topLevelItemCount(); ++section) {
        QTreeWidgetItem* header = topLevelItem(section);
        for (int row = 0; row < header->childCount(); ++row) {
            QTreeWidgetItem* item = header->child(row);
            if (item->data(0, SelectionRole).value<SidebarSelection>() == selection)
                return item;
        }
    }
    return nullptr;
}

// Carries the snapshot's selection to the tree. When no row matches, for instance an item whose
// section is gone, the highlight is cleared and the snapshot keeps its value. The flag ends up
// false whatever it was before, so do not call this from inside a stretch that still needs the
// guard.
void SidebarView::selectCurrentItem()
{
    QTreeWidgetItem* item = itemFor(m_viewModel.snapshot().selectedSidebarItem());
    m_rebuilding = true;
    if (item) {
        setCurrentItem(item);
        item->setSelected(true);
    } else {
        clearSelection();
    }
    m_rebuilding = false;
}

// Carries the user's choice to the snapshot. If the snapshot then signals the change,
// selectCurrentItem() runs under the guard and the exchange stops there.
void SidebarView::applyItemSelection()
{
    if (m_rebuilding)
        return;
    const QList<QTreeWidgetItem*> selected = selectedItems();
    if (selected.isEmpty() || !selected.first()->data(0, SelectionRole).isValid()) {
        // An empty selection is never written: the sidebar keeps its row.
        selectCurrentItem();
        return;
    }
    m_viewModel.snapshot().setSelectedSidebarItem(selected.first()->data(0, SelectionRole).value<SidebarSelection>());
}

void SidebarView::mousePressEvent(QMouseEvent* event)
{
    // A press on empty space or on a header is swallowed here, because the base class would
    // otherwise clear or move the selection.
    if (!itemAt(event->position().toPoint()) || !(itemAt(event->position().toPoint())->flags() & Qt::ItemIsSelectable)) {
        event->accept();
        return;
    }
    QTreeWidget::mousePressEvent(event);
}

// Null for empty space, headers and rows of other kinds: without LibraryRole data the variant
// yields a null pointer. The position is in viewport coordinates.
Library* SidebarView::libraryAt(const QPoint& position) const
{
    QTreeWidgetItem* item = itemAt(position);
    return item ? static_cast<Library*>(item->data(0, LibraryRole).value<void*>()) : nullptr;
}

void SidebarView::contextMenuEvent(QContextMenuEvent* event)
{
    QTreeWidgetItem* item = itemAt(event->pos());
    if (!item)
        return;
    QMenu menu(this);
    const SidebarSelection selection = item->data(0, SelectionRole).value<SidebarSelection>();
    if (Library* library = libraryAt(event->pos())) {
        // The menu lives on this stack frame and is tested for actions just below, so receivers
        // must fill it during the emit; a queued one would come too late.
        emit libraryContextMenuRequested(&menu, library);
    } else if (item->data(0, SelectionRole).isValid() && selection == SidebarSelection::missingFiles()) {
        menu.addAction(AppResources::text("Relocaliser les fichiers introuvables…"), this,
                       &SidebarView::missingFilesSearchFolderRequested);
    }
    if (!menu.isEmpty())
        menu.exec(event->globalPos());
}

// Looks at the payload only, not at the position: a drag refused on entry would get no move
// events, and could then never reach a library row.
void SidebarView::dragEnterEvent(QDragEnterEvent* event)
{
    if (DraggedObjectIDs::fromMimeData(event->mimeData()))
        event->acceptProposedAction();
    else
        event->ignore();
}

void SidebarView::dragMoveEvent(QDragMoveEvent* event)
{
    const bool accepts = libraryAt(event->position().toPoint()) && DraggedObjectIDs::fromMimeData(event->mimeData());
    if (accepts)
        event->acceptProposedAction();
    else
        event->ignore();
}

// The payload is read only when a library lies under the pointer, so addToLibrary() is never
// reached with a null library. The base class is not called, which keeps the tree from handling
// the drop as a move of its own items.
void SidebarView::dropEvent(QDropEvent* event)
{
    Library* library = libraryAt(event->position().toPoint());
    const std::optional<DraggedObjectIDs> payload = library ? DraggedObjectIDs::fromMimeData(event->mimeData()) : std::nullopt;
    const auto add = [this](const QList<Object3D*>& objects, Library* target) { m_viewModel.edits().addObjects(objects, target); };
    if (payload && DroppedObjects::addToLibrary(*payload, library, m_viewModel, add))
        event->acceptProposedAction();
    else
        event->ignore();
}
