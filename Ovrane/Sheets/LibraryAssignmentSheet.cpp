/*
 * Asks which library should receive a batch of imported objects, using two stacked pages: the
 * choice of libraries and, on demand, the form for a new one. A row click or a name from the form
 * first calls the matching operation and then dismiss(), which also serves the skip button and
 * reject(). The form's cancel goes back to the choice instead and leaves the sheet open. The rows
 * are thrown away and built again when the view model reports that the libraries changed.
 */
#include "Sheets/LibraryAssignmentSheet.h"

#include "Catalog/LibraryOperations.h"
#include "Catalog/LibraryViewModel.h"
#include "Resources/AppResources.h"
#include "Sheets/LibraryRowLabel.h"
#include "Sheets/NewLibraryForm.h"
#include "Store/Library.h"

#include <QBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>

LibraryAssignmentSheet::LibraryAssignmentSheet(LibraryViewModel& viewModel, LibraryOperations& operations,
                                               QList<Object3D*> objects, std::function<void()> onDismiss,
                                               QWidget* parent)
    : QDialog(parent), m_viewModel(viewModel), m_operations(operations), m_objects(std::move(objects)),
      m_onDismiss(std::move(onDismiss))
{
    setWindowTitle(AppResources::text("Assigner à une bibliothèque"));
    auto* outer = new QVBoxLayout(this);
    m_pages = new QStackedWidget(this);
    outer->addWidget(m_pages);

    auto* choice = new QWidget(m_pages);
    auto* layout = new QVBoxLayout(choice);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(16);
    auto* title = new QLabel(AppResources::text("Assigner à une bibliothèque"), choice);
    QFont titleFont = title->font();
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.25);
    titleFont.setWeight(QFont::DemiBold);
    title->setFont(titleFont);
    layout->addWidget(title);
    auto* message = new QLabel(
        AppResources::text("%1 objets importés. Voulez-vous les ajouter à une bibliothèque ?").arg(m_objects.size()),
        choice);
    message->setWordWrap(true);
    message->setForegroundRole(QPalette::PlaceholderText);
    layout->addWidget(message);

    auto* scroll = new QScrollArea(choice);
    scroll->setWidgetResizable(true);
    scroll->setMinimumHeight(140);
    auto* rowsHost = new QWidget(scroll);
    m_rows = new QVBoxLayout(rowsHost);
    m_rows->setContentsMargins(4, 4, 4, 4);
    m_rows->setSpacing(2);
    scroll->setWidget(rowsHost);
    layout->addWidget(scroll, 1);

    auto* buttons = new QHBoxLayout;
    auto* skip = new QPushButton(AppResources::text("Ne pas assigner"), choice);
    skip->setObjectName(QStringLiteral("assign.cancel"));
    skip->setAutoDefault(false);
    auto* create = new QPushButton(AppResources::text("Nouvelle bibliothèque…"), choice);
    create->setObjectName(QStringLiteral("assign.new"));
    create->setAutoDefault(false);
    buttons->addWidget(skip);
    buttons->addStretch(1);
    buttons->addWidget(create);
    layout->addLayout(buttons);
    m_pages->addWidget(choice);

    connect(skip, &QPushButton::clicked, this, &LibraryAssignmentSheet::dismiss);
    connect(create, &QPushButton::clicked, this, [this] {
        m_form = new NewLibraryForm(static_cast<int>(m_objects.size()), m_pages);
        m_pages->addWidget(m_form);
        m_pages->setCurrentWidget(m_form);
        connect(m_form, &NewLibraryForm::created, this, [this](const QString& name) {
            m_operations.createLibrary(name, m_objects);
            dismiss();
        });
        connect(m_form, &NewLibraryForm::cancelled, this, [this] {
            // The signal comes from the form itself, so its deletion waits for the event loop.
            // m_form is cleared at once so that form() and isCreatingNewLibrary() stop reporting
            // it.
            QPointer<NewLibraryForm> form = m_form;
            m_form = nullptr;
            m_pages->setCurrentIndex(0);
            if (form)
                form->deleteLater();
        });
    });
    connect(&m_viewModel, &LibraryViewModel::librariesChanged, this, &LibraryAssignmentSheet::rebuildLibraries);
    rebuildLibraries();
    SheetFrame::apply(this);
}

bool LibraryAssignmentSheet::isCreatingNewLibrary() const
{
    return m_form && m_pages->currentWidget() == m_form;
}

// Overridden so that Escape and closing the window also run m_onDismiss. dismiss() ends in done(),
// not in reject(), so the two do not loop.
void LibraryAssignmentSheet::reject()
{
    // Escape in the form is the form's cancel (its own shortcut); here it means "Ne pas assigner".
    dismiss();
}

void LibraryAssignmentSheet::rebuildLibraries()
{
    // takeAt() hands over the layout item but not its widget, so both are released; the stretch at
    // the end has no widget. deleteLater() lets a row finish handling its click if that click led
    // here.
    while (auto* item = m_rows->takeAt(0)) {
        if (auto* widget = item->widget())
            widget->deleteLater();
        delete item;
    }
    const auto libraries = m_viewModel.libraries();
    if (libraries.isEmpty()) {
        auto* none = new QLabel(AppResources::text("Aucune bibliothèque existante."));
        none->setForegroundRole(QPalette::PlaceholderText);
        m_rows->addWidget(none);
    }
    for (Library* library : libraries) {
        auto* row = new QPushButton;
        row->setFlat(true);
        row->setAutoDefault(false);
        row->setObjectName(QStringLiteral("assign.library.") + library->name());
        row->setAccessibleName(library->name());
        auto* label = new LibraryRowLabel(*library, row);
        auto* rowLayout = new QHBoxLayout(row);
        rowLayout->setContentsMargins(0, 0, 0, 0);
        rowLayout->addWidget(label);
        // A push button's size hint comes from its own text and icon, not from a layout inside it;
        // without this line the label could be cut.
        row->setMinimumHeight(label->sizeHint().height());
        // If the library has been deleted by the time of the click, nothing is added and the sheet
        // still closes.
        QPointer<Library> guarded(library);
        connect(row, &QPushButton::clicked, this, [this, guarded] {
            if (guarded)
                m_operations.addObjects(m_objects, guarded);
            dismiss();
        });
        m_rows->addWidget(row);
    }
    m_rows->addStretch(1);
}

void LibraryAssignmentSheet::dismiss()
{
    if (m_dismissed)
        return;
    // Set before the callback runs, so that a callback which closes the sheet stops at the test
    // above instead of being called twice.
    m_dismissed = true;
    if (m_onDismiss)
        m_onDismiss();
    // The result is Rejected even after an assignment, so it does not tell whether objects were
    // assigned.
    done(QDialog::Rejected);
}
