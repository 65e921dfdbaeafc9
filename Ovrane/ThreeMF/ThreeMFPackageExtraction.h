#pragma once

#include "Concurrency/CancellationToken.h"
#include "Core/Result.h"
#include "ThreeMF/ThreeMFDecoderError.h"
#include "ThreeMF/ThreeMFDeferredWrites.h"
#include "ThreeMF/ThreeMFLimits.h"
#include "ThreeMF/ThreeMFTemporaryFolder.h"
#include "ThreeMF/ThreeMFZipEntry.h"

#include <QByteArray>
#include <QHash>
#include <QString>

#include <cstdint>
#include <vector>

// Extraction of a checked 3MF package in process, through libzip. Only the entries the
// central-directory check validated are written, under the names it validated (a local
// header cannot rename them), each created exclusively and without following links inside
// the private package folder; the byte and file limits are counted as bytes are written, so
// an archive whose declared sizes lie stops at the limit, not after it. Encrypted entries and
// compression methods other than stored and deflate are refused.
namespace ThreeMFPackageExtraction {

// The model parts ("*.model") an extraction wrote, kept as written so that the parse does not
// read them back: keyed by their path below the package folder, as the folder's walk names
// them. A part streamed to disk instead (a large or unusual entry) is left out and read from
// the folder.
using ThreeMFModelPartBytes = QHash<QString, QByteArray>;

// The check, a new temporary folder, the extraction into its package folder and the check of
// the extracted tree. The folder goes when the returned value does, and on every failure.
// With deferred, the entries inflated whole are written by deferred's thread and the tree is
// not checked yet: the caller goes on with modelParts, then calls finishUnpacking before it
// trusts anything it made of them.
Result<ThreeMFTemporaryFolder, ThreeMFDecoderError> unpackPackage(const QString& archivePath, const ThreeMFLimits& limits,
                                                                  const CancellationToken& cancellation = CancellationToken::none(),
                                                                  ThreeMFModelPartBytes* modelParts = nullptr,
                                                                  ThreeMFDeferredWrites* deferred = nullptr);

// Waits for the deferred writes of an unpacking, then checks the extracted tree.
Result<void, ThreeMFDecoderError> finishUnpacking(const ThreeMFTemporaryFolder& folder, const ThreeMFLimits& limits,
                                                  ThreeMFDeferredWrites& writes);

// Writes the validated entries of the archive into destination (an existing folder), keeping
// the model parts in modelParts when given, and handing the writes of whole entries to
// deferred when given.
Result<void, ThreeMFDecoderError> extractArchive(const QString& archivePath, const std::vector<ThreeMFZipEntry>& entries,
                                                 const QString& destination, const ThreeMFLimits& limits,
                                                 const CancellationToken& cancellation = CancellationToken::none(),
                                                 ThreeMFModelPartBytes* modelParts = nullptr,
                                                 ThreeMFDeferredWrites* deferred = nullptr);

// The bytes of one validated entry (its position in entries), inflated in memory under
// maxBytes (declared and actual). Nothing is written to disk.
Result<QByteArray, ThreeMFDecoderError> readEntry(const QString& archivePath, const std::vector<ThreeMFZipEntry>& entries,
                                                  std::size_t entryIndex, std::uint64_t maxBytes);

// The extracted tree holds only folders and regular files inside the package folder, within
// the limits: unsafeEntry, tooManyEntries or archiveTooLarge otherwise; invalidArchive when
// the folder cannot be walked.
Result<void, ThreeMFDecoderError> verifyExtractedTree(const QString& packageFolder, std::uint64_t maxUncompressedBytes,
                                                      int maxEntryCount);

} // namespace ThreeMFPackageExtraction
