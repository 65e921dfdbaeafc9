/*
 * Shows rows of text with two icon cells each, through a private model that holds the whole list.
 * setRows replaces that list in one go, and the view then asks data() for the cells it needs. No
 * button widgets exist: a click on an icon cell is turned into a signal carrying the row's index.
 */
#include "Settings/SettingsList.h"

#include "Views/Symbols.h"

#include <QApplication>
#include <QHeaderView>
#include <QPalette>

namespace {

// The order gives the column numbers, and the model's columnCount, fixed at 4, must agree with it.
enum Column { name, detail, rename, remove };

} // namespace

QVariant SettingsList::Model::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    const Row& row = m_rows.at(index.row());
    switch (index.column()) {
    case Column::name:
        if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole)
            return row.name;
        break;
    case Column::detail:
        if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole)
            return row.detail;
        // Read from the application's palette at each request, so a changed palette shows at the
        // next repaint.
        if (role == Qt::ForegroundRole)
            return QApplication::palette().brush(QPalette::PlaceholderText);
        if (role == Qt::TextAlignmentRole)
            return int(Qt::AlignRight | Qt::AlignVCenter);
        break;
    case Column::rename:
    case Column::remove: {
        const bool renaming = index.column() == Column::rename;
        if (role == Qt::DecorationRole)
            return Symbols::icon(renaming ? "pencil" : "trash");
        // The icon cells have no display text, so the row's own wording serves both as accessible
        // name and as tooltip.
        if (role == Qt::AccessibleTextRole || role == Qt::ToolTipRole)
            return renaming ? row.renameName : row.deleteName;
        break;
    }
    }
    return {};
}

void SettingsList::Model::setRows(QList<Row> rows)
{
    // The reset must enclose the change: views drop their indexes and read everything again.
    beginResetModel();
    m_rows = std::move(rows);
    endResetModel();
}

SettingsList::SettingsList(QWidget* parent) : QTableView(parent), m_model(new Model(this))
{
    setModel(m_model);
    setShowGrid(false);
    setSelectionMode(QAbstractItemView::NoSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setFocusPolicy(Qt::NoFocus);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setMinimumHeight(160);
    horizontalHeader()->hide();
    verticalHeader()->hide();
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setDefaultSectionSize(30);
    horizontalHeader()->setSectionResizeMode(Column::name, QHeaderView::Stretch);
    horizontalHeader()->setSectionResizeMode(Column::detail, QHeaderView::ResizeToContents);
    // The detail column is measured on a sample of about 64 rows and not on the whole list, which
    // keeps long lists quick; a longer detail outside the sample does not widen the column.
    horizontalHeader()->setResizeContentsPrecision(64);
    horizontalHeader()->setSectionResizeMode(Column::rename, QHeaderView::Fixed);
    horizontalHeader()->setSectionResizeMode(Column::remove, QHeaderView::Fixed);
    horizontalHeader()->resizeSection(Column::rename, 32);
    horizontalHeader()->resizeSection(Column::remove, 32);
    // The index is a position in the list last given to setRows, so a receiver should look the row
    // up before setting new rows.
    connect(this, &QTableView::clicked, this, [this](const QModelIndex& index) {
        if (index.column() == Column::rename)
            emit renameRequested(index.row());
        else if (index.column() == Column::remove)
            emit deleteRequested(index.row());
    });
}

void SettingsList::setRows(QList<Row> rows)
{
    m_model->setRows(std::move(rows));
}
