// The synchronisation diagnostic: its status rules, the plain text the user copies (computers
// by number, never by identifier, nothing of where the user keeps files) and the sheet and
// settings rows drawn over a live monitor.
#include "Defaults/UserDefaults.h"
#include "Sync/CloudErrorReport.h"
#include "Views/CloudDiagnosticSheet.h"
#include "Views/StatusLine.h"
#include "Views/SyncStatusRows.h"

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <QUuid>

#include <gtest/gtest.h>

namespace {

// Each instance gets its own defaults domain, named with a fresh UUID, so nothing one test stores
// can reach another. The monitor is built from the defaults, so they must stay declared first. The
// destructor body runs while both members are still alive, and empties the domain.
struct Diagnostic {
    UserDefaults defaults{QStringLiteral("CloudDiagnosticTest-") + QUuid::createUuid().toString(QUuid::Id128)};
    CloudSyncMonitor monitor{defaults};
    ~Diagnostic() { defaults.clear(); }

    // Feeds the monitor one finished exchange. Success is derived from the absence of an error,
    // and the fresh id keeps repeated calls apart, so three failing calls count as three failures.
    void run(MirrorEvent::Kind kind, std::optional<SyncError> error = std::nullopt)
    {
        MirrorEvent event;
        event.id = QUuid::createUuid();
        event.kind = kind;
        event.startDate = QDateTime::currentDateTimeUtc();
        event.endDate = event.startDate;
        event.succeeded = !error;
        event.error = error;
        monitor.handleMirrorEvent(event);
    }
    // A folder used by two computers. This one is listed second and has no date, yet the copied
    // text has to call it number 1 and show "-" for its last change.
    static SyncFolderSurvey survey()
    {
        SyncFolderSurvey survey;
        survey.folderState = SyncFolderSurvey::FolderState::available;
        // The 2 and the true come back as "2 segment(s) en attente, segment manquant" in the
        // copied text, and the 2 again as "Segments en attente : 2" in the sheet.
        survey.devices = {{QStringLiteral("ffffffffffffffffffffffffffffffff"), false, 7, 5, 2, true, QDateTime::currentDateTimeUtc()},
                          {QStringLiteral("0123456789abcdef0123456789abcdef"), true, 3, 3, 0, false, std::nullopt}};
        survey.conflictCopies = 1;
        survey.unknownFiles = 2;
        return survey;
    }
};

} // namespace

TEST(CloudDiagnostic, TheStatusSaysWhatIsTrue)
{
    struct Case {
        const char* name;
        CloudStorageMode storage;
        bool enabled;
        int fullDiskExports;
        const char* text;
        const char* symbol;
        bool warning;
    };
    // Local storage appears twice: with synchronisation off it is the normal state and gives no
    // warning, with it on it means the cloud folder was given up at launch and does warn.
    const Case cases[] = {
        {"off", CloudStorageMode::local, false, 0, "Synchronisation désactivée", "icloud.slash", false},
        {"in memory", CloudStorageMode::memory, true, 0, "Base en mémoire : rien n'est enregistré", "exclamationmark.icloud", true},
        {"local fallback", CloudStorageMode::local, true, 0, "Repli local : le dossier cloud n'a pas répondu au lancement",
         "exclamationmark.icloud", true},
        {"mirrored", CloudStorageMode::cloud, true, 0, "Synchronisation active", "checkmark.icloud", false},
        {"failed twice", CloudStorageMode::cloud, true, 2, "La dernière synchronisation a échoué", "exclamationmark.icloud", true},
        {"blocked", CloudStorageMode::cloud, true, 3, "La synchronisation est bloquée", "exclamationmark.icloud", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Diagnostic d;
        // Two failures in a row still read as a failed exchange; the third turns the status to
        // blocked. With a count of 0 the monitor has seen no event at all.
        for (int i = 0; i < c.fullDiskExports; ++i)
            d.run(MirrorEvent::Kind::exportChanges, SyncError{SyncError::Kind::diskFull, {}, {}});
        // The inputs hold a pointer to the monitor, so the fixture has to outlive them. No survey
        // is given: these status rules do without one.
        const CloudDiagnostic::Inputs inputs{c.storage, c.enabled, &d.monitor, std::nullopt};
        EXPECT_EQ(CloudDiagnostic::statusText(inputs), QString::fromUtf8(c.text));
        EXPECT_EQ(CloudDiagnostic::statusSymbol(inputs), QString::fromLatin1(c.symbol));
        EXPECT_EQ(CloudDiagnostic::showsWarning(inputs), c.warning);
    }
}

TEST(CloudDiagnostic, TheCopiedTextNamesComputersByNumberAndHidesPaths)
{
    Diagnostic d;
    // The folder is static state shared by the whole process, which is why the end of the test
    // sets it back to empty.
    CloudErrorReport::setCloudFolder(QStringLiteral("/srv/partage"));
    // The error names a computer by its identifier and carries two paths on separate lines, one
    // inside the cloud folder and one outside it. None of the three may reach the copied text.
    d.run(MirrorEvent::Kind::import, SyncError{SyncError::Kind::journalGap, QStringLiteral("ffffffffffffffffffffffffffffffff"),
                                               QStringLiteral("/srv/partage/Ovrane/catalogue/journal\n/home/marie/x")});
    const CloudDiagnostic::Inputs inputs{CloudStorageMode::cloud, true, &d.monitor, Diagnostic::survey()};
    const QString text = CloudDiagnostic::diagnosticText(inputs, QDateTime::currentDateTimeUtc(), QStringLiteral("1.0"));
    EXPECT_TRUE(text.startsWith(QStringLiteral("Diagnostic cloud de Ovrane\n"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Ordinateur 1 (celui-ci) : dernier changement -"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Ordinateur 2 : dernier changement "))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("2 segment(s) en attente, segment manquant")));
    EXPECT_TRUE(text.contains(QStringLiteral("Copies en conflit : 1")));
    EXPECT_TRUE(text.contains(QStringLiteral("Fichiers inconnus : 2")));
    EXPECT_TRUE(text.contains(QStringLiteral("Dossier cloud : Disponible")));
    // Eight digits of the first identifier and sixteen of the second are enough to look for, so a
    // shortened identifier is caught as well as a full one.
    for (const char* hidden : {"ffffffff", "0123456789abcdef", "/srv/partage", "/home/marie"})
        EXPECT_FALSE(text.contains(QString::fromLatin1(hidden))) << hidden;
    // The checks above are all EXPECT, which carry on after a failure, so this reset is reached
    // even then and later tests start without a folder.
    CloudErrorReport::setCloudFolder({});
}

