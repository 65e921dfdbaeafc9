#pragma once

#include "Core/UserFacingError.h"
#include "ModelIO/ReaderFailure.h"

#include <QString>

// Why the model importer or exporter gave nothing. path is the file concerned; detail the
// extension or layer name the kind refers to, when there is one.
struct ModelIOError {
    enum class Kind {
        unsupportedFormat, // no reader or writer for this extension
        unreadable,        // the file is not a model of its format, or it is damaged
        binaryLayer,       // a USD package or file whose layer is binary: no reader on this platform
        tooLarge,          // more triangles (or a bigger layer) than the caller allows
        cancelled,         // the caller's cancellation token was cancelled
        writeFailed,       // the destination could not be written
    };

    Kind kind = Kind::unreadable;
    QString path;
    QString detail;
    // For unreadable: how the reader's worker process ended, when it did not refuse the file
    // on its own.
    ReaderFailure failure = ReaderFailure::none;

    // French description shown to the user.
    QString description() const;
    bool isCancellation() const { return kind == Kind::cancelled; }

    friend bool operator==(const ModelIOError&, const ModelIOError&) = default;
};

static_assert(UserFacingError<ModelIOError>);
