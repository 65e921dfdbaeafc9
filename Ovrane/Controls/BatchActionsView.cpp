/*
 * Builds the panel for a multiple selection and keeps it in step with the catalogue. Changes of
 * the selection or the snapshot lead to refresh, which stores the current selection summary and
 * rebuilds the count, both library menus and the favourite button from it. The actions take their
 * objects from that stored summary when they run, so refresh must have run before any of them.
 * Grouped metadata follows its own path: the text fields enable the button, and the edit may wait
 * for a protective copy before it is applied and the fields are emptied.
 */
#include "Controls/BatchActionsView.h"

#include "Catalog/LibraryOperations.h"
#include "Catalog/LibraryViewModel.h"
#include "Widgets/MenuActions.h"
#include "Widgets/TagSuggestions.h"
#include "Resources/AppResources.h"
#include "Shared/LiveRecords.h"
#include "Sheets/NewLibraryForm.h"
#include "Store/Library.h"
#include "Store/Object3D.h"
#include "Views/Symbols.h"

#include <QBoxLayout>
#include <QCompleter>
#include <QDialog>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QStringListModel>
#include <QToolButton>

BatchActionsView::BatchActionsView(LibraryViewModel& viewModel, LibraryOperations& operations,
                                   ProtectiveCopier backups, Slicer slicer, QWidget* parent)
    : QWidget(parent), m_viewModel(viewModel), m_operations(operations), m_backups(std::move(backups)),
      m_slicer(std::move(slicer))
{
    auto* layout = new QVBoxLayout(this);
    layout->setSpacing(12);

    m_count = new QLabel(this);
    QFont headline = m_count->font();
    headline.setBold(true);
    m_count->setFont(headline);
    layout->addWidget(m_count);

    auto* libraries = new QGroupBox(AppResources::text("Bibliothèques"), this);
    auto* librariesLayout = new QVBoxLayout(libraries);
    m_addMenu = new QToolButton(libraries);
    m_addMenu->setText(AppResources::text("Ajouter à…"));
    m_addMenu->setIcon(Symbols::icon("rectangle.stack.badge.plus"));
    m_addMenu->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_addMenu->setPopupMode(QToolButton::InstantPopup);
    // The menu object is created once and kept; refresh only clears and refills it.
    m_addMenu->setMenu(new QMenu(m_addMenu));
    librariesLayout->addWidget(m_addMenu);
    m_removeMenu = new QToolButton(libraries);
    m_removeMenu->setText(AppResources::text("Retirer de…"));
    m_removeMenu->setIcon(Symbols::icon("rectangle.stack.badge.minus"));
    m_removeMenu->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_removeMenu->setPopupMode(QToolButton::InstantPopup);
    m_removeMenu->setMenu(new QMenu(m_removeMenu));
    librariesLayout->addWidget(m_removeMenu);
    layout->addWidget(libraries);

    auto* actions = new QGroupBox(AppResources::text("Actions"), this);
    auto* actionsLayout = new QVBoxLayout(actions);
    m_slicerButton = new QPushButton(m_slicer.title, actions);
    m_slicerButton->setIcon(Symbols::icon("arrow.up.forward.app"));
    // The slicer is optional: with the default, empty Slicer there is no action to call and the
    // button is hidden.
    m_slicerButton->setVisible(static_cast<bool>(m_slicer.send));
    actionsLayout->addWidget(m_slicerButton);
    m_favorite = new QPushButton(actions);
    actionsLayout->addWidget(m_favorite);
    layout->addWidget(actions);

    auto* metadata = new QGroupBox(AppResources::text("Métadonnées groupées"), this);
    auto* form = new QFormLayout(metadata);
    m_printer = new QLineEdit(metadata);
    form->addRow(AppResources::text("Imprimante"), m_printer);
    m_material = new QLineEdit(metadata);
    form->addRow(AppResources::text("Matériau"), m_material);
    m_tag = new QLineEdit(metadata);
    m_tag->setPlaceholderText(AppResources::text("Ajouter un tag…"));
    m_tag->setAccessibleName(AppResources::text("Ajouter un tag…"));
    m_suggestions = new QStringListModel(this);
    // The completer belongs to the tag field, while its model belongs to the panel, which replaces
    // the strings as the user types.
    auto* completer = new QCompleter(m_suggestions, m_tag);
    // The list is already the suggestions: shown as computed, not filtered again.
    completer->setCompletionMode(QCompleter::UnfilteredPopupCompletion);
    m_tag->setCompleter(completer);
    form->addRow(m_tag);
    m_apply = new QPushButton(AppResources::text("Appliquer à la sélection"), metadata);
    form->addRow(m_apply);
    layout->addWidget(metadata);

    m_remove = new QPushButton(AppResources::text("Retirer du catalogue…"), this);
    m_remove->setObjectName(QStringLiteral("batch.remove"));
    layout->addWidget(m_remove);
    layout->addStretch(1);

    connect(m_printer, &QLineEdit::textChanged, this, &BatchActionsView::updateApply);
    connect(m_material, &QLineEdit::textChanged, this, &BatchActionsView::updateApply);
    // textChanged also fires when code changes the text, so clearing the fields after an edit
    // disables the button again. The suggestions below listen to textEdited and are recomputed
    // only for the user's typing.
    connect(m_tag, &QLineEdit::textChanged, this, &BatchActionsView::updateApply);
    connect(m_tag, &QLineEdit::textEdited, this, &BatchActionsView::updateSuggestions);
    connect(m_apply, &QPushButton::clicked, this, [this] { applyGroupedMetadata(selectedObjects()); });
    connect(m_slicerButton, &QPushButton::clicked, this, [this] {
        if (m_slicer.send)
            m_slicer.send(selectedObjects());
    });
    connect(m_favorite, &QPushButton::clicked, this, [this] {
        const QList<Object3D*> selected = selectedObjects();
        // A mixed selection is first made entirely favourite: with two favourites out of three
        // objects, allFavorite is false and all three are marked. Only when every object is a
        // favourite does the click unmark them.
        const bool allFavorite = std::all_of(selected.begin(), selected.end(),
                                             [](const Object3D* object) { return object->isFavorite(); });
        m_operations.setFavorite(!allFavorite, selected);
        // The button's text and icon depend on the new state, so they are updated at once.
        refresh();
    });
    connect(m_remove, &QPushButton::clicked, this, [this] {
        // Nothing is removed here; the objects are only put forward as pending, and an empty
        // selection asks for nothing.
        if (!m_selection->isEmpty())
            m_viewModel.status().setObjectsPendingRemoval(selectedObjects());
    });
    connect(&m_viewModel.selection(), &CatalogSelection::selectedObjectIDsChanged, this, &BatchActionsView::refresh);
    // The braced list needs one common type, so a signal added here must have the same signature
    // as the others.
    for (auto signal : {&CatalogSnapshot::librariesChanged, &CatalogSnapshot::objectsChanged,
                        &CatalogSnapshot::catalogRevisionChanged})
        connect(&m_viewModel.snapshot(), signal, this, &BatchActionsView::refresh);
    // Fills m_selection, which is null until now and which the actions dereference without a test.
    refresh();
    // The fields are still empty, so the apply button starts disabled.
    updateApply();
}

