#pragma once

#include "Formats/ModelFileFormat.h"

#include <QString>

#include <optional>

class LibraryViewModel;

// What the grid shows when its visible list is empty: why nothing is shown (a search, a
// format filter, the favourites, an empty section, an empty catalogue) and the one action that
// brings objects back.
struct CatalogEmptyState {
    enum class Action { none, clearSearch, showAllFormats, importButtons };

    struct Inputs {
        QString searchText;
        std::optional<ModelFileFormat> formatFilter;
        bool isFavorites = false;
        bool catalogIsEmpty = false;
        bool hasImportActions = false;
    };

    QString systemImage;
    QString title;
    QString message;
    Action action = Action::none;

    // The first case that holds decides: search, format filter, favourites, any other section.
    static CatalogEmptyState resolve(const Inputs& inputs);
    static Inputs inputs(const LibraryViewModel& viewModel, bool hasImportActions);
};
