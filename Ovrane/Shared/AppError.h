#pragma once

#include "Core/UserFacingError.h"

#include <QString>

// The application's own failures that a person reads: the views show description().
class AppError {
public:
    enum class Kind {
        conversionSourceUnsupported,
        conversionFormatUnsupported,
        descriptionUnavailable,
        missingBookmark,
        accessDenied,
        unableToCreateBookmark,
        objectNotFound,
        noFolderProvided,
        invalidLibraryName,
        noObjectsToExport,
        invalidLibraryPackage,
        slicerNotConfigured,
        slicerUnresolved,
        slicerNoAccessibleFile,
        conversionDestinationMismatch,
        destinationExists,
    };

    // The cases without payload.
    static AppError missingBookmark() { return AppError(Kind::missingBookmark); }
    static AppError accessDenied() { return AppError(Kind::accessDenied); }
    static AppError unableToCreateBookmark() { return AppError(Kind::unableToCreateBookmark); }
    static AppError objectNotFound() { return AppError(Kind::objectNotFound); }
    static AppError noFolderProvided() { return AppError(Kind::noFolderProvided); }
    static AppError invalidLibraryName() { return AppError(Kind::invalidLibraryName); }
    static AppError noObjectsToExport() { return AppError(Kind::noObjectsToExport); }
    static AppError invalidLibraryPackage() { return AppError(Kind::invalidLibraryPackage); }
    static AppError slicerNotConfigured() { return AppError(Kind::slicerNotConfigured); }
    static AppError slicerUnresolved() { return AppError(Kind::slicerUnresolved); }
    static AppError slicerNoAccessibleFile() { return AppError(Kind::slicerNoAccessibleFile); }

    // `source` is the display name of the object's format.
    static AppError conversionSourceUnsupported(const QString& source);
    // `available` is already joined as a list of alternatives in the current locale's style.
    static AppError conversionFormatUnsupported(const QString& source, const QString& target, const QString& available);
    // `reason` says why the description assistant cannot be used.
    static AppError descriptionUnavailable(const QString& reason);
    // A converted file's chosen name ends with another format's extension: the file's name,
    // the display names of the format that name says and of the target, the target's extension.
    static AppError conversionDestinationMismatch(const QString& fileName, const QString& named, const QString& target,
                                                  const QString& extension);
    // A file is already at the path, and nobody agreed to replace it.
    static AppError destinationExists(const QString& path);

    Kind kind() const { return m_kind; }
    QString source() const { return m_source; }
    QString target() const { return m_target; }
    QString available() const { return m_available; }
    QString reason() const { return m_source; }
    QString path() const { return m_path; }

    // The French text, through the application's translation lookup; payloads are inserted
    // unchanged.
    QString description() const;
    bool isCancellation() const { return false; }

    bool operator==(const AppError&) const = default;

private:
    explicit AppError(Kind kind) : m_kind(kind) {}

    Kind m_kind;
    QString m_source; // also the reason of descriptionUnavailable
    QString m_target;
    QString m_available;
    QString m_path; // the file of conversionDestinationMismatch and destinationExists
};

static_assert(UserFacingError<AppError>);