// Rebuilds everything that depends on the selection or the libraries. The summary comes first
// because the rest of the method, and the menu actions it creates, read m_selection.
void BatchActionsView::refresh()
{
    m_selection = m_viewModel.selection().summary();
    m_count->setText(AppResources::text("%1 objets sélectionnés").arg(m_selection->count()));

    QMenu* add = m_addMenu->menu();
    add->clear();
    const auto libraries = m_viewModel.snapshot().libraries();
    for (Library* library : libraries) {
        // The library may be deleted between the filling of the menu and the click, so the action
        // holds a guarded pointer and does nothing once it is gone.
        QPointer<Library> target(library);
        MenuActions::add(add, library->name(), this, [this, target] {
            if (target)
                m_operations.addObjects(selectedObjects(), target);
        });
    }
    if (!libraries.isEmpty())
        add->addSeparator();
    MenuActions::add(add, AppResources::text("Nouvelle bibliothèque…"), this, [this] {
        // The objects are fixed when the sheet opens, not when the name is confirmed. The callback
        // captures the operations and guarded records instead of the panel, so it does not depend
        // on the panel's later selection; the operations must outlive the sheet.
        m_newLibrarySheet = NewLibrarySheet::present(
            this, static_cast<int>(m_selection->count()),
            [operations = &m_operations, guarded = LiveRecords::guard(selectedObjects())](const QString& name) {
                operations->createLibrary(name, LiveRecords::alive(guarded));
            });
    });

    QMenu* remove = m_removeMenu->menu();
    remove->clear();
    // The common libraries are worked out on first need and stored in the summary itself, so
    // another refresh that receives the same summary does not compute them again.
    if (!m_selection->commonLibraries)
        m_selection->commonLibraries = m_operations.commonLibraries(m_selection->objects);
    const QList<Library*> common = *m_selection->commonLibraries;
    for (Library* library : common) {
        QPointer<Library> target(library);
        MenuActions::add(remove, library->name(), this, [this, target] {
            if (target)
                m_operations.removeObjects(selectedObjects(), target);
        });
    }
    // With no library common to the selection the menu would be empty, so the whole button
    // disappears.
    m_removeMenu->setVisible(!common.isEmpty());

    const bool allFavorite = m_selection->allFavorite;
    m_favorite->setText(allFavorite ? AppResources::text("Retirer des favoris")
                                    : AppResources::text("Ajouter aux favoris"));
    m_favorite->setIcon(Symbols::icon(allFavorite ? "star.slash" : "star"));
}

