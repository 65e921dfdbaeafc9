#pragma once

#include "Core/Result.h"
#include "Formats/ThreeMFDetailEntry.h"
#include "Formats/ThreeMFDetails.h"
#include "Formats/ThreeMFPackageFile.h"
#include "ThreeMF/ThreeMFDecoderError.h"
#include "ThreeMF/ThreeMFLimits.h"
#include "ThreeMF/ThreeMFPackage.h"

#include <QByteArray>
#include <QString>

#include <optional>
#include <vector>

// What a 3MF package shows besides its geometry: its details (model metadata, slicer
// settings, file list), read from the checked package in memory (the main part and the
// settings files only; the list comes from the central directory), and its embedded
// thumbnail, read from the one chosen entry alone. Neither uses the decoder's mesh cache nor
// writes anything, so calls may run side by side.
namespace ThreeMFPackageDetails {

// At most this many settings entries are gathered per package.
inline constexpr int maxSettingsEntries = 1000;

// The details, or the package check's, extraction's or main part's error (parsingFailed
// with "erreur inconnue" when the main part's metadata cannot be read).
Result<ThreeMFDetails, ThreeMFDecoderError> readThreeMFDetails(const QString& path, const ThreeMFLimits& limits = {});
// The same for the analysis service, from the object's file bookmark (a stale bookmark that
// still resolves is used as it resolves): access to the file is held for the read, and any
// failure gives nothing. Synchronous: run it on a worker thread.
std::optional<ThreeMFDetails> loadThreeMFDetails(const QByteArray& bookmark);

// The entries of the settings files (".config", ".json", ".ini") below Metadata/, in path
// order, each prefixed with its path relative to that folder; files above maxFileBytes are
// skipped, one whose data does not inflate is archiveExtractionFailed; at most 1000 entries.
Result<std::vector<ThreeMFDetailEntry>, ThreeMFDecoderError> slicerSettingsEntries(ThreeMFPackage& package,
                                                                                   std::uint64_t maxFileBytes);

// Every non-hidden regular file of the package, sorted as a file browser sorts (digits by
// value, letter case ignored).
std::vector<ThreeMFPackageFile> packageFileList(const ThreeMFPackage& package);

// The embedded thumbnail as PNG scaled to maxPixelSize, or nothing. The whole central
// directory is checked, then only the chosen image entry (declared and inflated size at most
// 8 MiB) is read, in memory.
std::optional<QByteArray> readThreeMFThumbnail(const QString& path, int maxPixelSize, const ThreeMFLimits& limits = {});

} // namespace ThreeMFPackageDetails
