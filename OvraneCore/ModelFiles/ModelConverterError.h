#pragma once

#include "Core/UserFacingError.h"
#include "ModelIO/ReaderFailure.h"

#include <QString>

// Why a conversion or a mesh export gave no file. cancelled stands for the caller's
// cancellation: callers that cancelled show nothing for it.
struct ModelConverterError {
    enum class Kind { unableToLoadAsset, unsupportedExportFormat, exportFailed, cancelled };

    Kind kind = Kind::exportFailed;
    // unableToLoadAsset only: how the importer library's worker process ended, when it did.
    ReaderFailure failure = ReaderFailure::none;

    static ModelConverterError unableToLoadAsset(ReaderFailure failure = ReaderFailure::none)
    {
        return {Kind::unableToLoadAsset, failure};
    }
    static ModelConverterError unsupportedExportFormat() { return {Kind::unsupportedExportFormat}; }
    static ModelConverterError exportFailed() { return {Kind::exportFailed}; }
    static ModelConverterError cancelled() { return {Kind::cancelled}; }

    // The French message, looked up in the core texts for the current locale.
    QString description() const;
    bool isCancellation() const { return kind == Kind::cancelled; }

    friend bool operator==(const ModelConverterError&, const ModelConverterError&) = default;
};

static_assert(UserFacingError<ModelConverterError>);
