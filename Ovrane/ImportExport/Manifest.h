#pragma once

#include "Core/Result.h"
#include "ImportExport/ImportExportError.h"
#include "ImportExport/ManifestLibrary.h"
#include "ImportExport/ManifestObject.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>

// The manifest of a library export folder (`manifest.json`): JSON whose keys are the field
// names, every key written and every key required on reading (others are ignored), pretty
// printed with sorted keys, the export date in UTC as 2025-03-01T12:00:00Z.
struct Manifest {
    static constexpr qint64 maximumFileSize = 32 * 1024 * 1024;

    qint64 formatVersion = 1;
    QDateTime exportDate;
    QList<ManifestLibrary> libraries;
    QList<ManifestObject> objects;

    bool operator==(const Manifest&) const = default;

    QByteArray encode() const;
    // Strict: a missing key, a value of another type, a fractional number, a date not written
    // as above: invalidManifest naming the place.
    static Result<Manifest, ImportExportError> decode(const QByteArray& json);

    // The date as the manifest writes it (whole seconds, UTC, "Z").
    static QString dateText(const QDateTime& date);
};