TEST(CloudDiagnosticSheet, ShowsTheMonitorLiveAndCopiesTheScrubbedText)
{
    Diagnostic d;
    int surveys = 0;
    // The callback only asks for a survey; the result comes back separately through setSurvey().
    // Counting the calls shows that the constructor asks exactly once.
    CloudDiagnosticSheet sheet(CloudStorageMode::cloud, true, d.monitor, [&] { ++surveys; });
    EXPECT_EQ(surveys, 1); // the folder is looked at when the sheet opens
    sheet.setSurvey(Diagnostic::survey());
    // The failure arrives after the sheet is built, so the labels read below prove that it follows
    // the monitor and not just the state found at opening.
    d.run(MirrorEvent::Kind::exportChanges, SyncError{SyncError::Kind::diskFull, {}, {}});
    sheet.show();
    QApplication::processEvents();
    EXPECT_EQ(sheet.windowTitle(), QStringLiteral("Diagnostic cloud"));
    QStringList texts;
    for (QLabel* label : sheet.findChildren<QLabel*>())
        texts.append(label->text());
    EXPECT_TRUE(texts.contains(QStringLiteral("La dernière synchronisation a échoué")));
    EXPECT_TRUE(texts.contains(QStringLiteral("Votre espace cloud est plein. Libérez de la place pour que votre catalogue puisse s'y synchroniser.")));
    // The filter matches part of a text, and the size check wants exactly one label with it, so a
    // row shown twice fails too.
    EXPECT_TRUE(texts.filter(QStringLiteral("Segments en attente : 2")).size() == 1);
    // At least the size the sheet needs, every failed exchange with its report folded away.
    EXPECT_GE(sheet.width(), CloudDiagnosticSheet::minimumSheetSize.width());
    EXPECT_GE(sheet.height(), CloudDiagnosticSheet::minimumSheetSize.height());
    QToolButton* details = nullptr;
    for (QToolButton* button : sheet.findChildren<QToolButton*>())
        if (button->text() == QStringLiteral("Détails"))
            details = button;
    // An ASSERT and not an EXPECT, because the pointer is used below and a null one would crash
    // the test.
    ASSERT_TRUE(details);
    QLabel* report = nullptr;
    // findChildren() also returns hidden widgets, so the folded report can be found by its prefix
    // before it is opened.
    for (QLabel* label : sheet.findChildren<QLabel*>())
        if (label->text().startsWith(QStringLiteral("[ovrane.mirror 3]")))
            report = label;
    ASSERT_TRUE(report);
    // isVisible() is true only when the parents are shown too, so without the show() above this
    // check would prove nothing and the one after the click would fail.
    EXPECT_FALSE(report->isVisible());
    details->click();
    EXPECT_TRUE(report->isVisible());
    QStringList announced;
    sheet.setAnnouncer([&announced](const QString& text) { announced.append(text); });
    sheet.copyDiagnostic();
    EXPECT_TRUE(sheet.isCopied());
    EXPECT_EQ(announced, QStringList{QStringLiteral("Diagnostic copié")});
    // Sections count from 0, so 3 compares from the fourth line on and leaves the first three
    // lines out.
    EXPECT_EQ(QApplication::clipboard()->text().section(QLatin1Char('\n'), 3), sheet.diagnosticText().section(QLatin1Char('\n'), 3));
    // "Terminé" closes it, with Return too, whichever button was pressed last.
    EXPECT_EQ(sheet.doneButton()->text(), QStringLiteral("Terminé"));
    EXPECT_TRUE(sheet.doneButton()->isDefault());
    // The key goes to the dialog itself, and QDialog answers Return by clicking its default
    // button.
    QTest::keyClick(&sheet, Qt::Key_Return);
    EXPECT_FALSE(sheet.isVisible());
    EXPECT_EQ(sheet.result(), QDialog::Accepted);

    // These rows are created after the failure, so the error text must come from what the monitor
    // already holds.
    SyncStatusRows rows(d.monitor, true);
    EXPECT_EQ(rows.errorText(), QStringLiteral("Le disque est plein.")); // the code is the diagnostic's
    // The error reads in the error colour, after its symbol.
    EXPECT_EQ(rows.errorLine()->color().role(), StatusRole::error);
    EXPECT_EQ(rows.errorLine()->text(), rows.errorText());
    EXPECT_FALSE(rows.errorLine()->symbolLabel()->pixmap().isNull());
    // The expected colour is resolved from the rows' own palette, so the check holds under a light
    // or a dark theme.
    EXPECT_EQ(rows.errorLine()->textLabel()->palette().color(QPalette::WindowText),
              StatusColor(StatusRole::error).resolve(StatusColor::Environment::fromPalette(rows.palette())));
    d.run(MirrorEvent::Kind::exportChanges);
    EXPECT_TRUE(rows.errorText().isEmpty());
    EXPECT_NE(rows.lastSyncText(), QStringLiteral("Jamais"));
    // "Réessayer" beside the status asks for another look, and waits while an exchange runs.
    QSignalSpy retried(&rows, &SyncStatusRows::retryRequested);
    rows.retryButton()->click();
    EXPECT_EQ(retried.count(), 1);
    // With no end date the event stands for an exchange still running. It is sent again below
    // under the same id, now with an end and a success, and the button comes back.
    MirrorEvent running;
    running.id = QUuid::createUuid();
    running.kind = MirrorEvent::Kind::import;
    running.startDate = QDateTime::currentDateTimeUtc();
    d.monitor.handleMirrorEvent(running);
    EXPECT_FALSE(rows.retryButton()->isEnabled());
    running.endDate = running.startDate;
    running.succeeded = true;
    d.monitor.handleMirrorEvent(running);
    EXPECT_TRUE(rows.retryButton()->isEnabled());
}

