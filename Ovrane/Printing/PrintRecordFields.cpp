/*
 * Fills the editors from a form once, then writes each change back into it before emitting
 * formChanged, so a listener can read the new value from the form. The form is held by reference
 * and must outlive the widget. Resetting it does not refresh the editors.
 */
#include "Printing/PrintRecordFields.h"

#include "Resources/AppResources.h"

#include <QDateEdit>
#include <QFormLayout>
#include <QLineEdit>
#include <QSpinBox>

using AppResources::text;

PrintRecordFields::PrintRecordFields(PrintRecordForm& form, QWidget* parent)
    : QGroupBox(text("Détails d'impression"), parent), m_form(form), m_printer(new QLineEdit(form.printerName, this)),
      m_filament(new QLineEdit(form.filamentName, this)), m_quality(new QSpinBox(this)), m_date(new QDateEdit(this))
{
    m_printer->setPlaceholderText(text("Nom de l'imprimante"));
    m_printer->setAccessibleName(text("Nom de l'imprimante"));
    m_printer->setObjectName(QStringLiteral("print.printer"));
    m_filament->setPlaceholderText(text("Nom du filament"));
    m_filament->setAccessibleName(text("Nom du filament"));
    m_filament->setObjectName(QStringLiteral("print.filament"));
    // The range comes before the value, because a spin box limits what it is given to its current
    // range.
    m_quality->setRange(int(PrintRecord::lowestQuality), int(PrintRecord::highestQuality));
    m_quality->setSingleStep(1);
    m_quality->setPrefix(text("Qualité: "));
    m_quality->setSuffix(QStringLiteral("/%1").arg(PrintRecord::highestQuality));
    m_quality->setValue(form.qualityRating);
    m_date->setCalendarPopup(true);
    m_date->setDate(form.date.date());

    auto* layout = new QFormLayout(this);
    layout->addRow(m_printer);
    layout->addRow(m_filament);
    layout->addRow(m_quality);
    layout->addRow(text("Date"), m_date);

    // Connected after the initial values are set, so filling the editors neither writes to the
    // form nor emits.
    connect(m_printer, &QLineEdit::textChanged, this, [this](const QString& value) {
        m_form.printerName = value;
        emit formChanged();
    });
    connect(m_filament, &QLineEdit::textChanged, this, [this](const QString& value) {
        m_form.filamentName = value;
        emit formChanged();
    });
    connect(m_quality, &QSpinBox::valueChanged, this, [this](int value) {
        m_form.qualityRating = value;
        emit formChanged();
    });
    connect(m_date, &QDateEdit::dateChanged, this, [this](QDate value) {
        // Only the day is edited and the time of day is kept: 3 May 14:30 moved to 5 May becomes 5
        // May 14:30.
        m_form.date = QDateTime(value, m_form.date.time());
        emit formChanged();
    });
}
