#pragma once

#include <QString>

#include <any>
#include <type_traits>

// Any error an operation of the catalogue state shows to the user: its French description,
// and the original error for a caller that needs its kind. It has no equality: every
// assignment shows it again.
class OperationError {
public:
    template <class E>
        requires requires(const E& e) { e.description(); }
    explicit OperationError(E error) : m_description(error.description()), m_error(std::move(error))
    {
    }

    const QString& description() const { return m_description; }
    // The original error when it is of type E; none otherwise.
    template <class E>
    const E* as() const
    {
        return std::any_cast<E>(&m_error);
    }

private:
    QString m_description;
    std::any m_error;
};
