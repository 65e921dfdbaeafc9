#pragma once

#include "Catalog/CatalogSortOrder.h"
#include "Catalog/SidebarSelection.h"
#include "Formats/ModelFileFormat.h"

#include <QSet>
#include <QString>

#include <optional>

// The inputs the visible list was computed for: when they are all equal, the list is too.
struct FilteredObjectsKey {
    qint64 revision = 0;
    SidebarSelection sidebar;
    std::optional<ModelFileFormat> format;
    CatalogSortOrder sort = CatalogSortOrder::name;
    std::optional<QSet<QString>> search;

    friend bool operator==(const FilteredObjectsKey&, const FilteredObjectsKey&) = default;
};
