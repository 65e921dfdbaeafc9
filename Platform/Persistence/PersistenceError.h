#pragma once

#include "Core/UserFacingError.h"

#include <QString>

// A failure of the record store: opening, reading or writing the database. It carries
// SQLite's own code and message so the log says what went wrong; description() is the
// French text shown to the user.
struct PersistenceError {
    enum class Kind {
        openFailed,         // the database could not be opened or is not a database
        unsupportedVersion, // the store was written by a newer or unknown schema version
        schemaMismatch,     // a table or column the schema expects is missing
        migrationFailed,    // the migration step refused or failed
        fetchFailed,        // a query failed
        saveFailed,         // the save transaction failed and was rolled back
        busy,               // another connection held the database too long
        invalidRequest,     // a request named an unknown entity or property
        cancelled,          // the read was cancelled by its descriptor's token
    };

    Kind kind = Kind::fetchFailed;
    int sqliteCode = 0; // SQLite's extended result code, 0 when none
    QString message;    // SQLite's message or a technical detail; never shown alone

    // The error as the store set-up reports it: a domain, a code (the kind, counted from 1),
    // the French text of the kind and, as failure reason, the technical detail.
    static constexpr const char* domain = "ovrane.persistence";
    int code() const { return int(kind) + 1; }
    QString summary() const;
    QString failureReason() const { return message; }

    // What SQLite's code says of the file: the disk is full; the file is damaged or no
    // database; the file or its folder cannot be written (read-only, no permission, an I/O
    // failure, held by another program).
    enum class FileCondition { unknown, diskFull, damaged, notWritable };
    FileCondition fileCondition() const;

    // The French text of the kind followed by the detail in parentheses.
    QString description() const;
    bool isCancellation() const { return kind == Kind::cancelled; }
};

static_assert(UserFacingError<PersistenceError>);
