#pragma once

#include <functional>

class LibraryViewModel;
class QWidget;

// The parts of a catalogue window that higher floors make: the preview and inspector columns
// and the first-run welcome. The application makes one per window
// (App/CatalogWindowAssembly); tests make their own. A window without one shows the plain
// stand-ins (empty states, a welcome with one button).
class CatalogWindowParts {
public:
    virtual ~CatalogWindowParts() = default;

    virtual QWidget* makePreview(LibraryViewModel& viewModel, QWidget* parent) = 0;
    virtual QWidget* makeInspector(LibraryViewModel& viewModel, QWidget* parent) = 0;
    // The welcome; `viewModel` is null until the window's state is built (the welcome is made
    // again once it is). `continueAction` ends it.
    virtual QWidget* makeWelcome(LibraryViewModel* viewModel, std::function<void()> continueAction, QWidget* parent) = 0;
};
