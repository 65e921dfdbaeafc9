/*
 * Turns sort orders into case names and menu titles, and case names back into sort orders. Both
 * switches name each case and have no default, so compiler switch warnings can point out a case
 * added to the enum but not handled here.
 */
#include "Catalog/CatalogSortOrder.h"

#include "Resources/AppResources.h"

namespace CatalogSortOrders {

QString rawValue(CatalogSortOrder order)
{
    switch (order) {
    case CatalogSortOrder::name:
        return QStringLiteral("name");
    case CatalogSortOrder::dateAdded:
        return QStringLiteral("dateAdded");
    case CatalogSortOrder::dateCreated:
        return QStringLiteral("dateCreated");
    case CatalogSortOrder::rating:
        return QStringLiteral("rating");
    case CatalogSortOrder::tags:
        return QStringLiteral("tags");
    }
    // Reached only by a value outside the enum; the result is a null string.
    return {};
}

std::optional<CatalogSortOrder> fromRawValue(const QString& rawValue)
{
    // Going through rawValue keeps both directions in step: "dateCreated" fails against "name" and
    // "dateAdded", then matches the third case. Letter case counts, so "Rating" gives nullopt.
    for (CatalogSortOrder order : allCases) {
        if (CatalogSortOrders::rawValue(order) == rawValue)
            return order;
    }
    return std::nullopt;
}

QString title(CatalogSortOrder order)
{
    switch (order) {
    case CatalogSortOrder::name:
        return AppResources::text("Nom");
    case CatalogSortOrder::dateAdded:
        return AppResources::text("Date d'ajout");
    case CatalogSortOrder::dateCreated:
        return AppResources::text("Date de création");
    case CatalogSortOrder::rating:
        return AppResources::text("Note");
    case CatalogSortOrder::tags:
        return AppResources::text("Tags");
    }
    return {};
}

} // namespace CatalogSortOrders
