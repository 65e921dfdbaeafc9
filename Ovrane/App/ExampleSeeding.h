#pragma once

#include "ImportExport/CatalogAccess.h"

#include <QString>

#include <functional>

class LibraryViewModel;

// The first-launch seeding that a new catalogue state runs at start-up (catalogue and viewer
// windows alike): the examples imported into the access's context, then their library made by
// that state's own creation (saved, with its undo entry and the catalogue-change
// announcement, so other windows show it). A state gone by then makes no library.
namespace ExampleSeeding {

std::function<void(LibraryViewModel&)> forStates(const CatalogAccess& access, const QString& examplesFolder);

} // namespace ExampleSeeding
