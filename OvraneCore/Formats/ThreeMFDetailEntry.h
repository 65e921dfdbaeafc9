#pragma once

#include <QString>

// One labelled value of a 3MF package's details: a raw slicer setting, a recognised setting
// or a model metadata text. `id` is unique within the list that holds the entry.
struct ThreeMFDetailEntry {
    QString id;
    QString label;
    QString value;

    bool operator==(const ThreeMFDetailEntry&) const = default;
};
