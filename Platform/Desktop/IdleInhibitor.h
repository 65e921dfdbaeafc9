#pragma once

#include <QString>

// Keeps the machine from going idle (screen lock, sleep) while long user-started work runs:
// an "idle" inhibitor lock taken from logind on the system bus, held as the file descriptor it
// hands back and released when this object goes. Without a system bus or logind (a container,
// the tests) it does nothing. Not copyable; move it to hand the lock over.
class IdleInhibitor {
public:
    IdleInhibitor() = default;
    explicit IdleInhibitor(const QString& reason);
    IdleInhibitor(IdleInhibitor&& other) noexcept : m_fd(other.m_fd) { other.m_fd = -1; }
    IdleInhibitor& operator=(IdleInhibitor&& other) noexcept;
    IdleInhibitor(const IdleInhibitor&) = delete;
    IdleInhibitor& operator=(const IdleInhibitor&) = delete;
    ~IdleInhibitor() { release(); }

    bool isHeld() const { return m_fd >= 0; }
    void release();

private:
    int m_fd = -1;
};
