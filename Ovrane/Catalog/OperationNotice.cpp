/*
 * Maps a notice's kind to two texts: a fixed identity that bypasses the text resources, and a
 * title looked up through them.
 */
#include "Catalog/OperationNotice.h"

#include "Resources/AppResources.h"

QString OperationNotice::identity() const
{
    // Without a default label, compilers that check enum switches can report a kind added without
    // its text; the return after the switch covers values outside the enumeration.
    switch (kind) {
    case Kind::batchRepair: return QStringLiteral("batchRepair");
    case Kind::importSkipped: return QStringLiteral("importSkipped");
    case Kind::conversionDone: return QStringLiteral("conversionDone");
    case Kind::exportDone: return QStringLiteral("exportDone");
    case Kind::catalogueJoined: return QStringLiteral("catalogueJoined");
    }
    return {};
}

QString OperationNotice::title() const
{
    switch (kind) {
    case Kind::batchRepair: return AppResources::text("Relocalisation terminée");
    case Kind::importSkipped: return AppResources::text("Import partiel");
    case Kind::conversionDone: return AppResources::text("Conversion terminée");
    case Kind::exportDone: return AppResources::text("Export terminé");
    case Kind::catalogueJoined: return AppResources::text("Catalogues réunis");
    }
    return {};
}
