/*
 * Drives the notice and the sheet through which the user settles where backups go, with a real
 * destination store kept in a temporary folder. Buttons are found by object name and clicked, or a
 * folder is given to the notice's importer. The outcome is then read from the store's kind and
 * directory and from the signals the notice emits. The stored defaults bear the same name in every
 * test, so the fixture clears them before building a store on them.
 */
#include "Backup/BackupDestinationStore.h"
#include "Defaults/UserDefaults.h"
#include "Views/BackupDestinationNotice.h"
#include "Views/BackupDestinationSheet.h"
#include "Views/BackupFolderImporter.h"
#include "TestSupport.h"

#include <QApplication>
#include <QDir>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QCommandLinkButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Starts each test with this computer already chosen, so the kind is appPrivate until a folder is
// accepted. The store is created in the constructor body because the defaults must be cleared
// before it is built on them.
struct ViewsFixture {
    QTemporaryDir folder;
    UserDefaults defaults{QStringLiteral("BackupViewsTest")};
    std::unique_ptr<BackupDestinationStore> destination;
    ViewsFixture()
    {
        defaults.clear();
        destination = std::make_unique<BackupDestinationStore>(defaults, folder.path() + QStringLiteral("/private"));
        destination->chooseThisComputer();
    }
};

} // namespace

TEST(BackupDestinationViews, NoticeShowsItsSymbolAndTextAndIsDismissed)
{
    ViewsFixture f;
    BackupDestinationNotice notice(*f.destination);
    // The fixed width keeps the symbol and the text within the pixel columns examined below.
    notice.resize(760, notice.sizeHint().height());
    notice.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&notice, TestSupport::eventWaitMilliseconds));
    const QImage image = notice.grab().toImage();
    // When the variable is set, it names the directory that receives the picture. The result of
    // saving is ignored, so a failure there does not affect the test.
    if (!qEnvironmentVariableIsEmpty("OVRANE_SAVE_GRABS"))
        image.save(qEnvironmentVariable("OVRANE_SAVE_GRABS") + QStringLiteral("/notice.png"));
    // The symbol at the left draws over the bar's background; the text fills the middle.
    const QColor background = image.pixelColor(2, image.height() / 2);
    // Each comparison adds 1 for a pixel that differs from the background. Columns 0 to 59 are
    // counted for the symbol and 80 to 399 for the text. The background is sampled at column 2,
    // which must therefore lie left of anything drawn.
    int symbolPixels = 0, textPixels = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < 60; ++x)
            symbolPixels += image.pixelColor(x, y) != background;
        for (int x = 80; x < 400; ++x)
            textPixels += image.pixelColor(x, y) != background;
    }
    EXPECT_GT(symbolPixels, 40);
    EXPECT_GT(textPixels, 200);

    QSignalSpy dismissed(&notice, &BackupDestinationNotice::dismissed);
    auto* ok = notice.findChild<QPushButton*>(QStringLiteral("ovrane.backup.notice.dismiss"));
    ASSERT_TRUE(ok);
    EXPECT_TRUE(ok->isDefault());
    ok->click();
    EXPECT_EQ(dismissed.count(), 1);
    ASSERT_TRUE(notice.findChild<QPushButton*>(QStringLiteral("ovrane.backup.notice.choose-folder")));

    // A folder picked from the notice acknowledges it too; a refused one shows the alert.
    notice.importer().handleSelection(QUrl::fromLocalFile(f.folder.path() + QStringLiteral("/nowhere")));
    // The folder "nowhere" was never created, so the importer refuses it.
    EXPECT_EQ(notice.importer().failure(), QStringLiteral("Ce dossier n'a pas pu être retenu. Essayez-en un autre."));
    auto* alert = notice.findChild<QMessageBox*>();
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->windowTitle(), QStringLiteral("Dossier refusé"));
    alert->reject();
    // Closing the alert clears the failure. The count is still 1, from the button clicked earlier,
    // and the destination has not moved: a refusal neither acknowledges the notice nor changes the
    // store.
    EXPECT_FALSE(notice.importer().failure());
    EXPECT_EQ(dismissed.count(), 1);
    EXPECT_EQ(f.destination->kind(), BackupDestinationStore::Kind::appPrivate);
    QDir().mkpath(f.folder.path() + QStringLiteral("/Backups"));
    notice.importer().handleSelection(QUrl::fromLocalFile(f.folder.path() + QStringLiteral("/Backups")));
    EXPECT_EQ(dismissed.count(), 2);
    EXPECT_EQ(f.destination->kind(), BackupDestinationStore::Kind::folder);

    // "rubrique Sauvegardes" leads to the backups settings.
    QSignalSpy settings(&notice, &BackupDestinationNotice::settingsRequested);
    EXPECT_TRUE(notice.settingsLink()->text().contains(QStringLiteral("<a href=")));
    // The signal is emitted directly, which tests the connection without having to find the link's
    // position in the label.
    emit notice.settingsLink()->linkActivated(QStringLiteral("settings:backups"));
    EXPECT_EQ(settings.count(), 1);
}

