/*
 * Gathers the status of one object into a plain value and turns that value into text. The insight
 * is fetched once and also handed to the readiness check, so all the facts of one call rest on the
 * same insight. Nothing is cached here: a result is a snapshot to be computed again after a
 * change.
 */
#include "CatalogWindow/CatalogItemFacts.h"

#include "Insights/ObjectInsight.h"
#include "Insights/ObjectInsightsStore.h"
#include "Printing/PrintChecker.h"
#include "Resources/AppResources.h"
#include "Store/Object3D.h"

#include <QStringList>

CatalogItemFacts CatalogItemFacts::of(const Object3D& object, ObjectInsightsStore& insights,
                                      const std::optional<PrintSettings>& settings)
{
    CatalogItemFacts facts;
    const ObjectInsight* insight = insights.insight(object);
    // Without an insight the object counts as not missing and has no location, yet it can still
    // get a readiness from its stored measures.
    if (insight) {
        facts.isMissing = insight->isMissing();
        facts.location = insight->fileLocation();
    }
    facts.readiness = printReadiness(object, insight, settings);
    return facts;
}

std::optional<PrintReadiness> CatalogItemFacts::printReadiness(const Object3D& object, const ObjectInsight* insight,
                                                               const std::optional<PrintSettings>& settings)
{
    if (!settings)
        return std::nullopt;
    if (const std::optional<PrintGeometry> stored = object.storedPrintGeometry())
        return PrintReadiness(PrintChecker::checks(*stored, *settings));
    // The pointer is tested before its analysis is read, since callers may pass a null insight.
    if (!insight || !insight->meshAnalysis())
        return std::nullopt;
    return PrintReadiness(PrintChecker::checks(*insight->meshAnalysis(), *settings));
}

QString CatalogItemFacts::accessibilityLabel(const Object3D& object, const CatalogItemFacts& facts)
{
    // Name and format are present in all cases; the other parts are appended only when known, so
    // no empty item or doubled comma appears.
    QStringList parts{object.name() + QStringLiteral(", ") + object.fileFormat().displayName()};
    if (facts.location)
        parts.append(FileLocationKinds::title(*facts.location));
    if (facts.isMissing)
        parts.append(AppResources::text("fichier introuvable"));
    if (facts.readiness)
        parts.append(facts.readiness->title());
    return parts.join(QStringLiteral(", "));
}

QString CatalogItemFacts::missingHelp()
{
    return AppResources::text("Fichier introuvable. Clic droit pour le réparer ou le retirer.");
}
