/*
 * Keeps the libraries and their object counts, and carries out creation, renaming and deletion on
 * the model context. Changes end in saveAndReload, which saves, starts a new read and then calls
 * catalogDidChange. The counts are read in the background and the list is fetched when they
 * arrive, so both are replaced together just before librariesChanged. A failed save is kept in
 * m_saveError and announced by saveErrorChanged.
 */
#include "Settings/LibrarySettingsState.h"

#include "Catalog/CatalogFetches.h"
#include "Persistence/ModelContainer.h"
#include "Persistence/ModelContext.h"
#include "Store/Library.h"

#include <QPointer>

LibrarySettingsState::LibrarySettingsState(CatalogueEditing editing, QObject* parent)
    : QObject(parent), m_editing(std::move(editing))
{
}

void LibrarySettingsState::reloadLibraries()
{
    const int generation = ++m_generation;
    m_loading = true;
    CatalogueUsage::readInBackground(m_editing.context->container(), int(CatalogueUsage::Parts::libraries), this,
                                     [this, generation](Result<CatalogueUsage, PersistenceError> read) {
            // A later reload has raised m_generation, so this answer is outdated. With reloads 4
            // and 5 started in quick succession, the answer to 4 is dropped, and 5 alone fills the
            // list and clears m_loading.
            if (generation != m_generation)
                return;
            m_counts = read ? read->libraryCounts : QHash<PersistentIdentifier, int>{};
            auto fetched = CatalogFetches::librariesByName(*m_editing.context);
            m_libraries = fetched ? *fetched : QList<Library*>{};
            m_loading = false;
            emit librariesChanged();
            emit loaded();
        });
}

int LibrarySettingsState::objectCount(const Library& library) const
{
    const auto counted = m_counts.constFind(library.persistentModelID());
    return counted != m_counts.cend() ? *counted : 0;
}

bool LibrarySettingsState::isListed(const Library* library) const
{
    if (!library)
        return false;
    // Identifiers are compared as well as pointers, so a different object standing for the same
    // record still counts as listed.
    const PersistentIdentifier identifier = library->persistentModelID();
    return std::any_of(m_libraries.cbegin(), m_libraries.cend(), [&](const Library* listed) {
        return listed == library || listed->persistentModelID() == identifier;
    });
}

void LibrarySettingsState::addLibrary(const QString& name)
{
    Library* library = Library::madeByUser(name);
    if (!library)
        return;
    m_editing.context->insert(library);
    saveAndReload();
}

void LibrarySettingsState::renameLibrary(Library* library, const QString& typedName)
{
    const QString trimmed = typedName.trimmed();
    if (trimmed.isEmpty() || !isListed(library))
        return;
    library->setName(trimmed);
    saveAndReload();
}

void LibrarySettingsState::removeLibrary(Library* library)
{
    if (!isListed(library))
        return;
    QPointer<Library> doomed(library);
    // This may run long after the call, once the protective copy is done, so existence and listing
    // are checked again.
    auto remove = [this, doomed] {
        if (!doomed || !isListed(doomed))
            return;
        // Removed from the list before the record is deleted, so no listener finds it there while
        // the background read runs. The signal below makes its row go at once, ahead of the one
        // the reload sends.
        m_libraries.removeAll(doomed.data());
        m_editing.context->deleteRecord(doomed);
        emit librariesChanged();
        saveAndReload();
    };
    // A library with objects waits for the copy; if that fails, only the error is set and the
    // library stays.
    if (objectCount(*library) > 0)
        m_editing.copier.protect(BackupReason::beforeErase, ProtectiveCopier::freshAge, whileAlive(this, remove),
                                 whileAlive(this, [this](const ProtectionFailure& failure) { setSaveError(failure.description()); }));
    else
        remove();
}

void LibrarySettingsState::saveAndReload()
{
    auto saved = m_editing.context->save();
    // A failed save ends here: nothing is read again and catalogDidChange is not called.
    if (!saved) {
        setSaveError(saved.error().description());
        return;
    }
    reloadLibraries();
    if (m_editing.catalogDidChange)
        m_editing.catalogDidChange();
}

void LibrarySettingsState::setSaveError(const QString& text)
{
    m_saveError = text;
    emit saveErrorChanged();
}

void LibrarySettingsState::clearSaveError()
{
    if (!m_saveError)
        return;
    m_saveError.reset();
    emit saveErrorChanged();
}
