// The sync monitor and the error report, fed with the mirror's own events and faults.
#include "Defaults/StoredSetting.h"
#include "Defaults/UserDefaults.h"
#include "Sync/CloudDiagnostic.h"
#include "Sync/CloudErrorReport.h"
#include "Sync/CloudSyncMonitor.h"

#include <QLocale>
#include <QSignalSpy>
#include <QSysInfo>
#include <QUuid>

#include <gtest/gtest.h>

namespace {

// Plays the mirror's part by hand: events are built in the test and passed straight to
// handleMirrorEvent, so no folder, mirror or wait is involved and the monitor's answers are read
// right after the call. Steps of one exchange share an event id, which is how a start, its
// landings and its end come to be one entry. The fixture's clock supplies the dates, and
// assertions compare the monitor's dates with it. The error report tests need no monitor, but the
// cloud folder set for scrubbing is shared state, so the test that sets it also empties it.
struct MonitorFixture {
    // A fresh name for each fixture keeps dates stored by one test out of another. It must stay
    // declared above the monitor, which is constructed from it: members are initialised in
    // declaration order.
    UserDefaults defaults{QStringLiteral("CloudSyncMonitorTest-") + QUuid::createUuid().toString(QUuid::Id128)};
    CloudSyncMonitor monitor{defaults};
    // Fixed start, moved on by run() alone. After a run the clock equals the end date of the event
    // just sent, which is what the tests compare with.
    QDateTime clock = QDateTime(QDate(2026, 12, 17), QTime(10, 0), Qt::UTC);

    // The body runs before the members are destroyed, so the monitor and the defaults both still
    // exist here.
    ~MonitorFixture() { defaults.clear(); }

    // One event from its start to its end; an import or set-up lands `received` objects on
    // the way, in two steps.
    void run(MirrorEvent::Kind kind, std::optional<SyncError> error = std::nullopt, qint64 received = 0, bool twins = false)
    {
        // One object is changed and sent again, so the start, the landings and the end carry the
        // same id.
        MirrorEvent event;
        event.id = QUuid::createUuid();
        event.kind = kind;
        event.startDate = clock;
        monitor.handleMirrorEvent(event);
        // Running totals, not increments: 40 is sent as 20 then 40, and 3 as 1 then 3. With 0 both
        // steps are skipped, so the event goes from start to end with nothing received.
        for (qint64 landed : {received / 2, received}) {
            if (landed == 0)
                continue;
            event.receivedObjects = event.receivedRecords = landed;
            event.mayHoldDuplicates = twins;
            monitor.handleMirrorEvent(event);
        }
        // The clock moves before the end date is taken, so an event lasts one second and the clock
        // stays on its end.
        clock = clock.addSecs(1);
        event.endDate = clock;
        // Success is derived from the absence of an error. The received counts and the twins flag
        // set by the landings are still on this last event.
        event.succeeded = !error;
        event.error = error;
        monitor.handleMirrorEvent(event);
    }
};

} // namespace

TEST(CloudSyncMonitor, EventsAreListedOnceInTheirEndedStateNewestFirst)
{
    MonitorFixture f;
    MirrorEvent event;
    event.id = QUuid::createUuid();
    event.kind = MirrorEvent::Kind::import;
    event.startDate = f.clock;
    f.monitor.handleMirrorEvent(event);
    EXPECT_TRUE(f.monitor.isSyncing());
    // Same id as the start above: the entry has to be brought up to date in place, hence the
    // single event expected below.
    event.endDate = f.clock.addSecs(2);
    event.succeeded = true;
    f.monitor.handleMirrorEvent(event);
    EXPECT_FALSE(f.monitor.isSyncing());
    ASSERT_EQ(f.monitor.events().size(), 1);
    EXPECT_EQ(f.monitor.events().first().endDate, event.endDate);
    EXPECT_FALSE(f.monitor.lastEventError());

    // With the event above this makes 32 in total, so the check on the size holds only while
    // maximumEvents is at most 32. The entry at the front must be the latest run, whose end is the
    // clock.
    for (int i = 0; i < 31; ++i)
        f.run(MirrorEvent::Kind::exportChanges);
    EXPECT_EQ(f.monitor.events().size(), CloudSyncMonitor::maximumEvents);
    EXPECT_EQ(f.monitor.events().first().endDate, f.clock);
}

