/*
 * Keeps the tag records and their use counts in step with the tag names written on the objects.
 * reconcileTags starts a background read, and adopt combines its result with the fetched records.
 * An edit rewrites the objects, changes or deletes the record, then saves and starts a new read.
 * The last read usage gives the counts and also decides which objects an edit visits, so
 * rewriteObjects updates it along with them.
 */
#include "Settings/TagsSettingsState.h"

#include "Catalog/CatalogFetches.h"
#include "Persistence/ModelContainer.h"
#include "Persistence/ModelContext.h"
#include "Store/Object3D.h"
#include "Store/Tag.h"

#include <QSet>

TagsSettingsState::TagsSettingsState(CatalogueEditing editing, QObject* parent)
    : QObject(parent), m_editing(std::move(editing))
{
}

void TagsSettingsState::reconcileTags()
{
    // Each call takes a new number, and a result carrying an older one is dropped. If call 2
    // starts before read 1 ends, result 1 is ignored whichever finishes first.
    const int generation = ++m_generation;
    m_loading = true;
    CatalogueUsage::readInBackground(m_editing.context->container(), int(CatalogueUsage::Parts::tags), this,
                                     [this, generation](Result<CatalogueUsage, PersistenceError> read) {
                                         if (generation != m_generation)
                                             return;
                                         // An unreadable catalogue counts as one without tags.
                                         adopt(read ? std::move(*read) : CatalogueUsage{});
                                     });
}

void TagsSettingsState::adopt(CatalogueUsage usage)
{
    m_usage = std::move(usage);
    ModelContext& context = *m_editing.context;
    auto fetched = CatalogFetches::tagsByName(context);
    QList<Tag*> tags = fetched ? *fetched : QList<Tag*>{};
    QSet<QString> known;
    for (Tag* tag : std::as_const(tags))
        known.insert(Tag::nameKey(tag->name()));
    bool inserted = false;
    // If objects carry "PLA" and "pla" and no record matches, the first one met gets a record and
    // the second finds its key already known.
    for (const QString& name : std::as_const(m_usage.usedTagNames)) {
        // Forms of one tag make one record: the first met.
        const QString key = Tag::nameKey(name);
        if (known.contains(key))
            continue;
        known.insert(key);
        context.insert(new Tag(name, QString::fromLatin1(newTagColor)));
        inserted = true;
    }
    if (inserted) {
        (void)context.save(); // a failed save leaves the records listed from the context
        // Fetched again so that the new records take their place in the name order.
        fetched = CatalogFetches::tagsByName(context);
        tags = fetched ? *fetched : QList<Tag*>{};
    }
    m_tags = tags;
    m_loading = false;
    emit tagsChanged();
    emit loaded();
}

int TagsSettingsState::usageCount(const Tag& tag) const
{
    return m_usage.tagCount(tag.name());
}

bool TagsSettingsState::isListed(const Tag* tag) const
{
    if (!tag)
        return false;
    const PersistentIdentifier identifier = tag->persistentModelID();
    for (const Tag* listed : m_tags) {
        // Another instance standing for the same stored record also counts as listed.
        if (listed == tag || listed->persistentModelID() == identifier)
            return true;
    }
    return false;
}

void TagsSettingsState::addTag()
{
    const QString name = m_newTagName.trimmed();
    // Cleared before the checks, so a blank or already listed name empties the field too.
    m_newTagName.clear();
    if (name.isEmpty())
        return;
    for (const Tag* tag : std::as_const(m_tags)) {
        if (Tag::isSameName(tag->name(), name))
            return;
    }
    m_editing.context->insert(new Tag(name, QString::fromLatin1(newTagColor)));
    saveAndReload();
}

