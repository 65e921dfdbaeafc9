#pragma once

#include "Core/UserFacingError.h"

#include <QString>

// The backup engine's error, shown to the user through description().
struct BackupError {
    enum class Kind {
        futureFormat, // written by a newer version of the application
        noDestination,
        notABackup,
        unreadable,
        // A protective copy could not be made because another backup job ran for the whole wait.
        protectiveWaitTimedOut,
        writeFailed,         // detail: why the copy could not be written
        restoreFailed,       // detail: why the restore stopped (the catalogue is unchanged)
        catalogueSaveFailed, // detail: why the catalogue's pending changes could not be saved first
        deleteFailed,
    };

    Kind kind = Kind::unreadable;
    qint64 found = 0;     // futureFormat: the file's formatVersion
    qint64 supported = 0; // futureFormat: the highest version this program reads
    QString detail;       // the underlying error's description, for the failures that carry one

    static BackupError futureFormat(qint64 found, qint64 supported) { return {Kind::futureFormat, found, supported, {}}; }
    static BackupError noDestination() { return {Kind::noDestination, 0, 0, {}}; }
    static BackupError notABackup() { return {Kind::notABackup, 0, 0, {}}; }
    static BackupError unreadable() { return {Kind::unreadable, 0, 0, {}}; }
    static BackupError protectiveWaitTimedOut() { return {Kind::protectiveWaitTimedOut, 0, 0, {}}; }
    static BackupError writeFailed(const QString& detail) { return {Kind::writeFailed, 0, 0, detail}; }
    static BackupError restoreFailed(const QString& detail) { return {Kind::restoreFailed, 0, 0, detail}; }
    static BackupError catalogueSaveFailed(const QString& detail) { return {Kind::catalogueSaveFailed, 0, 0, detail}; }
    static BackupError deleteFailed() { return {Kind::deleteFailed, 0, 0, {}}; }

    // The French text of the case (the numbers of futureFormat are not shown).
    QString description() const;
    bool isCancellation() const { return false; }

    bool operator==(const BackupError&) const = default;
};

static_assert(UserFacingError<BackupError>);
