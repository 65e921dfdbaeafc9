#pragma once

#include "Core/UserFacingError.h"

#include <QString>

// Why a drawing could not be made: no usable OpenGL context (none, too old, or lost), a
// program of the renderer that the driver refused, an off-screen framebuffer it could not
// complete, or the asker's cancellation. The detail is the driver's own text, for the log.
struct RenderError {
    enum class Kind { noContext, unsupportedVersion, contextLost, shaderFailed, framebufferFailed, invalidRequest, cancelled };

    Kind kind = Kind::noContext;
    QString detail;

    // The French text shown to the user.
    QString description() const;
    bool isCancellation() const { return kind == Kind::cancelled; }
};

static_assert(UserFacingError<RenderError>);
