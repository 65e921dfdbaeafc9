#pragma once

#include <QString>

// Why a model file gave no mesh parts. format is the label shown in the message ("STL",
// "glTF", "3MF", a format's display name or an upper-cased extension); empty for the kinds
// that carry none. cancelled stands for the task's cancellation: callers that cancelled show
// nothing for it.
struct SceneLoadingError {
    enum class Kind { unreadableFormat, unreadable, decoderMissing, withoutGeometry, tooLarge, cancelled };

    Kind kind = Kind::unreadable;
    QString format;

    static SceneLoadingError unreadableFormat(QString label) { return {Kind::unreadableFormat, std::move(label)}; }
    static SceneLoadingError unreadable(QString label) { return {Kind::unreadable, std::move(label)}; }
    static SceneLoadingError decoderMissing(QString label) { return {Kind::decoderMissing, std::move(label)}; }
    static SceneLoadingError withoutGeometry() { return {Kind::withoutGeometry, {}}; }
    static SceneLoadingError tooLarge() { return {Kind::tooLarge, {}}; }
    static SceneLoadingError cancelled() { return {Kind::cancelled, {}}; }

    bool isCancellation() const { return kind == Kind::cancelled; }

    // The French message, looked up in the core texts for the current locale.
    QString description() const;

    friend bool operator==(const SceneLoadingError&, const SceneLoadingError&) = default;
};
