#pragma once

#include "Persistence/Schema.h"

#include <QJsonValue>
#include <QSet>
#include <QString>
#include <QVariant>

#include <optional>

class Record;

// How the catalogue's fields travel in the mirror's entries. A field is a scalar (an attribute
// or a to-one link, sent as one JSON value), a set (a text list, or a many-to-many link owned
// by this side, sent element by element), or local only (a file bookmark, which opens a file on
// this computer alone). Values are written locale-independently: integers and dates (ms since
// the epoch, UTC) as decimal texts, data as Base64, URLs fully encoded; a thumbnail travels as
// the digest of its bytes, the bytes in a file of their own.
namespace SyncFields {

bool isLocalOnly(const PropertyDescription& property);
bool isSet(const EntityDescription& entity, int index);
bool isScalar(const EntityDescription& entity, int index);
// Bytes stored outside the row (a thumbnail): sent by digest.
bool isBlob(const PropertyDescription& property);
// A value the application works out by itself (mesh measures and fingerprints, the
// classifier's tags, whether the file is reachable here): it travels, but it is not the
// user's edit, so it never keeps or brings back an object another computer deleted.
bool isDerived(const PropertyDescription& property);
// The names of an entity's derived properties.
QSet<QString> derivedProperties(const EntityDescription& entity);

QJsonValue encode(const QVariant& value, AttributeType type);
// None when the value is not one of the attribute's type (or null for a required one).
std::optional<QVariant> decode(const QJsonValue& value, const AttributeDescription& attribute);

// An empty record of the entity with the defaults its own constructor gives; none for an
// entity this version does not know.
Record* makeNew(const QString& entity);

// "Entity/identifier" -> "Entity".
QString entityOfObject(const QString& object);

} // namespace SyncFields
