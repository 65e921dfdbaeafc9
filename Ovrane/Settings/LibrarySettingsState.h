#pragma once

#include "Store/Library.h"
#include "Settings/CatalogueUsage.h"
#include "Settings/SettingsServices.h"

#include <QList>
#include <QObject>
#include <QString>

#include <optional>

class Library;

// The library pane without its widgets: the libraries by name with the number of objects in
// each (counted off the GUI thread; `loaded` tells when they are in), creating, renaming and
// deleting them. Deleting a library never deletes its objects; one that holds objects is
// deleted only after a protective copy. Every saved change posts the catalogue-changed
// notification. GUI thread only.
class LibrarySettingsState : public QObject {
    Q_OBJECT
public:
    static constexpr const char* iconName = Library::defaultIconName;

    explicit LibrarySettingsState(CatalogueEditing editing, QObject* parent = nullptr);

    void reloadLibraries();
    bool isLoading() const { return m_loading; }
    const QList<Library*>& libraries() const { return m_libraries; }
    int objectCount(const Library& library) const;
    bool isListed(const Library* library) const;

    // The name is trimmed; an empty one makes nothing.
    void addLibrary(const QString& name);
    void renameLibrary(Library* library, const QString& typedName);
    void removeLibrary(Library* library);

    std::optional<QString> saveError() const { return m_saveError; }
    void clearSaveError();

signals:
    void loaded();
    void librariesChanged();
    void saveErrorChanged();

private:
    void saveAndReload();
    void setSaveError(const QString& text);

    CatalogueEditing m_editing;
    QList<Library*> m_libraries;
    QHash<PersistentIdentifier, int> m_counts;
    std::optional<QString> m_saveError;
    bool m_loading = false;
    int m_generation = 0;
};