TEST(CloudSyncMonitor, SuccessesKeepTheirDatesAndWhatLandsIsAnnounced)
{
    MonitorFixture f;
    QSignalSpy imported(&f.monitor, &CloudSyncMonitor::didImport);
    QSignalSpy landed(&f.monitor, &CloudSyncMonitor::changesLanded);
    f.run(MirrorEvent::Kind::setup);
    EXPECT_EQ(f.monitor.lastSyncDate(), f.clock);
    // A set-up that received nothing moves the general sync date but leaves the import date unset.
    EXPECT_FALSE(f.monitor.lastSuccessfulImport());
    f.run(MirrorEvent::Kind::exportChanges);
    EXPECT_EQ(f.monitor.lastSuccessfulExport(), f.clock);
    // An import that brought nothing is not announced: the windows have nothing to take in.
    f.run(MirrorEvent::Kind::import);
    EXPECT_EQ(imported.count(), 0);
    EXPECT_EQ(landed.count(), 0);
    EXPECT_EQ(f.monitor.lastSuccessfulImport(), f.clock);
    // Each landing of a long import is told as it comes, then its end, with whether the
    // changes may hold twins; a set-up's join counts as an import.
    f.run(MirrorEvent::Kind::import, std::nullopt, 40);
    // 40 objects land as 20 then 40: two landings, but a single didImport at the end.
    EXPECT_EQ(landed.count(), 2);
    ASSERT_EQ(imported.count(), 1);
    EXPECT_EQ(imported.last().first().toBool(), false);
    f.run(MirrorEvent::Kind::setup, std::nullopt, 1000, true);
    // The spies keep counting across runs: two landings from before, plus 500 and 1000 here.
    EXPECT_EQ(landed.count(), 4);
    ASSERT_EQ(imported.count(), 2);
    EXPECT_EQ(imported.last().first().toBool(), true);
    // The next launch reads them back.
    CloudSyncMonitor next(f.defaults);
    // A second monitor over the same defaults stands for the next launch. It received no event, so
    // its dates can only come from what the first one stored.
    EXPECT_EQ(next.lastSuccessfulImport(), f.monitor.lastSuccessfulImport());
    EXPECT_EQ(next.lastSyncDate(), f.clock);
    // The dates are stored settings declared with the others, as dates.
    for (const char* key : {CloudSyncMonitor::lastSuccessfulSyncDateKey, CloudSyncMonitor::lastSuccessfulImportDateKey,
                            CloudSyncMonitor::lastSuccessfulExportDateKey}) {
        ASSERT_TRUE(f.defaults.contains(QString::fromLatin1(key))) << key;
        const StoredSetting* declared = StoredSettings::find(QLatin1String(key));
        ASSERT_TRUE(declared) << key;
        EXPECT_EQ(declared->type, StoredSetting::Type::date);
    }
}

