#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// One entry of the desktop search index: what a search can find of one object.
struct SearchableItem {
    QString identifier;
    QString domain;
    QString title;
    std::optional<QString> contentDescription;
    QStringList keywords;

    bool operator==(const SearchableItem&) const = default;
};
