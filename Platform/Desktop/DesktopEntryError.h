#pragma once

#include "Core/UserFacingError.h"

#include <QString>

// Why a file cannot serve as an application's desktop entry.
class DesktopEntryError {
public:
    enum class Kind { unreadable, tooLarge, notAnApplication, invalidCommand };

    explicit DesktopEntryError(Kind kind) : m_kind(kind) {}

    Kind kind() const { return m_kind; }
    QString description() const;
    bool isCancellation() const { return false; }

private:
    Kind m_kind;
};

static_assert(UserFacingError<DesktopEntryError>);