TEST(CloudSyncMonitor, TheMirrorsFaultsGetTheirExplanationAndTransience)
{
    struct Case {
        SyncError::Kind kind;
        // Empty for a fault that has no code: lastFailure() is still set then, without a ckCode.
        std::optional<int> code;
        bool transient;
        // Only the beginning of the sentence, compared with startsWith, so the text may go on
        // after it.
        const char* explanation;
    };
    const Case cases[] = {
        {SyncError::Kind::folderMissing, 3, true, "Le dossier cloud est introuvable"},
        {SyncError::Kind::segmentArriving, 23, true, "Des modifications d'un autre ordinateur sont encore en route"},
        {SyncError::Kind::journalGap, 6, true, "Des modifications d'un autre ordinateur sont encore en route"},
        {SyncError::Kind::segmentUnreadable, 34, true, "Des modifications d'un autre ordinateur sont illisibles"},
        {SyncError::Kind::diskFull, 25, false, "Votre espace cloud est plein."},
        {SyncError::Kind::folderNotWritable, 10, false, "Le dossier cloud n'accepte pas les écritures d'Ovrane."},
        {SyncError::Kind::newerFormat, 10, false, "Le catalogue du dossier cloud a été écrit par une version plus récente d'Ovrane."},
        {SyncError::Kind::catalogueChanged, 10, false, "Le dossier cloud contient un autre catalogue"},
        {SyncError::Kind::journalReset, 10, false, "Les modifications envoyées par cet ordinateur ont disparu du dossier cloud."},
        {SyncError::Kind::store, std::nullopt, false, "La synchronisation n'a pas abouti cette fois-ci."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.kind));
        // A new fixture for each case, so failures of the previous kind are not in the count of
        // three checked below.
        MonitorFixture f;
        for (int i = 0; i < 3; ++i)
            f.run(MirrorEvent::Kind::exportChanges, SyncError{c.kind, {}, {}});
        ASSERT_TRUE(f.monitor.lastFailure());
        EXPECT_EQ(f.monitor.lastFailure()->ckCode, c.code);
        EXPECT_EQ(f.monitor.lastFailure()->estTransitoire, c.transient);
        EXPECT_TRUE(f.monitor.lastFailure()->explication.startsWith(QString::fromUtf8(c.explanation)))
            << f.monitor.lastFailure()->explication.toStdString();
        EXPECT_EQ(f.monitor.echecsConsecutifs(), 3);
        // After three failed exports in a row, the export counts as blocked for the lasting faults
        // and not for the transient ones.
        EXPECT_EQ(f.monitor.isExportBlocked(), !c.transient);
        // The user reads a sentence; the code is the diagnostic's.
        ASSERT_TRUE(f.monitor.lastEventError());
        // The extra parentheses are needed: the commas inside the braces would otherwise split the
        // macro's arguments.
        EXPECT_EQ(*f.monitor.lastEventError(), (SyncError{c.kind, {}, {}}.description()));
        EXPECT_EQ(*f.monitor.events().first().errorSummary, *f.monitor.lastEventError());
        EXPECT_TRUE(f.monitor.events().first().errorDetail->contains(QStringLiteral("[ovrane.mirror ")));
        EXPECT_TRUE(f.monitor.lastFailure()->detail.startsWith(QStringLiteral("[ovrane.mirror ")));
    }
}

TEST(CloudSyncMonitor, TheStatusSaysWhatTheMirrorDoes)
{
    // The steps below build on one another: the status depends on the events already heard and on
    // the running flag, so their order matters.
    MonitorFixture f;
    EXPECT_EQ(CloudDiagnostic::mirrorStatusText(f.monitor), QStringLiteral("Démarrage…"));
    MirrorEvent join;
    join.id = QUuid::createUuid();
    join.kind = MirrorEvent::Kind::setup;
    join.startDate = f.clock;
    f.monitor.handleMirrorEvent(join);
    EXPECT_EQ(CloudDiagnostic::mirrorStatusText(f.monitor), QStringLiteral("Préparation…"));
    // Still the same event without an end date: the count alone turns "Préparation…" into the
    // reception text. The number goes through QLocale on the expected side too, as its grouping
    // varies with the machine's locale.
    join.receivedObjects = join.receivedRecords = 12400;
    f.monitor.handleMirrorEvent(join);
    EXPECT_EQ(CloudDiagnostic::mirrorStatusText(f.monitor),
              QStringLiteral("Réception du catalogue du dossier cloud… (%1 objets reçus)").arg(QLocale().toString(12400)));
    // A set-up stopped by a newer catalogue: never "Active", and what happened is said.
    join.endDate = f.clock.addSecs(3);
    join.error = SyncError{SyncError::Kind::newerFormat, {}, {}};
    f.monitor.handleMirrorEvent(join);
    // The stop is told apart from the failed event; the text expected below combines the two,
    // "Arrêtée" from one and the reason from the other.
    f.monitor.setMirrorRunning(false);
    const QString stopped = CloudDiagnostic::mirrorStatusText(f.monitor);
    EXPECT_TRUE(stopped.startsWith(QStringLiteral("Arrêtée : Le catalogue du dossier cloud a été écrit par une version plus récente"))) << stopped.toStdString();
    EXPECT_TRUE(CloudDiagnostic::mirrorStatusWarns(f.monitor));
    // Running; a transient fault waits; a success makes it active again.
    f.monitor.setMirrorRunning(true);
    f.run(MirrorEvent::Kind::setup);
    EXPECT_EQ(CloudDiagnostic::mirrorStatusText(f.monitor), QStringLiteral("Active"));
    EXPECT_FALSE(CloudDiagnostic::mirrorStatusWarns(f.monitor));
    f.run(MirrorEvent::Kind::import, SyncError{SyncError::Kind::journalGap, {}, {}});
    EXPECT_TRUE(CloudDiagnostic::mirrorStatusText(f.monitor).startsWith(QStringLiteral("En attente : Des modifications")));
    f.run(MirrorEvent::Kind::import, std::nullopt, 3);
    EXPECT_EQ(CloudDiagnostic::mirrorStatusText(f.monitor), QStringLiteral("Active"));
}

