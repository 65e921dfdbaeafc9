#pragma once

#include "Defaults/StoredSetting.h"
#include <QDateTime>
#include <QObject>
#include <QStringList>

#include <functional>
#include <optional>

class UserDefaults;
class QProcessEnvironment;

// The application's one review-request policy object. Imports that added objects and model
// previews feed it; when the policy allows, it raises pendingRequest, and a window's presenter
// claims the request 1.5 s later. Linux has no store to rate the application in, so a claimed
// request shows nothing; the policy, its counters and its history are kept all the same.
// Disabled under UI tests: it then reads and writes nothing.
class ReviewPrompt : public QObject {
    Q_OBJECT
    Q_PROPERTY(int pendingRequest READ pendingRequest NOTIFY pendingRequestChanged)

public:
    static constexpr const char* firstLaunchKey = StoredSettings::reviewFirstLaunch.key;
    static constexpr const char* requestsMadeKey = StoredSettings::reviewRequestsMade.key;
    static constexpr const char* lastRequestKey = StoredSettings::reviewLastRequest.key;
    static const QStringList& legacyKeys();
    static constexpr int presentationDelayMilliseconds = 1500;

    ReviewPrompt(UserDefaults& defaults, bool isEnabled, std::function<QDateTime()> now, QObject* parent = nullptr);

    static bool isRunningUITests(const QStringList& arguments, const QProcessEnvironment& environment);

    int pendingRequest() const { return m_pendingRequest; }
    int claimedRequest() const { return m_claimedRequest; }
    bool isEnabled() const { return m_isEnabled; }

    std::optional<QDateTime> firstLaunch() const;
    int requestsMade() const;
    std::optional<QDateTime> lastRequest() const;

    void recordFirstLaunchIfNeeded();
    void recordImport(int count);
    void recordPreviewOpened();
    // Takes the granted request and writes the history; false when none waits.
    bool claimPendingRequest();

    // What a window does on each change of pendingRequest: waits 1.5 s, then claims and asks
    // (the request is the platform's; here it is counted only). Several windows may call it:
    // only one claim succeeds.
    void presentAfterDelay(QObject* window);

signals:
    void pendingRequestChanged(int pendingRequest);
    // A claimed request (Linux shows nothing; tests and diagnostics watch it).
    void reviewRequested();

private:
    void evaluatePolicy();
    std::optional<QDateTime> dateValue(const char* key) const;

    int m_pendingRequest = 0;
    int m_claimedRequest = 0;
    UserDefaults& m_defaults;
    bool m_isEnabled;
    std::function<QDateTime()> m_now;
};
