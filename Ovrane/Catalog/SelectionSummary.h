#pragma once

#include <QList>

#include <optional>

class Library;
class Object3D;

// What the command surface and the batch actions read of a selection, derived once per change
// of the selection or of the catalogue revision (CatalogSelection::summary()): the selected
// objects that are loaded, in no particular order (the name order costs a sort of the whole
// selection, made only where an order is shown or handed on), and what holds over all of them.
struct SelectionSummary {
    QList<Object3D*> objects;
    // The object when exactly one is selected and loaded.
    Object3D* single = nullptr;
    bool allFavorite = false;  // false without a selection
    int commonRating = 0;      // 0 without a selection or when ratings differ
    // The libraries holding every selected object, as the first reader that needs them made
    // them (they depend on the selection and the catalogue revision alone, like the rest).
    mutable std::optional<QList<Library*>> commonLibraries;

    bool isEmpty() const { return objects.isEmpty(); }
    qsizetype count() const { return objects.size(); }
};