void TagsSettingsState::renameTag(Tag* tag, const QString& typedName)
{
    if (!isListed(tag))
        return;
    const QString name = typedName.trimmed();
    if (name.isEmpty())
        return;
    const QString oldName = tag->name();
    // Only an identical spelling stops here. Changing "pla" to "PLA" goes on as a plain rename,
    // since the search below passes over the record itself.
    if (name == oldName)
        return;
    QPointer<Tag> source(tag);
    Tag* target = nullptr;
    for (Tag* candidate : std::as_const(m_tags)) {
        if (candidate->persistentModelID() != tag->persistentModelID() && Tag::isSameName(candidate->name(), name)) {
            target = candidate;
            break;
        }
    }
    if (!target) {
        rewriteObjects(oldName, name);
        tag->setName(name);
        saveAndReload();
        return;
    }
    // Runs once the copier calls back, when the record may have been deleted or taken off the
    // list, so both are checked again. The target record stays and the source record is deleted.
    auto merge = [this, source, name] {
        if (!source || !isListed(source))
            return;
        rewriteObjects(source->name(), name);
        forget(source);
        saveAndReload();
    };
    m_editing.copier.protect(BackupReason::beforeMerge, ProtectiveCopier::freshAge, whileAlive(this, merge),
                             whileAlive(this, [this](const ProtectionFailure& failure) { setSaveError(failure.description()); }));
}

void TagsSettingsState::deleteTag(Tag* tag)
{
    if (!isListed(tag))
        return;
    QPointer<Tag> doomed(tag);
    auto remove = [this, doomed] {
        if (!doomed || !isListed(doomed))
            return;
        rewriteObjects(doomed->name(), std::nullopt);
        forget(doomed);
        saveAndReload();
    };
    // A tag that no object used at the last read is deleted at once, without a copy.
    if (usageCount(*tag) > 0)
        m_editing.copier.protect(BackupReason::beforeErase, ProtectiveCopier::freshAge, whileAlive(this, remove),
                                 whileAlive(this, [this](const ProtectionFailure& failure) { setSaveError(failure.description()); }));
    else
        remove();
}

void TagsSettingsState::rewriteObjects(const QString& oldName, const std::optional<QString>& newName)
{
    const QString oldKey = Tag::nameKey(oldName);
    // A copy of the list, because the entry it comes from is removed below while the keys are
    // still needed.
    const QList<qint64> users = m_usage.objectsByTag.value(oldKey);
    for (const qint64 key : users) {
        auto record = m_editing.context->record(m_usage.objectIdentifier(key));
        auto* object = record ? qobject_cast<Object3D*>(*record) : nullptr;
        if (!object)
            continue;
        // Renaming "PLA" to "Rouge" turns ["PLA", "Rouge", "pla"] into ["Rouge"]: the first entry
        // is replaced, and the other two are then duplicates. Deleting "PLA" gives the same list
        // by skipping both of its forms.
        const QStringList tags = object->tags();
        QStringList rewritten;
        bool touched = false;
        for (const QString& tag : tags) {
            QString kept = tag;
            if (Tag::nameKey(tag) == oldKey) {
                touched = true;
                if (!newName)
                    continue;
                kept = *newName;
            }
            // Forms of one tag collapse onto the first.
            const bool duplicate = std::any_of(rewritten.cbegin(), rewritten.cend(),
                                               [&](const QString& earlier) { return Tag::isSameName(earlier, kept); });
            if (!duplicate)
                rewritten.append(kept);
        }
        if (!touched)
            continue;
        object->setTags(rewritten);
        if (m_editing.indexObject)
            m_editing.indexObject(*object);
    }
    // The counts follow at once; the reload after the save confirms them.
    m_usage.objectsByTag.remove(oldKey);
    // The old key must be removed before this step: when only the case changes, both keys are
    // equal and a later removal would drop the entry just written. In a merge, users 1 and 2 added
    // to 2 and 3 give three objects, not four.
    if (newName) {
        QList<qint64>& moved = m_usage.objectsByTag[Tag::nameKey(*newName)];
        for (const qint64 key : users) {
            if (!moved.contains(key))
                moved.append(key);
        }
    }
}

void TagsSettingsState::forget(Tag* tag)
{
    // Off the list before the deletion, so that slots of tagsChanged do not meet the deleted
    // record.
    m_tags.removeAll(tag);
    m_editing.context->deleteRecord(tag);
    emit tagsChanged();
}

void TagsSettingsState::saveAndReload()
{
    auto saved = m_editing.context->save();
    if (!saved) {
        setSaveError(saved.error().description());
        return;
    }
    reconcileTags();
    if (m_editing.catalogDidChange)
        m_editing.catalogDidChange();
}

void TagsSettingsState::setSaveError(const QString& text)
{
    m_saveError = text;
    emit saveErrorChanged();
}

void TagsSettingsState::clearSaveError()
{
    // Clearing twice emits nothing the second time.
    if (!m_saveError)
        return;
    m_saveError.reset();
    emit saveErrorChanged();
}
