#pragma once

#include "Core/Result.h"
#include "ThreeMF/ThreeMFDecoderError.h"
#include "ThreeMF/ThreeMFZipEntry.h"
#include "Zip/ZipDirectory.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <cstdint>
#include <vector>

// The check of a 3MF package's ZIP container from its central directory alone (read by
// Platform/Zip), before any entry is read: the entry count, the sizes the directory declares,
// unsafe names, links and special files, encryption and compression methods. Compressed data
// is never read here.
namespace ThreeMFPackageCheck {

inline constexpr std::uint64_t maxCentralDirectoryBytes = 33'554'432; // 32 MiB

// The decoder's error for a failure of the directory reader.
ThreeMFDecoderError decoderError(const ZipDirectory::Error& error);

// The entries of the archive at path. Fails with archiveExtractionFailed when it cannot be
// opened, invalidArchive when its end record or directory is damaged, tooManyEntries above
// maxEntryCount.
Result<std::vector<ThreeMFZipEntry>, ThreeMFDecoderError> readCentralDirectory(const QString& path, int maxEntryCount);
// The same over any bytes of the given size.
Result<std::vector<ThreeMFZipEntry>, ThreeMFDecoderError> readCentralDirectory(std::uint64_t size,
                                                                               const ZipDirectory::ReadAt& readAt,
                                                                               int maxEntryCount);
// The records of a central directory, in order.
Result<std::vector<ThreeMFZipEntry>, ThreeMFDecoderError> parseCentralDirectory(QByteArrayView directory, int maxEntryCount);

// tooManyEntries, unsafeEntry (unsafe name, link, special file) or archiveTooLarge (the
// declared sizes overflow or exceed the limit), checked in entry order.
Result<void, ThreeMFDecoderError> validateEntries(const std::vector<ThreeMFZipEntry>& entries,
                                                  std::uint64_t maxUncompressedBytes, int maxEntryCount);

// archiveExtractionFailed for an encrypted entry or one compressed by a method other than
// stored and deflate.
Result<void, ThreeMFDecoderError> checkReadable(const ThreeMFZipEntry& entry);

// Not empty, not starting with "/" or a backslash, no zero byte, and no piece exactly ".."
// when split at every "/" and backslash.
bool isSafeEntryName(QByteArrayView name);

} // namespace ThreeMFPackageCheck