// "Choisir un dossier…" opens the folder dialog Qt shows here; the folder accepted in it
// becomes the destination and acknowledges the notice.
TEST(BackupDestinationViews, NoticeChoosesAFolderThroughTheDialog)
{
    ViewsFixture f;
    BackupDestinationNotice notice(*f.destination);
    notice.show();
    QSignalSpy dismissed(&notice, &BackupDestinationNotice::dismissed);
    const QString chosen = f.folder.path() + QStringLiteral("/Copies");
    QDir().mkpath(chosen);
    notice.findChild<QPushButton*>(QStringLiteral("ovrane.backup.notice.choose-folder"))->click();
    auto* dialog = notice.findChild<QFileDialog*>();
    ASSERT_TRUE(dialog);
    // The click returns while the dialog is still open, which is what lets the test operate it
    // from here.
    ASSERT_TRUE(QTest::qWaitFor([&] { return dialog->isVisible(); }, 5000));
    dialog->setDirectory(f.folder.path());
    dialog->selectFile(chosen);
    auto* buttons = dialog->findChild<QDialogButtonBox*>();
    ASSERT_TRUE(buttons);
    QPushButton* accept = buttons->button(QDialogButtonBox::Open);
    ASSERT_TRUE(accept && accept->isEnabled());
    accept->click();
    EXPECT_EQ(f.destination->kind(), BackupDestinationStore::Kind::folder);
    ASSERT_TRUE(f.destination->directory());
    // The store does not use the chosen folder itself but an "Ovrane" folder inside it: choosing
    // Copies gives Copies/Ovrane.
    EXPECT_EQ(*f.destination->directory(), chosen + QStringLiteral("/Ovrane"));
    EXPECT_EQ(dismissed.count(), 1);
}

TEST(BackupDestinationViews, SheetOffersBothPlacesAndStaysOpen)
{
    ViewsFixture f;
    // The fixture has already chosen this computer. Clearing the defaults again lets the second
    // store start with no recorded choice, the situation in which the sheet asks its question.
    f.defaults.clear();
    BackupDestinationStore destination(f.defaults, f.folder.path() + QStringLiteral("/private"));
    BackupDestinationSheet sheet(destination);
    sheet.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&sheet, TestSupport::eventWaitMilliseconds));
    if (!qEnvironmentVariableIsEmpty("OVRANE_SAVE_GRABS"))
        sheet.grab().save(qEnvironmentVariable("OVRANE_SAVE_GRABS") + QStringLiteral("/sheet.png"));
    EXPECT_GE(sheet.width(), 460);
    // Escape closes an ordinary Qt dialog, but this sheet must stay until a place has been chosen.
    QTest::keyClick(&sheet, Qt::Key_Escape);
    EXPECT_TRUE(sheet.isVisible());
    auto* thisDevice = sheet.findChild<QCommandLinkButton*>(QStringLiteral("ovrane.backup.this-device"));
    ASSERT_TRUE(thisDevice);
    ASSERT_TRUE(sheet.findChild<QCommandLinkButton*>(QStringLiteral("ovrane.backup.choose-folder")));
    thisDevice->click();
    EXPECT_EQ(destination.kind(), BackupDestinationStore::Kind::appPrivate);
    // Choosing a place updates the store but does not close the sheet by itself.
    EXPECT_TRUE(sheet.isVisible());
}
