#pragma once

#include "Catalog/ObjectsByIdentifier.h"
#include "Persistence/PersistentIdentifier.h"

#include <QByteArray>
#include <QHash>
#include <QList>

#include <functional>
#include <memory>
#include <optional>

class Library;
class LibraryViewModel;
class Object3D;
class QMimeData;

// What a drag of catalogue objects carries inside the application: their store identifiers
// only, never files or names, as the compact JSON {"ids":[…]} under the application's own
// content type. Nothing else is offered, so a drop outside the application creates nothing.
struct DraggedObjectIDs {
    static constexpr const char* mimeType = "fr.ovrane.Ovrane.objectIDs";

    QList<PersistentIdentifier> ids;

    QByteArray toJson() const;
    // None unless the bytes are one JSON object whose "ids" is an array of identifier texts.
    static std::optional<DraggedObjectIDs> fromJson(const QByteArray& json);

    std::unique_ptr<QMimeData> toMimeData() const;
    // None when the data does not carry the type or its bytes do not decode.
    static std::optional<DraggedObjectIDs> fromMimeData(const QMimeData* data);

    // The identifiers of these objects, in their order.
    static DraggedObjectIDs of(const QList<Object3D*>& objects);
    // What a drag that starts on the object carries: its action targets (the selection in name
    // order when the object is one of several selected objects, else the object alone).
    static DraggedObjectIDs forDrag(const LibraryViewModel& state, Object3D* object);

    // The loaded objects the identifiers name, each once, in payload order; unknown
    // identifiers are skipped.
    QList<Object3D*> resolve(const ObjectsByIdentifier& objectsByID) const;
};

namespace DroppedObjects {

// A drop of a payload on a library row: the objects it names are added to the library through
// `addObjects`; false (refused, nothing changed) when none of them is loaded.
bool addToLibrary(const DraggedObjectIDs& payload, Library* library, const LibraryViewModel& state,
                  const std::function<void(const QList<Object3D*>&, Library*)>& addObjects);

} // namespace DroppedObjects
