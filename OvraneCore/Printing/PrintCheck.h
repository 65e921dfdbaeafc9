#pragma once

#include "Resources/StatusRole.h"

#include <QString>

#include <optional>

// One thing about a model that deserves attention before it goes to a slicer, with the French
// message shown to the user. A list from the checker holds each kind at most once, so the kind
// identifies a check within it.
struct PrintCheck {
    // In the order the checker considers them.
    enum class Kind {
        exceedsBed,
        unknownBed,
        unknownTopology,
        inconsistentOrientation,
        unknownOrientation,
        openMesh,
        nonManifold,
        thinWalls,
        overhangs
    };
    enum class Severity { blocking, warning };

    Kind kind = Kind::unknownTopology;
    Severity severity = Severity::warning;
    QString message;

    // The kind's name ("exceedsBed"…), which identifies the check.
    QString id() const { return kindName(kind); }

    static QString kindName(Kind kind);
    // The kind of that exact name; none for any other text.
    static std::optional<Kind> kindNamed(const QString& name);

    // Symbol names: "xmark.octagon.fill" for blocking, "exclamationmark.triangle.fill" for warning.
    static QString systemImage(Severity severity);
    // The tint: error for blocking, warning for warning.
    static StatusRole statusRole(Severity severity);

    friend bool operator==(const PrintCheck&, const PrintCheck&) = default;
};
