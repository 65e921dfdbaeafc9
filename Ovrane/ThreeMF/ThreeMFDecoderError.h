#pragma once

#include "Core/UserFacingError.h"
#include "Files/FileError.h"

#include <QString>

// Why a 3MF package gave no meshes, details or files. `message` completes the two kinds that
// carry one; `file` is the system's failure for fileFailed. cancelled ends work whose
// CancellationToken was cancelled; callers that cancelled show nothing for it.
struct ThreeMFDecoderError {
    enum class Kind {
        archiveExtractionFailed,
        parsingFailed,
        modelFileNotFound,
        emptyMesh,
        invalidArchive,
        archiveTooLarge,
        tooManyEntries,
        unsafeEntry,
        modelTooLarge,
        fileFailed,
        cancelled,
    };

    Kind kind = Kind::invalidArchive;
    QString message;
    FileError file;

    static ThreeMFDecoderError make(Kind kind) { return {kind, {}, {}}; }
    static ThreeMFDecoderError archiveExtractionFailed(QString message) { return {Kind::archiveExtractionFailed, std::move(message), {}}; }
    static ThreeMFDecoderError parsingFailed(QString message) { return {Kind::parsingFailed, std::move(message), {}}; }
    static ThreeMFDecoderError fileFailed(FileError error) { return {Kind::fileFailed, {}, std::move(error)}; }
    static ThreeMFDecoderError cancelled() { return make(Kind::cancelled); }

    bool isCancellation() const { return kind == Kind::cancelled; }

    // The French message for the current locale.
    QString description() const;
    // The localized "erreur inconnue", for a failure that gives no better message.
    static QString unknownErrorText();

    friend bool operator==(const ThreeMFDecoderError& a, const ThreeMFDecoderError& b)
    {
        return a.kind == b.kind && a.message == b.message && a.file.kind == b.file.kind && a.file.path == b.file.path
            && a.file.systemError == b.file.systemError;
    }
};

static_assert(UserFacingError<ThreeMFDecoderError>);
