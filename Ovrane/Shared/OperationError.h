#pragma once

#include "Core/UserFacingError.h"

#include <QString>

#include <any>

// Any error an operation of the catalogue state shows to the user: its French description,
// whether it is a cancellation, and the original error for a caller that needs its kind. It
// has no equality: every assignment shows it again.
class OperationError {
public:
    template <UserFacingError E>
    explicit OperationError(E error)
        : m_description(error.description()), m_isCancellation(error.isCancellation()), m_error(std::move(error))
    {
    }

    QString description() const { return m_description; }
    bool isCancellation() const { return m_isCancellation; }
    // The original error when it is of type E; none otherwise.
    template <class E>
    const E* as() const
    {
        return std::any_cast<E>(&m_error);
    }

private:
    QString m_description;
    bool m_isCancellation = false;
    std::any m_error;
};

static_assert(UserFacingError<OperationError>);
