/*
 * Lets the user pick libraries from a list and sends the pick, with a destination path, to the
 * export operation. The selection lives in a list of identifiers beside the widget: user clicks
 * write it, and a rebuild after the view model reports a change only reads it to select the new
 * rows again. Pressing the button resolves the identifiers to libraries, fixes that result and
 * opens the save panel; the path chosen there starts the export, whose completion callback accepts
 * the sheet.
 */
#include "Sheets/ExportLibrariesSheet.h"

#include "Catalog/LibraryOperations.h"
#include "Catalog/LibraryViewModel.h"
#include "Resources/AppResources.h"
#include "Shared/LiveRecords.h"
#include "Sheets/LibraryRowLabel.h"
#include "Sheets/NewLibraryForm.h"
#include "Store/Library.h"

#include <QBoxLayout>
#include <QFileDialog>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>

ExportLibrariesSheet::ExportLibrariesSheet(LibraryViewModel& viewModel, LibraryOperations& operations, QWidget* parent)
    : QDialog(parent), m_viewModel(viewModel), m_operations(operations)
{
    setWindowTitle(AppResources::text("Exporter des bibliothèques"));
    auto* layout = new QVBoxLayout(this);
    layout->setSpacing(16);
    auto* title = new QLabel(AppResources::text("Exporter des bibliothèques"), this);
    QFont titleFont = title->font();
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.25);
    titleFont.setWeight(QFont::DemiBold);
    title->setFont(titleFont);
    layout->addWidget(title);
    auto* explanation = new QLabel(
        AppResources::text("Choisissez une ou plusieurs bibliothèques. Un seul dossier d'export sera créé, contenant les "
                           "fichiers et les métadonnées de catalogage de tous les objets qu'elles contiennent."),
        this);
    explanation->setWordWrap(true);
    explanation->setForegroundRole(QPalette::PlaceholderText);
    layout->addWidget(explanation);

    m_list = new QListWidget(this);
    m_list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_list->setAlternatingRowColors(false);
    m_list->setMinimumHeight(180);
    layout->addWidget(m_list, 1);

    auto* hint = new QLabel(AppResources::text("Ctrl+clic ou Maj+clic pour sélectionner plusieurs bibliothèques."), this);
    QFont caption = hint->font();
    caption.setPointSizeF(caption.pointSizeF() * 0.85);
    hint->setFont(caption);
    hint->setForegroundRole(QPalette::PlaceholderText);
    layout->addWidget(hint);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* cancel = new QPushButton(AppResources::text("Annuler"), this);
    // Push buttons in a dialog are auto-default unless told otherwise; turning it off keeps Return
    // on the export button even while this one has the focus.
    cancel->setAutoDefault(false);
    m_export = new QPushButton(AppResources::text("Exporter…"), this);
    m_export->setDefault(true);
    m_export->setEnabled(false);
    buttons->addWidget(cancel);
    buttons->addWidget(m_export);
    layout->addLayout(buttons);

    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_export, &QPushButton::clicked, this, &ExportLibrariesSheet::chooseDestination);
    connect(m_list, &QListWidget::itemSelectionChanged, this, [this] {
        // clear() and setSelected() in a rebuild can fire this signal too; without the return they
        // would overwrite m_selection from a half-built list.
        if (m_rebuilding)
            return;
        m_selection.clear();
        for (auto* item : m_list->selectedItems())
            m_selection.append(item->data(Qt::UserRole).value<PersistentIdentifier>());
        // Identifiers of libraries deleted meanwhile stay selected: the button stays enabled.
        m_export->setEnabled(!m_selection.isEmpty());
    });
    connect(&m_viewModel, &LibraryViewModel::librariesChanged, this, &ExportLibrariesSheet::rebuildLibraries);
    rebuildLibraries();
    // Comes last because it measures the finished layout.
    SheetFrame::apply(this);
}

QList<PersistentIdentifier> ExportLibrariesSheet::selectedLibraryIDs() const
{
    return m_selection;
}

QList<Library*> ExportLibrariesSheet::chosenLibraries() const
{
    QList<Library*> chosen;
    // Walking the libraries rather than the identifiers gives the view model's order and drops
    // identifiers that no longer match: with A and C selected and C deleted since, the result is A
    // alone.
    for (Library* library : m_viewModel.libraries())
        if (m_selection.contains(library->persistentModelID()))
            chosen.append(library);
    return chosen;
}

QFileDialog* ExportLibrariesSheet::chooseDestination()
{
    const QList<Library*> chosen = chosenLibraries();
    // Reached with the button still enabled when the selected libraries have all been deleted
    // since.
    if (chosen.isEmpty())
        return nullptr;
    // One library proposes its own name, two or more the general one.
    const QString name = chosen.size() == 1 ? chosen.first()->name() : AppResources::text("Bibliothèques Ovrane");
    auto* panel = ExportPanel::make(this, name, AppResources::text("Choisissez où enregistrer l'export"));
    connect(panel, &QFileDialog::fileSelected, this, [this, fixed = LiveRecords::guard(chosen)](const QString& path) {
        if (path.isEmpty())
            return;
        // The sheet can be closed and deleted before the export calls back, so the callback holds
        // a guarded pointer and not a bare this.
        QPointer<ExportLibrariesSheet> self(this);
        m_operations.exportLibraries(LiveRecords::alive(fixed), path, [self] {
            if (self)
                self->accept();
        });
    });
    panel->show();
    return panel;
}

void ExportLibrariesSheet::rebuildLibraries()
{
    m_rebuilding = true;
    m_list->clear();
    for (Library* library : m_viewModel.libraries()) {
        auto* item = new QListWidgetItem(m_list);
        item->setData(Qt::UserRole, QVariant::fromValue(library->persistentModelID()));
        item->setData(Qt::AccessibleTextRole, library->name());
        auto* label = new LibraryRowLabel(*library);
        // An item widget does not size its row, so the label's hint is handed to the item.
        item->setSizeHint(label->sizeHint());
        m_list->setItemWidget(item, label);
        if (m_selection.contains(library->persistentModelID()))
            item->setSelected(true);
    }
    m_rebuilding = false;
}

QFileDialog* ExportPanel::make(QWidget* parent, const QString& name, const QString& message)
{
    // Free-standing (shown, not opened as a window-modal sheet).
    auto* panel = new QFileDialog(parent, message);
    panel->setWindowModality(Qt::NonModal);
    panel->setAttribute(Qt::WA_DeleteOnClose);
    // Qt wants this option set before the file dialog's own properties are changed.
    panel->setOption(QFileDialog::DontUseNativeDialog);
    panel->setAcceptMode(QFileDialog::AcceptSave);
    // AnyFile accepts a name that does not exist yet, as is usual for a new export folder.
    panel->setFileMode(QFileDialog::AnyFile);
    panel->setLabelText(QFileDialog::Accept, AppResources::text("Exporter"));
    panel->selectFile(name);
    return panel;
}
