#pragma once

#include "Insights/ObjectInsight.h"
#include "Printing/ObjectFieldBindings.h"
#include "Printing/PrintRecordForm.h"
#include "Printing/PrintRecordSheet.h"
#include "Store/Object3D.h"

#include <QPointer>
#include <QWidget>

#include <functional>

class LibraryViewModel;
class PrintEstimateSections;
class PrintRecord;
class QLineEdit;
class QVBoxLayout;

// The inspector's print tab for one object: its print profile (printer, material, print scale
// ratio, quality of the render), the print estimate block, and its print history with the
// sheets that add and correct prints. The inspector builds it once and hands it the shown
// object with setObject(); deleting a record is the inspector's confirmation, asked for with
// printRemovalRequested(). Typing in a field writes into the object at once and asks for the
// state's deferred save; a star saves at once.
class PrintTab : public QWidget {
    Q_OBJECT

public:
    PrintTab(LibraryViewModel& viewModel, std::function<void()> openSettings, QWidget* parent = nullptr);

    void setObject(Object3D* object);
    Object3D* object() const { return m_object; }

    PrintRecordForm& form() { return m_form; }
    PrintEstimateSections* estimateSections() const { return m_estimate; }
    // The sheet on screen, when one is.
    PrintRecordSheet* sheet() const { return m_sheet; }
    // The edit step of a history row: the record's values into the form, then its sheet.
    void editRecord(PrintRecord* record);

signals:
    void printRemovalRequested(PrintRecord* record, Object3D* object);

private:
    void rebuild();
    void rebuildHistory();
    void updateEstimate();
    void showAddSheet();
    QWidget* historyRow(PrintRecord* record);

    LibraryViewModel& m_viewModel;
    std::function<void()> m_openSettings;
    QPointer<Object3D> m_object;
    QPointer<ObjectInsight> m_insight;
    PrintRecordForm m_form;
    QVBoxLayout* m_layout;
    QWidget* m_content = nullptr;
    QWidget* m_history = nullptr;
    PrintEstimateSections* m_estimate = nullptr;
    QPointer<PrintRecordSheet> m_sheet;
    QList<QMetaObject::Connection> m_insightConnections;
};
