/*
 * Shows the libraries as a list under a button that creates one, and turns clicks into calls on
 * LibrarySettingsState. Changes go to the state, and its librariesChanged signal brings control
 * back to rebuildRows, which fills the list again from libraries() and objectCount(). The list's
 * signals carry only a row index, which is resolved against the state's current list when it
 * arrives. Dialogs are answered after the call that opened them, so the rename and delete
 * callbacks hold their library through a QPointer.
 */
#include "Settings/LibraryPane.h"

#include "Resources/AppResources.h"
#include "Settings/LibrarySettingsState.h"
#include "Settings/SettingsDialogs.h"
#include "Settings/SettingsList.h"
#include "Sheets/NewLibraryForm.h"
#include "Store/Library.h"
#include "Views/DetailsText.h"

#include <QDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

LibraryPane::LibraryPane(LibrarySettingsState& state, QWidget* parent) : SettingsForm(parent), m_state(state)
{
    const Section top = addSection(QString());
    m_new = new QPushButton(AppResources::text("Nouvelle bibliothèque…"), top.box);
    m_new->setObjectName(QStringLiteral("settings.library.new"));
    top.rows->addRow(m_new);
    connect(m_new, &QPushButton::clicked, this, &LibraryPane::beginNewLibrary);
    m_section = addSection(QString());
    m_section.rows->addRow(secondaryLabel(AppResources::text("Aucune bibliothèque pour l'instant."), false, m_section.box));
    m_list = new SettingsList(this);
    addFilling(m_list);
    // The index is checked because the state's list can shrink before the queued rebuild replaces
    // the rows on screen: with 2 libraries left, a request from old row 2 does nothing.
    connect(m_list, &SettingsList::renameRequested, this, [this](int row) {
        if (row < m_state.libraries().size())
            beginRename(m_state.libraries().at(row));
    });
    connect(m_list, &SettingsList::deleteRequested, this, [this](int row) {
        if (row < m_state.libraries().size())
            confirmDeletion(m_state.libraries().at(row));
    });
    // Queued, so the rows are replaced only once control is back in the event loop, not while a
    // handler further up the stack, perhaps a row's own button, is still running.
    connect(&m_state, &LibrarySettingsState::librariesChanged, this, &LibraryPane::rebuildRows, Qt::QueuedConnection);
    connect(&m_state, &LibrarySettingsState::saveErrorChanged, this, &LibraryPane::showError);
    // This first fill shows whatever the state already holds; fetching waits for paneShown.
    rebuildRows();
}

void LibraryPane::paneShown()
{
    m_state.reloadLibraries();
}

QString LibraryPane::subtitle(int objectCount, const QDateTime& created)
{
    return QString::number(objectCount) + AppResources::text(" objets · créée le ")
        + DetailsText::day(created);
}

void LibraryPane::rebuildRows()
{
    const QList<Library*>& libraries = m_state.libraries();
    m_section.header->setText(AppResources::text("Mes bibliothèques (%1)").arg(libraries.size()));
    m_section.header->show();
    // The box carries the empty-list message, so exactly one of the box and the list is shown; the
    // header stays visible in both cases.
    m_section.box->setVisible(libraries.isEmpty());
    m_list->setVisible(!libraries.isEmpty());
    QList<SettingsList::Row> rows;
    rows.reserve(libraries.size());
    for (const Library* library : libraries)
        rows.append({library->name(), subtitle(m_state.objectCount(*library), library->creationDate()),
                     AppResources::text("Renommer ") + library->name(), AppResources::text("Supprimer ") + library->name()});
    m_list->setRows(std::move(rows));
}

QStringList LibraryPane::rowTexts() const
{
    // Built from the state and not read back from the list widget, so between a change and the
    // queued rebuild it can differ from the rows on screen.
    QStringList texts;
    for (const Library* library : m_state.libraries())
        texts.append(library->name() + QStringLiteral(" · ") + subtitle(m_state.objectCount(*library), library->creationDate()));
    return texts;
}

void LibraryPane::beginNewLibrary()
{
    auto* sheet = new QDialog(this);
    // Once closed, the sheet deletes itself, and m_dialog, being a QPointer, then turns null
    // without further code.
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->setWindowModality(Qt::WindowModal);
    auto* layout = new QVBoxLayout(sheet);
    layout->setContentsMargins(24, 24, 24, 24);
    auto* form = new NewLibraryForm(0, sheet);
    layout->addWidget(form);
    sheet->setMinimumWidth(420);
    sheet->setMaximumWidth(560);
    // The sheet is the context object, so this cannot run after it is destroyed. addLibrary saves
    // before it returns, so a failed save reaches showError before the sheet is accepted.
    connect(form, &NewLibraryForm::created, sheet, [this, sheet](const QString& name) {
        m_state.addLibrary(name);
        sheet->accept();
    });
    connect(form, &NewLibraryForm::cancelled, sheet, &QDialog::reject);
    sheet->open();
    m_dialog = sheet;
}

void LibraryPane::beginRename(Library* library)
{
    if (!library)
        return;
    // A reload may drop the library while the dialog is open. The QPointer covers an object that
    // was destroyed; renameLibrary itself refuses one that is no longer listed.
    QPointer<Library> guarded(library);
    m_dialog = SettingsDialogs::askName(this, AppResources::text("Renommer la bibliothèque"), AppResources::text("Nom"),
                                        library->name(), AppResources::text("Renommer"), [this, guarded](const QString& name) {
                                            if (guarded)
                                                m_state.renameLibrary(guarded, name);
                                        });
}

void LibraryPane::confirmDeletion(Library* library)
{
    if (!library)
        return;
    QPointer<Library> guarded(library);
    m_dialog = SettingsDialogs::confirm(this, AppResources::text("Supprimer la bibliothèque « %1 » ?").arg(library->name()),
                                        AppResources::text("Les objets qu'elle contient resteront dans votre catalogue."),
                                        AppResources::text("Supprimer"), [this, guarded] {
                                            if (guarded)
                                                m_state.removeLibrary(guarded);
                                        });
}

void LibraryPane::showError()
{
    // saveErrorChanged is also emitted when the error is cleared. The optional is empty then, so
    // dismissing the alert does not open another one.
    if (const auto error = m_state.saveError())
        m_dialog = SettingsDialogs::alert(this, AppResources::text("La bibliothèque n'a pas pu être modifiée"), *error,
                                          [this] { m_state.clearSaveError(); });
}
