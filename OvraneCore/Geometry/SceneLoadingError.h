#pragma once

#include "Core/UserFacingError.h"
#include "ModelIO/ReaderFailure.h"

#include <QString>

// Why a model file gave no mesh parts. format is the label shown in the message ("STL",
// "glTF", "3MF", a format's display name or an upper-cased extension); empty for the kinds
// that carry none. cancelled stands for the task's cancellation: callers that cancelled show
// nothing for it. decoderFailed carries an error of the application's 3MF decoder unchanged:
// its own message, shown as it stands.
struct SceneLoadingError {
    enum class Kind { unreadableFormat, unreadable, decoderMissing, withoutGeometry, tooLarge, cancelled, decoderFailed };

    Kind kind = Kind::unreadable;
    QString format;
    QString message; // decoderFailed only
    // unreadable only: how the importer library's worker process ended, when it did.
    ReaderFailure failure = ReaderFailure::none;

    static SceneLoadingError unreadableFormat(QString label) { return {Kind::unreadableFormat, std::move(label), {}}; }
    static SceneLoadingError unreadable(QString label, ReaderFailure failure = ReaderFailure::none)
    {
        return {Kind::unreadable, std::move(label), {}, failure};
    }
    static SceneLoadingError decoderMissing(QString label) { return {Kind::decoderMissing, std::move(label), {}}; }
    static SceneLoadingError withoutGeometry() { return {Kind::withoutGeometry, {}, {}}; }
    static SceneLoadingError tooLarge() { return {Kind::tooLarge, {}, {}}; }
    static SceneLoadingError cancelled() { return {Kind::cancelled, {}, {}}; }
    static SceneLoadingError decoderFailed(QString message) { return {Kind::decoderFailed, QStringLiteral("3MF"), std::move(message)}; }

    bool isCancellation() const { return kind == Kind::cancelled; }

    // The French message, looked up in the core texts for the current locale.
    QString description() const;

    friend bool operator==(const SceneLoadingError&, const SceneLoadingError&) = default;
};

static_assert(UserFacingError<SceneLoadingError>);
