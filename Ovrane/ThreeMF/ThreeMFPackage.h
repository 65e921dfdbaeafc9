#pragma once

#include "Concurrency/CancellationToken.h"
#include "Core/Result.h"
#include "ThreeMF/ThreeMFDecoderError.h"
#include "ThreeMF/ThreeMFLimits.h"
#include "Zip/ZipArchive.h"

#include <QByteArray>
#include <QHash>
#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

// A checked 3MF package read in memory: its central directory is read and checked before
// anything else (entry count, declared sizes, unsafe names, links and special files,
// encryption and methods), then the entries a caller needs are inflated straight from the
// archive, never written to disk. Every byte inflated counts against the package's byte
// limit, whatever the archive declares. Used on one thread at a time.
class ThreeMFPackage {
public:
    // A file of the package: a directory entry that is no folder, under its path with empty
    // and "." pieces dropped ("./x/./y.txt" is "x/y.txt").
    struct File {
        QString path;
        std::size_t entry = 0;       // index in the archive's entries
        std::uint64_t byteCount = 0; // as declared
        bool isHidden = false;       // some piece of the path starts with "."
    };

    static Result<ThreeMFPackage, ThreeMFDecoderError> open(const QString& path, const ThreeMFLimits& limits,
                                                            const CancellationToken& cancellation = CancellationToken::none());

    const std::vector<File>& files() const { return m_files; }
    const ZipArchive& archive() const { return m_archive; }

    // The main model part: "3D/3dmodel.model"; when no file has exactly that name, the one
    // whose name differs only in letter case. modelFileNotFound when none.
    Result<const File*, ThreeMFDecoderError> mainModelPart() const;
    // The model part ("*.model", not hidden) of a document key (ThreeMFModelParts::documentKey
    // of its path); a later file of the same key replaces an earlier one. None when missing.
    const File* modelPart(const QString& key) const;

    // The file's bytes, inflated in memory. tooLarge (modelTooLarge for a part) when it
    // declares or inflates more than maxBytes; archiveTooLarge when the package's byte limit
    // is reached; archiveExtractionFailed when the data does not inflate to its declared size
    // and CRC.
    Result<QByteArray, ThreeMFDecoderError> read(const File& file, std::uint64_t maxBytes,
                                                 ThreeMFDecoderError::Kind tooLarge = ThreeMFDecoderError::Kind::modelTooLarge);

private:
    ThreeMFPackage(ZipArchive archive, std::vector<File> files, std::uint64_t byteLimit);

    ZipArchive m_archive;
    std::vector<File> m_files;
    QHash<QString, std::size_t> m_modelParts; // key -> index in m_files
    std::uint64_t m_bytesLeft = 0;
};
