#pragma once

#include "Store/Tag.h"
#include "Settings/CatalogueUsage.h"
#include "Settings/SettingsServices.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <optional>

class Tag;

// The tags pane without its widgets: the tag records sorted by name, how many objects use
// each in any case of its name (`Tag::nameKey`), and adding, renaming (a rename onto another
// record's name merges them) and deleting tags, the objects' tag lists rewritten to match. Showing the pane
// reconciles: every name an object carries gets a record when no record has it in any case.
// The usage is read off the GUI thread (`loaded` tells when it is in); every saved change
// posts the catalogue-changed notification. Merges, and deletions of a tag in use, wait for a
// protective copy first. GUI thread only.
class TagsSettingsState : public QObject {
    Q_OBJECT
public:
    static constexpr const char* newTagColor = Tag::defaultColorHex;

    explicit TagsSettingsState(CatalogueEditing editing, QObject* parent = nullptr);

    // Reads the usage in the background, then creates the missing records and lists them.
    void reconcileTags();
    bool isLoading() const { return m_loading; }

    const QList<Tag*>& tags() const { return m_tags; }
    int usageCount(const Tag& tag) const;
    bool isListed(const Tag* tag) const;

    QString newTagName() const { return m_newTagName; }
    void setNewTagName(const QString& name) { m_newTagName = name; }
    // Whether "Ajouter" may run (the trimmed name is not empty).
    bool canAdd() const { return !m_newTagName.trimmed().isEmpty(); }
    void addTag();
    // Renames, or merges into the record that already has the name in another case.
    void renameTag(Tag* tag, const QString& typedName);
    void deleteTag(Tag* tag);

    std::optional<QString> saveError() const { return m_saveError; }
    void clearSaveError();

signals:
    void loaded();
    void tagsChanged();
    void saveErrorChanged();

private:
    void adopt(CatalogueUsage usage);
    void saveAndReload();
    // Deletes a record and takes it off the list at once.
    void forget(Tag* tag);
    // Rewrites every object that carries `oldName` in any case; nothing else is touched.
    void rewriteObjects(const QString& oldName, const std::optional<QString>& newName);
    void setSaveError(const QString& text);

    CatalogueEditing m_editing;
    QList<Tag*> m_tags;
    CatalogueUsage m_usage;
    QString m_newTagName;
    std::optional<QString> m_saveError;
    bool m_loading = false;
    int m_generation = 0;
};
