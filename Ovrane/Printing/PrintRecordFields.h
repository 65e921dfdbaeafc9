#pragma once

#include "Printing/PrintRecordForm.h"

#include <QGroupBox>

class QDateEdit;
class QLineEdit;
class QSpinBox;

// The section "Détails d'impression" of both print sheets: printer and filament names, the
// quality (on `PrintRecord`'s scale) and the date, each change written into the form it edits.
class PrintRecordFields : public QGroupBox {
    Q_OBJECT

public:
    PrintRecordFields(PrintRecordForm& form, QWidget* parent = nullptr);

    QLineEdit* printerField() const { return m_printer; }
    QLineEdit* filamentField() const { return m_filament; }
    QSpinBox* qualityField() const { return m_quality; }
    QDateEdit* dateField() const { return m_date; }

signals:
    void formChanged();

private:
    PrintRecordForm& m_form;
    QLineEdit* m_printer;
    QLineEdit* m_filament;
    QSpinBox* m_quality;
    QDateEdit* m_date;
};
