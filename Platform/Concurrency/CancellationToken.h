#pragma once

#include <atomic>
#include <memory>

// A flag shared by the one who may cancel a piece of work and the work that polls it in its
// long loops. Copies share the flag; a default token is never cancelled unless cancel() is
// called on it or on a copy.
class CancellationToken {
public:
    CancellationToken() : m_flag(std::make_shared<std::atomic<bool>>(false)) {}

    void cancel() const { m_flag->store(true, std::memory_order_relaxed); }
    bool isCancelled() const { return m_flag->load(std::memory_order_relaxed); }

    // A token that nobody holds to cancel: for callers that do not offer cancellation.
    static const CancellationToken& none()
    {
        static const CancellationToken token;
        return token;
    }

private:
    std::shared_ptr<std::atomic<bool>> m_flag;
};
