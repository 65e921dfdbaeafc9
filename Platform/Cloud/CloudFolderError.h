#pragma once

#include "Core/UserFacingError.h"

#include <QString>

// Why the cloud folder cannot serve: it is the error of the "cloud" attempt of the store
// set-up, shown in the database settings. Like every error the set-up reports it has a domain,
// a code, a French description and a failure reason.
struct CloudFolderError {
    enum class Code {
        notConfigured = 1, // no cloud folder was chosen
        notFound = 2,      // the chosen folder does not exist (or is not a folder)
        notWritable = 3,   // the chosen folder cannot be written
    };

    static constexpr const char* domain = "ovrane.cloud";

    Code code = Code::notConfigured;
    QString path; // the chosen folder, empty when none

    int codeValue() const { return int(code); }
    QString description() const;
    bool isCancellation() const { return false; }
    QString failureReason() const;
};

static_assert(UserFacingError<CloudFolderError>);
