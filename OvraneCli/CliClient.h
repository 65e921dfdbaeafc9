#pragma once

#include "Intents/IntentReply.h"
#include "Intents/IntentRequest.h"

#include <QString>

#include <atomic>
#include <optional>

// The command line's road to the running application: its user-only socket, a request out and
// one reply back. When no instance listens it starts `ovrane --background` (never through a
// shell) and waits a bounded time for it. It never opens the catalogue itself.
class CliClient {
public:
    enum class Failure { none, unreachable, interrupted, unreadableReply };

    struct Options {
        bool uiTesting = false;
        // The program to start when none runs (found beside this one, else on the PATH).
        QString program;
        int startPatienceMs = 15000;
    };

    explicit CliClient(Options options);

    // Sends the request and waits for the reply, or fails; `interrupted` is polled while waiting.
    std::optional<IntentReply> send(const IntentRequest& request, const std::atomic<bool>& interrupted);
    Failure failure() const { return m_failure; }

    // The `ovrane` program beside this one, else on the PATH.
    static QString defaultProgram();

private:
    Options m_options;
    Failure m_failure = Failure::none;
};
