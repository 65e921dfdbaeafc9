#pragma once

#include "Core/Result.h"
#include "ThreeMF/ThreeMFDecoderError.h"
#include "ThreeMF/ThreeMFZipEntry.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <cstdint>
#include <functional>
#include <vector>

// The check of a 3MF package's ZIP container from its central directory alone, before
// anything is extracted: the end record (ZIP64 included), the entry count, the sizes the
// directory declares, and names that could leave the extraction folder, links and special
// files. Compressed data is never read here.
namespace ThreeMFPackageCheck {

// The fixed end record (22 bytes) plus the longest comment (65,535 bytes).
inline constexpr std::uint64_t endRecordSearchWindow = 65'557;
inline constexpr std::uint64_t maxCentralDirectoryBytes = 33'554'432; // 32 MiB

// Reads exactly `length` bytes at `offset`; fewer bytes is invalidArchive, a system failure
// is fileFailed.
using ReadAt = std::function<Result<QByteArray, ThreeMFDecoderError>(std::uint64_t offset, std::uint64_t length)>;

// The entries of the archive at path. Fails with archiveExtractionFailed when it cannot be
// opened, invalidArchive when its end record or directory is damaged, tooManyEntries above
// maxEntryCount.
Result<std::vector<ThreeMFZipEntry>, ThreeMFDecoderError> readCentralDirectory(const QString& path, int maxEntryCount);
// The same over any bytes of the given size.
Result<std::vector<ThreeMFZipEntry>, ThreeMFDecoderError> readCentralDirectory(std::uint64_t size, const ReadAt& readAt,
                                                                               int maxEntryCount);
// The records of a central directory, in order.
Result<std::vector<ThreeMFZipEntry>, ThreeMFDecoderError> parseCentralDirectory(QByteArrayView directory, int maxEntryCount);

// tooManyEntries, unsafeEntry (unsafe name, link, special file) or archiveTooLarge (the
// declared sizes overflow or exceed the limit), checked in entry order.
Result<void, ThreeMFDecoderError> validateEntries(const std::vector<ThreeMFZipEntry>& entries,
                                                  std::uint64_t maxUncompressedBytes, int maxEntryCount);

// Not empty, not starting with "/" or a backslash, no zero byte, and no piece exactly ".."
// when split at every "/" and backslash.
bool isSafeEntryName(QByteArrayView name);

} // namespace ThreeMFPackageCheck
