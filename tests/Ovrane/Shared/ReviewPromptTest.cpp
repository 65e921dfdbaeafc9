/*
 * Checks when a review request is granted, claimed and announced, using a clock the test moves by
 * hand and settings stored under test names. An event such as an import or an opened preview may
 * raise the pending number; claiming it records the date and the count, on which the next grant
 * depends. The pure day and threshold rules are tested apart from the object that stores them.
 */
#include "Defaults/UserDefaults.h"
#include "Shared/ReviewPolicy.h"
#include "Shared/ReviewPrompt.h"

#include <QProcessEnvironment>
#include <QTest>

#include <gtest/gtest.h>

TEST(ReviewPrompt, RecognisesUITestsOnlyByTheWholeArgumentOrARunnerVariable)
{
    QProcessEnvironment empty;
    QProcessEnvironment runner;
    // The value is empty on purpose: the variable's presence alone must count.
    runner.insert(QStringLiteral("XCTestBundlePath"), QString());
    EXPECT_TRUE(ReviewPrompt::isRunningUITests({QStringLiteral("ovrane"), QStringLiteral("-ui-testing")}, empty));
    EXPECT_FALSE(ReviewPrompt::isRunningUITests({QStringLiteral("ovrane"), QStringLiteral("-ui-testing-x")}, empty));
    EXPECT_FALSE(ReviewPrompt::isRunningUITests({QStringLiteral("ovrane")}, empty));
    EXPECT_TRUE(ReviewPrompt::isRunningUITests({QStringLiteral("ovrane")}, runner));
}

TEST(ReviewPrompt, PolicyCountsWholeDays)
{
    const QDateTime start(QDate(2026, 1, 1), QTime(12, 0));
    // One hour short of 15 days is 14 days and 23 hours, which counts as 14.
    EXPECT_EQ(ReviewPolicy::wholeDays(start, start.addSecs(15 * 86400 - 3600)), 14);
    // A clock set back three days gives 0, not a negative number.
    EXPECT_EQ(ReviewPolicy::wholeDays(start, start.addSecs(-86400 * 3)), 0);
    // The rows sit on each side of the limits: 14 or 15 days since first use, 59 or 60 since the
    // last request. A request already made without a known date is refused, and so is a third one
    // however long the wait.
    const struct {
        int sinceFirst;
        std::optional<int> sinceLast;
        int made;
        bool expected;
    } cases[] = {{14, {}, 0, false}, {15, {}, 0, true}, {400, 59, 1, false}, {400, 60, 1, true},
                 {400, {}, 1, false}, {400, 900, 2, false}};
    for (const auto& c : cases)
        EXPECT_EQ(ReviewPolicy::shouldRequest(c.sinceFirst, c.sinceLast, c.made), c.expected) << c.sinceFirst << " " << c.made;
}

TEST(ReviewPrompt, GrantsClaimsAndRemembersRequests)
{
    UserDefaults defaults(QStringLiteral("review-test"));
    defaults.clear();
    defaults.setValue(QStringLiteral("ovrane.review.firstUse"), 3);
    QDateTime now(QDate(2026, 3, 1), QTime(9, 0));
    // The clock is captured by reference, so each later change to now is seen by the prompt.
    ReviewPrompt prompt(defaults, true, [&] { return now; });
    // Constructing an enabled prompt removes this key, then takes the current time as first
    // launch.
    EXPECT_FALSE(defaults.contains(QStringLiteral("ovrane.review.firstUse")));
    ASSERT_EQ(prompt.firstLaunch(), now);

    now = now.addSecs(15 * 86400 - 3600);
    prompt.recordPreviewOpened();
    EXPECT_EQ(prompt.pendingRequest(), 0);
    now = now.addSecs(3600);
    // The 15 days are now complete, so only the import of zero objects explains why nothing is
    // granted.
    prompt.recordImport(0);
    EXPECT_EQ(prompt.pendingRequest(), 0);
    prompt.recordImport(3);
    prompt.recordPreviewOpened(); // waits for the first to be claimed
    EXPECT_EQ(prompt.pendingRequest(), 1);

    QObject window;
    int requests = 0;
    QObject::connect(&prompt, &ReviewPrompt::reviewRequested, [&] { ++requests; });
    prompt.presentAfterDelay(&window);
    prompt.presentAfterDelay(&window); // a second window: one request only
    // The margin of 200 ms lets both delayed presentations expire before counting.
    QTest::qWait(ReviewPrompt::presentationDelayMilliseconds + 200);
    EXPECT_EQ(requests, 1);
    EXPECT_EQ(prompt.requestsMade(), 1);
    EXPECT_EQ(prompt.lastRequest(), now);

    now = now.addSecs(59 * 86400);
    prompt.recordPreviewOpened();
    // 59 days after the claim is one short, so the number stays at 1; the next day reaches 60 and
    // raises it to 2.
    EXPECT_EQ(prompt.pendingRequest(), 1);
    now = now.addSecs(86400);
    prompt.recordPreviewOpened();
    EXPECT_EQ(prompt.pendingRequest(), 2);
    // Claimed directly, without the delay, so that the last check fails on the limit of two and
    // not on an unclaimed request.
    EXPECT_TRUE(prompt.claimPendingRequest());
    now = now.addSecs(400 * 86400);
    prompt.recordPreviewOpened();
    EXPECT_EQ(prompt.pendingRequest(), 2); // never a third
}

TEST(ReviewPrompt, ADisabledPromptTouchesNothing)
{
    UserDefaults defaults(QStringLiteral("review-disabled-test"));
    defaults.clear();
    defaults.setValue(QStringLiteral("ovrane.review.requestsMade"), 1);
    const QDateTime start(QDate(2026, 1, 1), QTime(0, 0));
    // 500 days and a real import would satisfy an enabled prompt, so only the disabled flag holds
    // the request back.
    ReviewPrompt prompt(defaults, false, [&] { return start.addDays(500); });
    prompt.recordImport(5);
    prompt.recordPreviewOpened();
    EXPECT_EQ(prompt.pendingRequest(), 0);
    EXPECT_FALSE(defaults.contains(QString::fromLatin1(ReviewPrompt::firstLaunchKey)));
    EXPECT_TRUE(defaults.contains(QStringLiteral("ovrane.review.requestsMade")));
}
