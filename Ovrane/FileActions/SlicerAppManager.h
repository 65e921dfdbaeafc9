#pragma once

#include "Defaults/StoredSetting.h"
#include "Desktop/ApplicationLaunch.h"
#include "Shared/AppError.h"

#include <QList>

#include <functional>
#include <optional>

class DeviceFileStore;
class FilePanels;
class Object3D;
class UserDefaults;

// The slicer the user hands model files to: chosen once (a desktop entry, the chooser starting
// in /usr/share/applications, or an executable), remembered as a bookmark and a display name
// in the application's defaults, and started with the objects' files as arguments of their
// own, never through a shell. GUI thread only.
namespace SlicerAppManager {

inline constexpr const char* bookmarkKey = StoredSettings::slicerAppBookmark.key;
inline constexpr const char* displayNameKey = StoredSettings::slicerAppDisplayName.key;
inline constexpr const char* applicationsFolder = "/usr/share/applications";

// What the functions work with: the application's defaults, this machine's bookmarks of the
// objects, the panels and how programs start.
struct Environment {
    UserDefaults& defaults;
    const DeviceFileStore& files;
    FilePanels& panels;
    ApplicationLaunch::Starter starter = ApplicationLaunch::startDetached;
};

// Shows the chooser and returns at once; the completion gets true once a choice was stored,
// false when the chooser was cancelled or the application could not be bookmarked.
void chooseSlicerApp(const Environment& environment, std::function<void(bool)> completion);

// Whether a slicer bookmark is stored (any data, even empty).
bool hasSlicerApp(const UserDefaults& defaults);

// Opens the objects' files with the slicer. Nothing for an empty list. Objects whose file
// cannot be reached are left out. Errors: slicerNotConfigured, slicerUnresolved (the stored
// application no longer resolves or is no application), slicerNoAccessibleFile.
// The error, or none when the files were handed over (or the list was empty).
std::optional<AppError> openInSlicer(const Environment& environment, const QList<Object3D*>& objects);

} // namespace SlicerAppManager
