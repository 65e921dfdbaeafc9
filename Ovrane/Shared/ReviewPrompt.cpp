/*
 * Turns imports and opened previews into occasions to ask for a review, within the limits of
 * ReviewPolicy. An allowed occasion raises a pending counter and signals it; presentAfterDelay()
 * later claims it, and the claim is what writes the count and date to the defaults. The two
 * counters live in memory, so an unclaimed request is lost when the object goes and uses up none
 * of the allowance.
 */
#include "Shared/ReviewPrompt.h"

#include "Defaults/UserDefaults.h"
#include "Preferences/UITestingDetection.h"
#include "Shared/ReviewPolicy.h"

#include <QPointer>
#include <QTimer>

const QStringList& ReviewPrompt::legacyKeys()
{
    static const QStringList keys{
        QStringLiteral("ovrane.review.firstUse"),           QStringLiteral("ovrane.review.lastRequestDate"),
        QStringLiteral("ovrane.review.lastRequestedVersion"), QStringLiteral("ovrane.review.importedObjects"),
        QStringLiteral("ovrane.review.openedPreviews"),     QStringLiteral("ovrane.review.firstLaunch"),
        QStringLiteral("ovrane.review.requestsMade"),
    };
    return keys;
}

ReviewPrompt::ReviewPrompt(UserDefaults& defaults, bool isEnabled, std::function<QDateTime()> now, QObject* parent)
    : QObject(parent)
    , m_defaults(defaults)
    , m_isEnabled(isEnabled)
    , m_now(std::move(now))
{
    // A disabled prompt leaves the defaults untouched.
    if (!m_isEnabled)
        return;
    for (const QString& key : legacyKeys())
        m_defaults.remove(key);
    recordFirstLaunchIfNeeded();
}

bool ReviewPrompt::isRunningUITests(const QStringList& arguments, const QProcessEnvironment& environment)
{
    return UITestingDetection::isRunningUITests(arguments, environment);
}

std::optional<QDateTime> ReviewPrompt::dateValue(const char* key) const
{
    const QVariant value = m_defaults.value(QString::fromLatin1(key));
    // A date stored as another type, such as text, counts as absent.
    if (value.typeId() != QMetaType::QDateTime)
        return std::nullopt;
    const QDateTime date = value.toDateTime();
    return date.isValid() ? std::optional(date) : std::nullopt;
}

std::optional<QDateTime> ReviewPrompt::firstLaunch() const
{
    return dateValue(firstLaunchKey);
}

std::optional<QDateTime> ReviewPrompt::lastRequest() const
{
    return dateValue(lastRequestKey);
}

int ReviewPrompt::requestsMade() const
{
    bool ok = false;
    const int count = m_defaults.value(QString::fromLatin1(requestsMadeKey)).toInt(&ok);
    return ok ? count : 0;
}

void ReviewPrompt::recordFirstLaunchIfNeeded()
{
    // An unreadable date is replaced too, which restarts the waiting period from now.
    if (!firstLaunch())
        m_defaults.setValue(QString::fromLatin1(firstLaunchKey), m_now());
}

void ReviewPrompt::recordImport(int count)
{
    if (count > 0 && m_isEnabled)
        evaluatePolicy();
}

void ReviewPrompt::recordPreviewOpened()
{
    if (m_isEnabled)
        evaluatePolicy();
}

void ReviewPrompt::evaluatePolicy()
{
    // Unequal counters mean a request is still waiting, so further occasions do not stack up more.
    if (m_claimedRequest != m_pendingRequest)
        return;
    const std::optional<QDateTime> first = firstLaunch();
    if (!first)
        return;
    // Read once, so both intervals are measured to the same moment.
    const QDateTime now = m_now();
    const int sinceFirst = ReviewPolicy::wholeDays(*first, now);
    std::optional<int> sinceLast;
    if (const std::optional<QDateTime> last = lastRequest())
        sinceLast = ReviewPolicy::wholeDays(*last, now);
    if (!ReviewPolicy::shouldRequest(sinceFirst, sinceLast, requestsMade()))
        return;
    ++m_pendingRequest;
    emit pendingRequestChanged(m_pendingRequest);
}

bool ReviewPrompt::claimPendingRequest()
{
    if (m_claimedRequest >= m_pendingRequest)
        return false;
    // With pending 1 and claimed 0, the first caller makes both 1 and wins; a second window's
    // timer then finds nothing to claim, so one request is counted.
    m_claimedRequest = m_pendingRequest;
    m_defaults.setValue(QString::fromLatin1(requestsMadeKey), requestsMade() + 1);
    m_defaults.setValue(QString::fromLatin1(lastRequestKey), m_now());
    return true;
}

void ReviewPrompt::presentAfterDelay(QObject* window)
{
    QPointer<ReviewPrompt> prompt(this);
    // The window is the timer's context: if it is destroyed first, the call is dropped and the
    // request stays pending for another window. The QPointer covers the prompt going first.
    QTimer::singleShot(presentationDelayMilliseconds, window, [prompt] {
        if (prompt && prompt->claimPendingRequest())
            emit prompt->reviewRequested();
    });
}
