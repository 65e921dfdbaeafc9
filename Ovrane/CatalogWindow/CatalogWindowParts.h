#pragma once

#include "ObjectPanel/ObjectPaneParts.h"

#include <functional>

// The parts of a catalogue window that higher floors make: the preview and inspector columns
// and the state's following of the catalogue, as every window that shows objects has them, and
// the first-run welcome. The application makes one per window (App/CatalogWindowAssembly);
// tests make their own. A window without one shows the plain stand-ins (empty states, a
// welcome with one button) and follows nothing.
class CatalogWindowParts : public ObjectPaneParts {
public:
    // The welcome; `viewModel` is null until the window's state is built (the welcome is made
    // again once it is). `continueAction` ends it.
    virtual QWidget* makeWelcome(LibraryViewModel* viewModel, std::function<void()> continueAction, QWidget* parent) = 0;
};
