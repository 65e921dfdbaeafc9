#pragma once

#include "Formats/ModelFileFormat.h"
#include "Persistence/PersistentIdentifier.h"
#include "Store/Tag.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

// The sidebar counts of a catalogue: objects per section, the formats and tags in use, and the
// objects that have a probable duplicate. `formats` holds exactly the keys of `byFormat`, in
// the formats' declaration order; `byTag` is keyed by the tag's `Tag::nameKey`; `byLibrary` holds
// the number of objects of every listed library.
struct CatalogCounts {
    qsizetype total = 0;
    qsizetype recent = 0;
    qsizetype favorites = 0;
    qsizetype orphaned = 0;
    qsizetype missing = 0;
    QList<ModelFileFormat> formats;
    QHash<ModelFileFormat, qsizetype> byFormat;
    QStringList tagsInUse;
    QHash<QString, qsizetype> byTag;
    QSet<PersistentIdentifier> probableDuplicates;
    QHash<PersistentIdentifier, qsizetype> byLibrary;

    // The number of objects carrying the tag in any of its forms.
    qsizetype tagCount(const QString& tag) const { return byTag.value(Tag::nameKey(tag), 0); }
};