QList<Object3D*> BatchActionsView::selectedObjects() const
{
    // Sorting is left to the moment an action runs, which spares each refresh the cost. Needs a
    // summary, so it must not be called before the first refresh.
    return m_viewModel.selection().inNameOrder(m_selection->objects);
}

void BatchActionsView::updateApply()
{
    // One filled field is enough, and spaces alone do not count: a printer of "  " with the other
    // two empty leaves the button disabled.
    m_apply->setEnabled(!m_printer->text().trimmed().isEmpty() || !m_material->text().trimmed().isEmpty() ||
                        !m_tag->text().trimmed().isEmpty());
}

QStringList BatchActionsView::tagSuggestions() const
{
    return TagSuggestions::matching(m_tag->text(), m_viewModel.snapshot().allTagNames());
}

void BatchActionsView::updateSuggestions()
{
    m_suggestions->setStringList(tagSuggestions());
}

// Applies the fields to the given objects, directly or after a protective copy. The objects are
// fixed at the call, whereas the text is read when the edit runs, so typing during the copy still
// counts.
void BatchActionsView::applyGroupedMetadata(const QList<Object3D*>& objects)
{
    // The copy may finish after the panel has been destroyed; the edit is then dropped.
    QPointer<BatchActionsView> self(this);
    auto apply = [self, guarded = LiveRecords::guard(objects)] {
        if (!self)
            return;
        // The fields are read again after the copy: what they hold now is applied.
        self->m_operations.applyBatchMetadata(LiveRecords::alive(guarded), self->m_printer->text(),
                                              self->m_material->text(), self->m_tag->text());
        // Cleared only once the edit has been handed over, so the typed text stays visible while a
        // copy is pending.
        self->m_printer->clear();
        self->m_material->clear();
        self->m_tag->clear();
    };
    // Only a tag to add replaces nothing: no copy.
    if (m_printer->text().trimmed().isEmpty() && m_material->text().trimmed().isEmpty()) {
        apply();
        return;
    }
    // A printer or a material would overwrite existing values, so the edit is passed on as the
    // continuation of the copy instead of being run here.
    m_backups.protect(BackupReason::beforeErase, ProtectiveCopier::freshAge, m_viewModel, apply);
}
