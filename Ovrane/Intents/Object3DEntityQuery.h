#pragma once

#include "Core/Result.h"
#include "Intents/Object3DEntity.h"
#include "Persistence/PersistenceError.h"

#include <QList>
#include <QString>
#include <QStringList>

class DeviceFileStore;
class ModelContext;
class Object3D;
class ObjectNameTable;

// How the command line and the desktop's search find catalogue objects: by identifiers, by a
// part of the name, or the newest ones. Every call reads the given context on the GUI thread.
namespace Object3DEntityQuery {

// The most objects a name search gives, and the number of suggestions.
inline constexpr int matchLimit = 50;
inline constexpr int suggestionLimit = 10;

// The objects of those identifiers, in the store's order; unknown identifiers are left out and
// a failing fetch gives none. With a name table (of the same context), found through it.
QList<Object3D*> objectsFor(ModelContext& context, const QStringList& identifiers, ObjectNameTable* names = nullptr);
QList<Object3DEntity> entitiesFor(ModelContext& context, const DeviceFileStore& deviceFiles, const QStringList& identifiers,
                                  ObjectNameTable* names = nullptr);

// The trimmed text empty: the suggestions. Otherwise up to matchLimit objects whose name
// contains the text, ignoring case and diacritics, in name order. A failing fetch is an error.
// With a name table (of the same context), names are compared in memory.
Result<QList<Object3D*>, PersistenceError> objectsMatching(ModelContext& context, const QString& text, ObjectNameTable* names = nullptr);
Result<QList<Object3DEntity>, PersistenceError> entitiesMatching(ModelContext& context, const DeviceFileStore& deviceFiles,
                                                                 const QString& text, ObjectNameTable* names = nullptr);

// The most recently created objects, newest first; a failing fetch gives none.
QList<Object3D*> suggestedObjects(ModelContext& context);
QList<Object3DEntity> suggestedEntities(ModelContext& context, const DeviceFileStore& deviceFiles);

QList<Object3DEntity> entitiesOf(const QList<Object3D*>& objects, const DeviceFileStore& deviceFiles);

} // namespace Object3DEntityQuery
