/*
 * Shows the shared fields in a window-modal dialog that adds a print or corrects one. Both
 * variants delegate to one constructor for the layout and the cancel button, then set their title
 * and what confirming does. Cancelling does not reset the form, so typed values remain in it.
 */
#include "Printing/PrintRecordSheet.h"

#include "Catalog/LibraryViewModel.h"
#include "Printing/PrintRecordEditing.h"
#include "Printing/PrintRecordFields.h"
#include "Resources/AppResources.h"
#include "Store/Object3D.h"
#include "Store/PrintRecord.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

using AppResources::text;

PrintRecordSheet::PrintRecordSheet(LibraryViewModel& viewModel, PrintRecordForm& form, bool adding, QWidget* parent)
    : QDialog(parent), m_viewModel(viewModel), m_form(form), m_fields(new PrintRecordFields(form, this)),
      m_confirm(new QPushButton(adding ? text("Ajouter") : text("Enregistrer"), this))
{
    setWindowModality(Qt::WindowModal);
    // The dialog deletes itself when closed, so it must be created with new and not used
    // afterwards.
    setAttribute(Qt::WA_DeleteOnClose);
    setMinimumWidth(360);
    setMaximumWidth(520);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 8, 12, 12);
    layout->addWidget(m_fields);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* cancel = new QPushButton(text("Annuler"), this);
    cancel->setShortcut(QKeySequence(Qt::Key_Escape));
    buttons->addWidget(cancel);
    m_confirm->setDefault(true);
    m_confirm->setObjectName(adding ? QStringLiteral("print.add") : QStringLiteral("print.save"));
    buttons->addWidget(m_confirm);
    layout->addLayout(buttons);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

PrintRecordSheet::PrintRecordSheet(LibraryViewModel& viewModel, Object3D& object, PrintRecordForm& form, QWidget* parent)
    : PrintRecordSheet(viewModel, form, true, parent)
{
    setWindowTitle(text("Ajouter une impression"));
    auto update = [this] { m_confirm->setEnabled(m_form.canAdd()); };
    // Run once by hand, since the fields emitted nothing while they were filled.
    update();
    connect(m_fields, &PrintRecordFields::formChanged, this, update);
    // Becomes null if the object is destroyed while the sheet is open; confirming then only resets
    // the form.
    QPointer<Object3D> target(&object);
    connect(m_confirm, &QPushButton::clicked, this, [this, target] {
        if (target)
            PrintRecordEditing::addPrint(m_viewModel, *target, m_form);
        else
            m_form.reset();
        // Needed for the branch without a target; addPrint has already cleared the flag in the
        // other.
        m_viewModel.status().setIsAddingPrint(false);
        accept();
    });
    // Cancel, Escape and closing the window end in rejected, which accept does not emit.
    connect(this, &QDialog::rejected, this, [this] { m_viewModel.status().setIsAddingPrint(false); });
}

PrintRecordSheet::PrintRecordSheet(LibraryViewModel& viewModel, PrintRecord& record, PrintRecordForm& form, QWidget* parent)
    : PrintRecordSheet(viewModel, form, false, parent)
{
    setWindowTitle(text("Modifier l'impression"));
    QPointer<PrintRecord> target(&record);
    // Here the button stays enabled whatever the names hold, so a print can be saved with blank
    // ones.
    connect(m_confirm, &QPushButton::clicked, this, [this, target] {
        if (target)
            PrintRecordEditing::saveEdit(m_viewModel, *target, m_form);
        else
            m_form.reset();
        accept();
    });
}
