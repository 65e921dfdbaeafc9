#pragma once

#include "Search/SearchableItem.h"

#include <QList>
#include <QStringList>
#include <QVariant>

class Object3D;

// What the desktop search finds of one catalogue object: its name as the title, its notes as
// the description (none when empty), then as keywords its format's name, its source folder,
// the printer, material, source and licence given, its labels and its tags. Made the same way
// from a live record and from a row read straight from the store.
namespace ObjectSearchEntry {

SearchableItem of(const Object3D& object);

// The object's properties an entry is made of, as a column scan of the store names them.
const QStringList& storedProperties();
// The entry of a row whose values come in the order of storedProperties().
SearchableItem fromStored(const QList<QVariant>& values);

// The line the desktop's search shows under an entry's title, so that objects of one name tell
// apart: the format's name, the source folder when there is one, and the first line of the
// notes when there are notes, joined by " · ".
QString summary(const SearchableItem& item);

} // namespace ObjectSearchEntry
