#pragma once

#include <atomic>
#include <memory>

// What a piece of work polls in its long loops to learn that it should stop. A token can only
// be read: the one who may cancel holds the CancellationSource it came from. A default token
// (and none()) belongs to no source, so nobody can ever cancel it.
class CancellationToken {
public:
    CancellationToken() = default;

    bool isCancelled() const { return m_flag && m_flag->load(std::memory_order_relaxed); }

    // A token that nobody holds to cancel: for callers that do not offer cancellation.
    static const CancellationToken& none()
    {
        static const CancellationToken token;
        return token;
    }

private:
    friend class CancellationSource;
    explicit CancellationToken(std::shared_ptr<const std::atomic<bool>> flag) : m_flag(std::move(flag)) {}

    std::shared_ptr<const std::atomic<bool>> m_flag;
};

// The right to cancel: hands out tokens that share its flag and cancels them all at once.
// Copies of a source share the flag too. It converts to its token, so a source can be passed
// where work expects a token.
class CancellationSource {
public:
    CancellationSource() : m_flag(std::make_shared<std::atomic<bool>>(false)) {}

    void cancel() const { m_flag->store(true, std::memory_order_relaxed); }
    bool isCancelled() const { return m_flag->load(std::memory_order_relaxed); }

    CancellationToken token() const { return CancellationToken(m_flag); }
    operator CancellationToken() const { return token(); }

private:
    std::shared_ptr<std::atomic<bool>> m_flag;
};
