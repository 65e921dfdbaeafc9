#pragma once

#include <QUrl>

// Scoped access to a file reached through a bookmark. A desktop without sandbox needs no grant,
// so starting always succeeds; starts and stops are counted so that callers can be checked to
// balance them on every path.
namespace SecurityScopedAccess {

bool start(const QUrl& url);
void stop(const QUrl& url);
// Accesses started and not stopped yet, in the whole process.
int activeCount();

// Stops the access when it goes out of scope, if it was granted.
class Guard {
public:
    Guard(QUrl url, bool granted) : m_url(std::move(url)), m_granted(granted) {}
    Guard(const Guard&) = delete;
    Guard& operator=(const Guard&) = delete;
    ~Guard()
    {
        if (m_granted)
            stop(m_url);
    }

private:
    QUrl m_url;
    bool m_granted;
};

} // namespace SecurityScopedAccess
