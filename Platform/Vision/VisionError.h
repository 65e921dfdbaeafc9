/*
 * Carries the reason a classification failed; the private constructor leaves the named factory as
 * the way to make one, and UserFacingError is checked at compile time.
 */
#pragma once

#include "Core/UserFacingError.h"

#include <QString>

// Why an image could not be classified.
class VisionError {
public:
    enum class Kind { emptyImage };

    static VisionError emptyImage() { return VisionError(Kind::emptyImage); }

    Kind kind() const { return m_kind; }
    QString description() const;
    bool isCancellation() const { return false; }

private:
    explicit VisionError(Kind kind) : m_kind(kind) {}
    Kind m_kind;
};

static_assert(UserFacingError<VisionError>);
