#pragma once

#include "App/LaunchEnvironment.h"
#include "Catalog/DuplicateMerger.h"
#include "FileAccess/DeviceFileAccess.h"
#include "Services/DesktopSearchIndex.h"
#include "Services/FileAnalyzers.h"
#include "Services/SnapshotThumbnails.h"

// The services every window's catalogue state is built with (search, thumbnails, file
// analysis, the merge of duplicates), made once per run by the entry point and handed to the
// window registrations, which pass them on to each window; they outlive every window.
struct AppServices {
    explicit AppServices(LaunchEnvironment& environment)
        : thumbnails(environment.sharedDeviceFileAccess()), analyzers(&environment.appDefaults()),
          merger(DuplicateMerger::stateOperations(), DuplicateMerger::protectiveCopy(environment.sharedBackupCoordinator()))
    {
    }

    DesktopSearchIndex searchIndex;
    SnapshotThumbnails thumbnails;
    FileAnalyzers analyzers;
    // One merge at a time, however many windows hear that another computer's changes landed.
    DuplicateMerger merger;
};
