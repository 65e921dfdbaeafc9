#pragma once

#include "Intents/IntentReply.h"
#include "Intents/IntentRequest.h"

#include <QString>

#include <atomic>
#include <functional>
#include <optional>

// The command line's road to the running application: its user-only socket, a request out and
// its reply back, with the progress notes of a long intent before it (handed over as they
// come; no time limit while the application answers, unless one is given). When no instance
// listens it starts `ovrane --background` (never through a shell, and only when asked to) and
// waits a bounded time for it, no longer than the started program lives. A "busy" answer (nothing was done) is asked again a few
// times, a little later each time. It never opens the catalogue itself.
class CliClient {
public:
    enum class Failure { none, unreachable, notStarted, interrupted, unreadableReply };

    struct Options {
        bool uiTesting = false;
        // The program to start when none runs (found beside this one, else on the PATH).
        QString program;
        int startPatienceMs = 15000;
        // How many times a "busy" answer is asked again.
        int busyRetries = 12;
        // Whether a start is made when no instance listens (false: unreachable at once).
        bool startWhenNotRunning = true;
        // How long the reply may take; 0: as long as the application answers.
        int replyPatienceMs = 0;
    };

    explicit CliClient(Options options);

    // Sends the request and waits for the reply, or fails; `interrupted` is polled while waiting.
    // Progress notes go to `progress` (may be empty).
    std::optional<IntentReply> send(const IntentRequest& request, const std::atomic<bool>& interrupted,
                                    const std::function<void(const IntentReply&)>& progress = {});
    Failure failure() const { return m_failure; }

    // The `ovrane` program beside this one, else on the PATH.
    static QString defaultProgram();

private:
    // Connected to the instance, starting it when none listens.
    bool connect(class QLocalSocket& socket, const std::atomic<bool>& interrupted);
    std::optional<IntentReply> exchange(class QLocalSocket& socket, const IntentRequest& request, const std::atomic<bool>& interrupted,
                                        const std::function<void(const IntentReply&)>& progress);

    Options m_options;
    Failure m_failure = Failure::none;
};
