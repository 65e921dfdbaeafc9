#pragma once

class LibraryViewModel;
class QWidget;

// What the application makes for every window that shows catalogue objects (the catalogue
// window, an object viewer), by one recipe for both: the preview and the inspector over the
// window's catalogue state, sharing one analysis service, and what the state is given once it
// has started (the assistants of its background work, the read-ahead of its first 3MF
// packages, the road by which the catalogue's changes reach it). The application makes one per
// window (App/ObjectPaneAssembly) and hands it down; tests make their own.
class ObjectPaneParts {
public:
    virtual ~ObjectPaneParts() = default;

    virtual QWidget* makePreview(LibraryViewModel& viewModel, QWidget* parent) = 0;
    virtual QWidget* makeInspector(LibraryViewModel& viewModel, QWidget* parent) = 0;
    // The window's state has started (it holds the store's objects): it follows the catalogue
    // from now on. Called once per state.
    virtual void stateStarted(LibraryViewModel& viewModel) = 0;
};
