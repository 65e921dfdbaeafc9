#pragma once

#include <QString>

#include <array>
#include <optional>

// The order of the visible list; the sort menu lists the cases in this order. Never stored: a
// new window sorts by name.
enum class CatalogSortOrder { name, dateAdded, dateCreated, rating, tags };

namespace CatalogSortOrders {

inline constexpr std::array<CatalogSortOrder, 5> allCases{CatalogSortOrder::name, CatalogSortOrder::dateAdded,
                                                          CatalogSortOrder::dateCreated, CatalogSortOrder::rating,
                                                          CatalogSortOrder::tags};

// The case name ("name", "dateAdded"…); also the order's identity.
QString rawValue(CatalogSortOrder order);
std::optional<CatalogSortOrder> fromRawValue(const QString& rawValue);
// "Nom", "Date d'ajout", "Date de création", "Note", "Tags", for the current locale.
QString title(CatalogSortOrder order);

} // namespace CatalogSortOrders