TEST(CloudSyncMonitor, FailuresCountUntilASuccessOfTheirOwnType)
{
    MonitorFixture f;
    const SyncError full{SyncError::Kind::diskFull, {}, QStringLiteral("No space left on device")};
    f.run(MirrorEvent::Kind::exportChanges, full);
    f.run(MirrorEvent::Kind::exportChanges, full);
    EXPECT_EQ(f.monitor.echecsConsecutifs(), 2);
    // A fault in another computer's journal is another failure: the count starts again.
    f.run(MirrorEvent::Kind::exportChanges, SyncError{SyncError::Kind::diskFull, QStringLiteral("0123456789abcdef0123456789abcdef"), {}});
    EXPECT_EQ(f.monitor.echecsConsecutifs(), 1);
    // A successful import does not clear a failed export; that takes the successful export at the
    // end.
    f.run(MirrorEvent::Kind::import);
    EXPECT_TRUE(f.monitor.lastFailure());
    f.run(MirrorEvent::Kind::setup, full); // a set-up failure is not an import or export failure
    EXPECT_EQ(f.monitor.lastFailure()->eventType, QStringLiteral("export"));
    f.run(MirrorEvent::Kind::exportChanges);
    EXPECT_FALSE(f.monitor.lastFailure());
    EXPECT_EQ(f.monitor.echecsConsecutifs(), 0);
}

TEST(CloudSyncMonitor, LongDetailsAreLoggedInWholeLinePieces)
{
    // 20 lines of 100 characters. Seven lines with their breaks make 706 characters and eight
    // would make 807, so the split in 7, 7 and 6 holds for a limit between the two.
    const QString text = QStringList(20, QString(100, QLatin1Char('x'))).join(QLatin1Char('\n'));
    const QStringList pieces = CloudSyncMonitor::logChunks(text);
    ASSERT_EQ(pieces.size(), 3);
    // Breaks plus one gives the lines. A piece that kept the break at its end would count 8, so
    // this also checks that the break between two pieces is dropped.
    EXPECT_EQ(pieces[0].count(QLatin1Char('\n')) + 1, 7);
    EXPECT_EQ(pieces[1].count(QLatin1Char('\n')) + 1, 7);
    EXPECT_EQ(pieces[2].count(QLatin1Char('\n')) + 1, 6);
}

