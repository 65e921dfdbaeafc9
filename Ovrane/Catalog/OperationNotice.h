#pragma once

#include <QString>

// A notice shown in a banner above the catalogue: what kind, and the message under its title
// (filled in by the operation that raises it). It has no equality: every assignment shows it
// again.
struct OperationNotice {
    enum class Kind { batchRepair, importSkipped, conversionDone, exportDone, catalogueJoined };

    Kind kind = Kind::batchRepair;
    QString message;

    // "batchRepair", "importSkipped", "conversionDone", "exportDone" or "catalogueJoined".
    QString identity() const;
    // "Relocalisation terminée", "Import partiel", "Conversion terminée", "Export terminé" or
    // "Catalogues réunis", for the current locale.
    QString title() const;
};
