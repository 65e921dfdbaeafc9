#pragma once

#include "Catalog/CatalogWorkHooks.h"
#include "FileActions/ObjectFileActions.h"

#include <QString>

#include <functional>

class DeviceFileStore;
class LaunchEnvironment;
class LibraryViewModel;
class MetadataPanelView;
class ObjectAnalysisService;
class QObject;
class SettingsPresenter;
class UserDefaults;

// Where an inspector and its window's catalogue state meet the application's services, the
// same for every window that hosts one (a catalogue window's assembly, an object viewer's
// registration): the file actions over the window's state (the slicer, a conversion, a repair,
// the missing files' search), the assistants of the state's background work (the 3MF read-ahead,
// the classifier, the description generator), the inspector's requests, and the slicer's title.
namespace MetadataPanelWiring {

// The file actions acting on that window's catalogue state (the catalogue window's menus use
// them too).
ObjectFileActions::Context fileActions(LibraryViewModel& viewModel, LaunchEnvironment& environment);

// What a window's catalogue state calls for its background work: the read-ahead of 3MF details
// over the window's analysis service, the classifier and the description generator.
CatalogWorkHooks workHooks(ObjectAnalysisService& analysis, const DeviceFileStore& deviceFiles);

// Gives `setTitle` the slicer item's title now and each time the chosen slicer's name changes,
// as long as `receiver` lives.
void followSlicerTitle(UserDefaults& defaults, QObject* receiver, std::function<void(const QString&)> setTitle);

// Answers the inspector's requests (the file actions over `viewModel`, the printing pane of
// the settings window) and offers them all.
void connectInspector(MetadataPanelView& inspector, LibraryViewModel& viewModel, LaunchEnvironment& environment,
                      SettingsPresenter& settings);

} // namespace MetadataPanelWiring
