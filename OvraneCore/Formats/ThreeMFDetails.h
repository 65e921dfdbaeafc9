#pragma once

#include "Formats/ThreeMFDetailEntry.h"
#include "Formats/ThreeMFPackageFile.h"

#include <QString>

#include <vector>

// What a 3MF package says about itself besides its geometry: the model's unit and counts,
// its metadata, the slicer settings stored in the package and its list of files.
class ThreeMFDetails {
public:
    // Splits `settings`, the raw entries of every settings file in the order they were
    // collected, into the recognised settings (at most one per ThreeMFSettingName, in the
    // names' order, with French labels and tidied values) and the others (unchanged).
    ThreeMFDetails(QString unit, int objectCount, int buildItemCount, std::vector<ThreeMFDetailEntry> modelMetadata,
                   const std::vector<ThreeMFDetailEntry>& settings, std::vector<ThreeMFPackageFile> packageFiles);

    QString unit;
    int objectCount = 0;
    int buildItemCount = 0;
    std::vector<ThreeMFDetailEntry> modelMetadata;
    std::vector<ThreeMFDetailEntry> recognizedSettings;
    std::vector<ThreeMFDetailEntry> otherSettings;
    std::vector<ThreeMFPackageFile> packageFiles;
};