TEST(CloudDiagnosticSheet, SaysWhatStoppedTheMirrorAndWhatWasRefused)
{
    Diagnostic d;
    // The folder holds a catalogue of a newer version: stopped, and said so.
    d.run(MirrorEvent::Kind::setup, SyncError{SyncError::Kind::newerFormat, {}, {}});
    // Local storage with synchronisation on would otherwise read as the local fallback. Once the
    // mirror is stopped, the sheet has to say that instead.
    d.monitor.setMirrorRunning(false);
    CloudDiagnosticSheet stopped(CloudStorageMode::local, true, d.monitor, {});
    QStringList texts;
    for (QLabel* label : stopped.findChildren<QLabel*>())
        texts.append(label->text());
    EXPECT_TRUE(texts.contains(QStringLiteral("La synchronisation est arrêtée")));
    EXPECT_FALSE(texts.filter(QStringLiteral("version plus récente d'Ovrane. Mettez Ovrane à jour")).isEmpty());
    EXPECT_TRUE(texts.filter(QStringLiteral("refuse l'accès")).isEmpty());

    // A failure that names refused kinds of records shows them.
    CloudSyncMonitor::Snapshot refused;
    refused.id = QUuid::createUuid();
    // emplace() returns a reference to the value it has just stored, so both dates get the same
    // instant.
    refused.startDate = refused.endDate.emplace(QDateTime::currentDateTimeUtc());
    refused.type = QStringLiteral("export");
    refused.error = QStringLiteral("[ovrane.mirror 10] refusé");
    refused.refusedTypes = {QStringLiteral("Object3D"), QStringLiteral("Tag")};
    d.monitor.recordSyncSnapshot(refused);
    CloudDiagnosticSheet sheet(CloudStorageMode::cloud, true, d.monitor, {});
    QStringList rows;
    for (QLabel* label : sheet.findChildren<QLabel*>())
        rows.append(label->text());
    // The expected text is joined by the default locale, as in "Object3D et Tag" in French, so the
    // check does not depend on the language of the machine.
    EXPECT_TRUE(rows.contains(QLocale().createSeparatedList({QStringLiteral("Object3D"), QStringLiteral("Tag")})));
}