TEST(CloudErrorReport, SummaryAndReportOfAMirrorFault)
{
    const SyncError plain{SyncError::Kind::folderMissing, {}, {}};
    // With neither a computer nor a reason in the error there is nothing to add, and the summary
    // and the report are the same line.
    const CloudErrorReport::Node node = CloudErrorReport::nodeOf(plain);
    EXPECT_EQ(CloudErrorReport::summary(node), QStringLiteral("[ovrane.mirror 1] Le dossier cloud est introuvable."));
    EXPECT_EQ(CloudErrorReport::report(node), QStringLiteral("[ovrane.mirror 1] Le dossier cloud est introuvable."));

    // Naming a computer adds the "1 ×" part to the summary. The identifier and the path given here
    // must come out of the report as [appareil] and [chemin].
    const SyncError ofAComputer{SyncError::Kind::journalGap, QStringLiteral("0123456789abcdef0123456789abcdef"),
                                QStringLiteral("/home/marie/Sync/Ovrane/catalogue/journal")};
    const CloudErrorReport::Node tree = CloudErrorReport::nodeOf(ofAComputer);
    EXPECT_EQ(CloudErrorReport::summary(tree), QStringLiteral("[ovrane.mirror 5] Des modifications d'un autre ordinateur manquent "
                                                              "encore dans le dossier cloud. \u2014 1 \u00D7 [ovrane.mirror 5]"));
    const QString report = CloudErrorReport::report(tree);
    EXPECT_TRUE(report.contains(QStringLiteral("p. ex. [appareil]"))) << report.toStdString();
    EXPECT_TRUE(report.contains(QStringLiteral("Raison : [chemin]"))) << report.toStdString();
    EXPECT_TRUE(report.contains(QStringLiteral("Ordinateurs concernés : 1"))) << report.toStdString();
    EXPECT_FALSE(report.contains(QStringLiteral("CKPartialErrors"))) << report.toStdString();
    EXPECT_FALSE(report.contains(QStringLiteral("marie")));

    const QString longText = QStringLiteral("  a\n\n  b\u2028c  ") + QString(600, QLatin1Char('d'));
    // The line break becomes one space and the two spaces after it stay, which makes three; only
    // the ends are trimmed.
    EXPECT_TRUE(CloudErrorReport::singleLineExcerpt(QStringLiteral("  un\n  deux  ")) == QStringLiteral("un   deux"));
    // The text has 612 characters before the excerpt is taken, so this checks the cut.
    EXPECT_EQ(CloudErrorReport::singleLineExcerpt(longText).size(), 501);
}

TEST(CloudErrorReport, ScrubbingHidesWhoAndWhere)
{
    // Must come before the cases: /opt/partage/Nuage is recognised through this setting, while
    // /opt/autre stays as it is. The cloud folder's prefix alone is replaced and the rest of the
    // path kept, unlike the paths that become [chemin] whole.
    CloudErrorReport::setCloudFolder(QStringLiteral("/opt/partage/Nuage"));
    const struct {
        QString text;
        QString scrubbed;
    } cases[] = {
        {QStringLiteral("iCloud.FR.OVRANE.Ovrane refuse"), QStringLiteral("[conteneur] refuse")},
        {QStringLiteral("compte _0123456789abcdef0123456789ABCDEF"), QStringLiteral("compte [compte]")},
        {QStringLiteral("appareil 0123456789abcdef0123456789abcdef."), QStringLiteral("appareil [appareil].")},
        {QStringLiteral("voir file:///home/marie/a.stl, puis"), QStringLiteral("voir [chemin], puis")},
        {QStringLiteral("(/home/marie/Sync/x)"), QStringLiteral("([chemin])")},
        {QStringLiteral("/root/.local/share/Ovrane"), QStringLiteral("[chemin]")},
        {QStringLiteral("/run/user/1000/gvfs/smb"), QStringLiteral("[chemin]")},
        {QStringLiteral("/media/marie/USB et /mnt/nas/a"), QStringLiteral("[chemin] et [chemin]")},
        {QStringLiteral("/Users/marie et /private/var/x et /Volumes/D"), QStringLiteral("[chemin] et [chemin] et [chemin]")},
        {QStringLiteral("/opt/partage/Nuage/Ovrane/catalogue"), QStringLiteral("[dossier cloud]/Ovrane/catalogue")},
        {QStringLiteral("/opt/autre"), QStringLiteral("/opt/autre")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CloudErrorReport::scrubDiagnosticText(c.text), c.scrubbed) << c.text.toStdString();
    const QString host = QSysInfo::machineHostName();
    // The host name depends on the machine running the test. Empty names, names of one or two
    // characters and "localhost" are left out of the check.
    if (host.size() > 2 && host != QLatin1String("localhost")) {
        EXPECT_EQ(CloudErrorReport::scrubDiagnosticText(QStringLiteral("sur ") + host), QStringLiteral("sur [hôte]"));
    }
    // The setting outlives this test, so it is emptied for those that run after it in the same
    // process.
    CloudErrorReport::setCloudFolder({});
}
