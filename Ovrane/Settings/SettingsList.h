#pragma once

#include <QAbstractTableModel>
#include <QList>
#include <QTableView>

// The list of a pane that may hold thousands of rows (tags, libraries): one table drawn row by
// row as it scrolls into view, so showing 1,000 rows makes no widget per row. Each row has a
// name, a detail in secondary text, and a rename and a delete button (named for accessibility)
// that emit `renameRequested` and `deleteRequested` with the row's index.
class SettingsList : public QTableView {
    Q_OBJECT
public:
    struct Row {
        QString name;
        QString detail;
        QString renameName; // the accessible names of the two buttons
        QString deleteName;
    };

    explicit SettingsList(QWidget* parent = nullptr);

    void setRows(QList<Row> rows);
    int rowCount() const { return int(m_model->rows().size()); }
    const Row& row(int index) const { return m_model->rows().at(index); }

signals:
    void renameRequested(int row);
    void deleteRequested(int row);

private:
    class Model : public QAbstractTableModel {
    public:
        using QAbstractTableModel::QAbstractTableModel;
        int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : int(m_rows.size()); }
        int columnCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : 4; }
        QVariant data(const QModelIndex& index, int role) const override;
        void setRows(QList<Row> rows);
        const QList<Row>& rows() const { return m_rows; }

    private:
        QList<Row> m_rows;
    };

    Model* m_model = nullptr;
};
