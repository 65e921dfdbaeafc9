/*
 * Carries catalogue objects through a drag as identifiers and turns them back into objects at the
 * drop. On the way out the selection decides which objects go, their identifiers are collected and
 * the JSON is wrapped as MIME data. On the way in the bytes are decoded and the identifiers looked
 * up among the loaded objects. Decoding is all or nothing, while the lookup skips what it does not
 * find.
 */
#include "CatalogWindow/DraggedObjectIDs.h"

#include "Catalog/LibraryViewModel.h"
#include "Store/Object3D.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMimeData>
#include <QSet>

QByteArray DraggedObjectIDs::toJson() const
{
    QJsonArray array;
    for (const PersistentIdentifier& id : ids)
        array.append(id.toText());
    return QJsonDocument(QJsonObject{{QStringLiteral("ids"), array}}).toJson(QJsonDocument::Compact);
}

std::optional<DraggedObjectIDs> DraggedObjectIDs::fromJson(const QByteArray& json)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    const QJsonValue value = document.object().value(QStringLiteral("ids"));
    if (!value.isArray())
        return std::nullopt;
    DraggedObjectIDs payload;
    // One bad element rejects the whole payload: a valid identifier followed by the number 7 gives
    // none. An empty array is accepted and gives an empty payload.
    for (const QJsonValue& element : value.toArray()) {
        if (!element.isString())
            return std::nullopt;
        const std::optional<PersistentIdentifier> id = PersistentIdentifier::fromText(element.toString());
        if (!id)
            return std::nullopt;
        payload.ids.append(*id);
    }
    return payload;
}

std::unique_ptr<QMimeData> DraggedObjectIDs::toMimeData() const
{
    auto data = std::make_unique<QMimeData>();
    data->setData(QString::fromLatin1(mimeType), toJson());
    return data;
}

std::optional<DraggedObjectIDs> DraggedObjectIDs::fromMimeData(const QMimeData* data)
{
    const QString type = QString::fromLatin1(mimeType);
    if (!data || !data->hasFormat(type))
        return std::nullopt;
    return fromJson(data->data(type));
}

DraggedObjectIDs DraggedObjectIDs::of(const QList<Object3D*>& objects)
{
    DraggedObjectIDs payload;
    for (const Object3D* object : objects)
        payload.ids.append(object->persistentModelID());
    return payload;
}

DraggedObjectIDs DraggedObjectIDs::forDrag(const LibraryViewModel& state, Object3D* object)
{
    return of(state.selection().actionTargets(object));
}

QList<Object3D*> DraggedObjectIDs::resolve(const ObjectsByIdentifier& objectsByID) const
{
    QList<Object3D*> objects;
    QSet<Object3D*> seen;
    for (const PersistentIdentifier& id : ids) {
        // Repeats are caught on the object found, not on the identifier. With A, B, A in the
        // payload and only A loaded, the result is A once.
        Object3D* object = objectsByID.value(id);
        if (object && !seen.contains(object)) {
            seen.insert(object);
            objects.append(object);
        }
    }
    return objects;
}

bool DroppedObjects::addToLibrary(const DraggedObjectIDs& payload, Library* library, const LibraryViewModel& state,
                                  const std::function<void(const QList<Object3D*>&, Library*)>& addObjects)
{
    const QList<Object3D*> objects = payload.resolve(state.snapshot().objectsByID());
    // Checked before the callback runs, so `addObjects` never gets an empty list or a null
    // library. True means that it was called, not that the library changed.
    if (objects.isEmpty() || !library || !addObjects)
        return false;
    addObjects(objects, library);
    return true;
}
