// The catalogue window's intake: which outside URLs pass, drops, the pending list of files
// opened from outside, the three panels and their runs, and one import run at a time.

#include "IntakeFixture.h"

#include "ImportExport/ImportManager.h"
#include "Intake/FileIntake.h"
#include "Intake/OpenPanels.h"
#include "Shared/ProtectionFailure.h"
#include "Sheets/ContentSheets.h"
#include "Sheets/LibraryAssignmentSheet.h"

#include <QDropEvent>
#include <QFileDialog>
#include <QLabel>
#include <QMimeData>

namespace {

// The base part is built first, so state() and operations are ready when sheets and intake are
// constructed with them. The pending list belongs to the test, which fills it and watches when it
// gets emptied.
struct FileIntakeTest : WindowFixture {
    ContentSheets sheets{&window, state(), operations, {}};
    FileIntake intake{&window, backups.copier(), nullptr, defaults};
    QList<QUrl> pending;

    void SetUp() override
    {
        WindowFixture::SetUp();
        // Hands over the fixture's own runs, so that the tests can ask the same object whether a
        // run is going on.
        intake.setCatalogueState(&state(), &operations, &sheets, &runs);
        // The first function takes the whole list and leaves it empty; the second just looks. That
        // lets the intake find out that files are waiting without consuming them while it can't
        // import them.
        intake.setPendingSource([this] { return std::exchange(pending, {}); }, [this] { return !pending.isEmpty(); });
    }
    // The content is the same whatever the name, so the tests turn on the extension.
    QString file(const QString& name)
    {
        const QString path = catalog.dir.filePath(name);
        TestSupport::writeFile(path, "solid x\nendsolid x\n");
        return path;
    }
    QString folder(const QString& name)
    {
        QDir().mkpath(catalog.dir.filePath(name));
        return catalog.dir.filePath(name);
    }
    static QUrl url(const QString& path) { return QUrl::fromLocalFile(path); }
    // Sends a drop of these URLs to the widget; answers whether it was accepted.
    static bool drop(QWidget& target, const QList<QUrl>& urls)
    {
        // The events point at this data without owning it. It must live through both of them,
        // which it does because sendEvent() delivers before it returns.
        QMimeData data;
        data.setUrls(urls);
        QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&target, &enter);
        // Qt sends no drop to a widget that refused the drag on entry, so the helper stops here in
        // the same way.
        if (!enter.isAccepted())
            return false;
        QDropEvent event(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&target, &event);
        return event.isAccepted();
    }
};

TEST_F(FileIntakeTest, OutsideURLsPassWhenFoldersOrModelExtensionsOfAnyCase)
{
    const QString models = folder(QStringLiteral("Modèles"));
    const QString upper = file(QStringLiteral("BATEAU.STL"));
    const QString pdf = file(QStringLiteral("notice.pdf"));
    const QString bare = file(QStringLiteral("README"));
    // Never created on disk. A path that doesn't exist is judged by its extension alone: the .obj
    // passes and the .txt is ignored.
    const QString missingModel = catalog.dir.filePath(QStringLiteral("parti.obj"));
    const QString missingOther = catalog.dir.filePath(QStringLiteral("parti.txt"));

    // Of the seven URLs, three are accepted and three ignored, in the order given. The web address
    // lands in neither list, since it names no local file.
    const auto accepted = FileIntake::acceptExternalURLs(
        {url(pdf), url(models), url(bare), url(upper), url(missingModel), url(missingOther),
         QUrl(QStringLiteral("https://example.org/a.stl"))});
    EXPECT_EQ(accepted.paths, (QStringList{models, upper, missingModel}));
    EXPECT_EQ(accepted.ignored, (QStringList{pdf, bare, missingOther})); // named to the user by the import
    EXPECT_TRUE(accepted.hasDirectory);
    EXPECT_FALSE(FileIntake::acceptExternalURLs({url(upper)}).hasDirectory);
}

TEST_F(FileIntakeTest, DropOfAFolderAndAPdfImportsTheFolderAfterAProtectiveCopy)
{
    intake.installDropTarget(&window);
    const QString models = folder(QStringLiteral("Modèles"));
    const QString pdf = file(QStringLiteral("notice.pdf"));

    // One acceptable item is enough for the whole drop to be taken.
    EXPECT_TRUE(drop(window, {url(models), url(pdf)}));
    // The copier answers at once here, so both the copy and the import it allows are recorded by
    // the time drop() returns.
    ASSERT_EQ(backups.requests.size(), 1);
    EXPECT_EQ(backups.requests[0].reason, BackupReason::beforeImport);
    // Unlike the 0 used for an exported library, this limit lets a recent copy do.
    EXPECT_EQ(backups.requests[0].maxAge, 600);
    ASSERT_EQ(operations.imports.size(), 1u);
    EXPECT_EQ(operations.imports[0].kind, QStringLiteral("items"));
    EXPECT_EQ(operations.imports[0].paths, (QStringList{models, pdf})); // the PDF to be named as not imported
}

TEST_F(FileIntakeTest, DropsOfOtherDocumentsAreRefusedAndFilesAloneTakeNoCopy)
{
    intake.installDropTarget(&window);
    // Neither drop holds a folder or a model, so it's refused on entry and no import starts.
    EXPECT_FALSE(drop(window, {url(file(QStringLiteral("notice.pdf")))}));
    EXPECT_FALSE(drop(window, {url(file(QStringLiteral("notes.txt")))}));
    EXPECT_TRUE(operations.imports.empty());

    // A disabled format is still accepted: the import itself skips it.
    ImportManager::setEnabledExtensions({QStringLiteral("obj")}, defaults);
    const QString stl = file(QStringLiteral("Pièce.STL"));
    EXPECT_TRUE(drop(window, {url(stl)}));
    EXPECT_TRUE(backups.requests.isEmpty());
    ASSERT_EQ(operations.imports.size(), 1u);
    EXPECT_EQ(operations.imports[0].paths, QStringList{stl});
    // Needed before the next import: one asked for while this run goes on would be refused.
    operations.finish(0);

    // A file of another format opened from outside is not refused in silence: the import
    // runs to say it was not imported.
    const QString off = file(QStringLiteral("forme.off"));
    // Answers false although a run starts, so a caller can't read false as a sign that nothing was
    // begun.
    EXPECT_FALSE(intake.importExternalURLs({url(off)}));
    ASSERT_EQ(operations.imports.size(), 2u);
    EXPECT_EQ(operations.imports[1].paths, QStringList{off});
}

TEST_F(FileIntakeTest, PendingFilesWaitForAWindowWithItsState)
{
    const QString stl = file(QStringLiteral("a.stl"));
    pending = {url(stl)};

    // A window still setting up its state leaves the list alone.
    FileIntake early(&window, {}, nullptr, defaults);
    // Shares the list with the other intake: had this one drained it, the size checked below would
    // be 0.
    early.setPendingSource([this] { return std::exchange(pending, {}); }, [this] { return !pending.isEmpty(); });
    early.drainPendingExternalURLs();
    // A direct request is turned down for the same reason, as setCatalogueState() was never called
    // on this intake.
    EXPECT_FALSE(early.importExternalURLs({url(stl)}));
    EXPECT_EQ(pending.size(), 1);

    intake.drainPendingExternalURLs();
    EXPECT_TRUE(pending.isEmpty());
    ASSERT_EQ(operations.imports.size(), 1u);
    EXPECT_EQ(operations.imports[0].paths, QStringList{stl});

    // Drained while a run goes on: they wait for its end instead of being refused.
    pending = {url(file(QStringLiteral("b.stl")))};
    intake.drainPendingExternalURLs();
    EXPECT_EQ(pending.size(), 1);
    // Ending the run is what fetches the waiting files: their import starts inside this call, with
    // no second drain from the test.
    operations.finish(0);
    EXPECT_TRUE(pending.isEmpty());
    EXPECT_EQ(operations.imports.size(), 2u);
}

TEST_F(FileIntakeTest, TwoImportsStartedTogetherRunOneAtATime)
{
    // With the answers held, the folder import has claimed the run but hasn't reached the
    // operations, which is the gap a second request could slip through.
    backups.holdAnswers = true;
    intake.importChosenFolder(folder(QStringLiteral("Un")));
    // The second is refused while the first waits for its copy, and says why.
    EXPECT_FALSE(intake.importExternalURLs({url(file(QStringLiteral("a.stl")))}));
    intake.importChosenFiles({file(QStringLiteral("b.stl"))});
    // The refusals are reported through the window's status, as an error of its own type, and not
    // as a failed copy.
    ASSERT_TRUE(state().status().lastError());
    EXPECT_TRUE(state().status().lastError()->as<ImportRunError>());
    EXPECT_TRUE(operations.imports.empty());

    // Lets the first import go on. The two refused ones were dropped, not queued, so a single
    // import is recorded.
    backups.held.front()(true);
    ASSERT_EQ(operations.imports.size(), 1u);
    EXPECT_EQ(operations.imports[0].kind, QStringLiteral("folder"));
    EXPECT_TRUE(runs.isRunning());
    // Refused in this phase too, now because the import itself is under way.
    intake.importChosenLibraryPackage(folder(QStringLiteral("Export")));
    EXPECT_EQ(operations.imports.size(), 1u);

    operations.finish(0);
    EXPECT_FALSE(runs.isRunning());
    // Accepted again, which shows that the end of the run gave up its claim.
    intake.importChosenFiles({file(QStringLiteral("c.stl"))});
    EXPECT_EQ(operations.imports.size(), 2u);
}

TEST_F(FileIntakeTest, FolderImportOffersTheAssignmentOnlyWhenItBroughtObjects)
{
    const QString models = folder(QStringLiteral("Modèles"));
    intake.importChosenFolder(models);
    ASSERT_EQ(operations.imports.size(), 1u);
    // An import started from the window has no target library, which is why the assignment is
    // offered afterwards.
    EXPECT_EQ(operations.imports[0].into, nullptr);
    // Ends with no objects, so there is nothing to assign and no sheet opens.
    operations.finish(0, {});
    EXPECT_EQ(sheets.activeSheet(), nullptr);

    Object3D* a = catalog.add(QStringLiteral("A"));
    Object3D* b = catalog.add(QStringLiteral("B"));
    // Saved before they are passed on as imported objects, as the sheet works on the catalogue's
    // state.
    catalog.saveAndReload();
    intake.importChosenFolder(models);
    // Index 1, because finished imports stay in the list: the empty run above keeps index 0.
    operations.finish(1, {a, b});
    auto* sheet = qobject_cast<LibraryAssignmentSheet*>(sheets.activeSheet());
    ASSERT_NE(sheet, nullptr);
    bool found = false;
    // The sheet is recognised by its count, 2 for A and B, so the finished objects must have
    // reached it.
    for (auto* label : sheet->findChildren<QLabel*>())
        found |= label->text().startsWith(QStringLiteral("2 objets importés"));
    EXPECT_TRUE(found);
}

TEST_F(FileIntakeTest, PanelsAndTheirRuns)
{
    // Files: no copy, no library, no assignment.
    intake.importChosenFiles({file(QStringLiteral("a.stl")), file(QStringLiteral("b.obj"))});
    EXPECT_TRUE(backups.requests.isEmpty());
    ASSERT_EQ(operations.imports.size(), 1u);
    EXPECT_EQ(operations.imports[0].kind, QStringLiteral("files"));
    // One object did come in, yet no sheet opens: the offer belongs to folder imports.
    operations.finish(0, {catalog.add(QStringLiteral("A"))});
    EXPECT_EQ(sheets.activeSheet(), nullptr);

    // An exported library always takes a fresh copy.
    intake.importChosenLibraryPackage(folder(QStringLiteral("Export")));
    ASSERT_EQ(backups.requests.size(), 1);
    EXPECT_EQ(backups.requests[0].maxAge, 0);
    EXPECT_EQ(operations.imports.back().kind, QStringLiteral("package"));
    operations.finish(1);

    // A refused copy imports nothing and shows the protection failure.
    backups.succeeds = false;
    intake.importChosenFolder(folder(QStringLiteral("Modèles")));
    // Still the two imports from above, because the refusal stopped the folder before it reached
    // the operations.
    EXPECT_EQ(operations.imports.size(), 2u);
    ASSERT_TRUE(state().status().lastError());
    ASSERT_TRUE(state().status().lastError()->as<ProtectionFailure>());
    // The sentence is followed on a new line by the copier's own error text, which the fixture
    // sets to "Disque plein".
    EXPECT_EQ(state().status().lastError()->description(),
              QStringLiteral("La copie de protection n'a pas pu être prise : rien n'a été modifié.\nDisque plein"));
    // A refused copy must give the run back too; otherwise no later import could start.
    EXPECT_FALSE(runs.isRunning());
}

TEST_F(FileIntakeTest, PanelsOfferTheirTextsAndTheEnabledFormatsInBothCases)
{
    QFileDialog* files = intake.presentFileImporter();
    EXPECT_EQ(files->fileMode(), QFileDialog::ExistingFiles);
    EXPECT_EQ(files->labelText(QFileDialog::Accept), QStringLiteral("Importer"));
    // Not modal, so presenting it returns at once and the test can go on with the open panel.
    EXPECT_FALSE(files->isModal());
    // Joined into one text, so the check doesn't depend on how the formats are spread over the
    // filters.
    const QString all = files->nameFilters().join(QString());
    for (const char* extension : {"usdz", "stl", "obj", "ply", "fbx", "dae", "abc", "gltf", "glb", "3mf"}) {
        EXPECT_TRUE(all.contains(QStringLiteral("*.") + QLatin1String(extension))) << extension;
        // The upper-case pattern lets a name such as BATEAU.STL be chosen where filters are
        // matched by case.
        EXPECT_TRUE(all.contains(QStringLiteral("*.") + QString::fromLatin1(extension).toUpper())) << extension;
    }
    files->close();

    ImportManager::setEnabledExtensions({QStringLiteral("stl"), QStringLiteral("3mf")}, defaults);
    // Each enabled extension gives its lower-case and then its upper-case pattern, in the order in
    // which they were enabled.
    EXPECT_EQ(OpenPanels::fileNameFilters(ImportManager::enabledExtensions(defaults)),
              QStringList{QStringLiteral("Modèles 3D (*.stl *.STL *.3mf *.3MF)")});

    QFileDialog* folderPanel = intake.presentFolderImporter();
    EXPECT_EQ(folderPanel->fileMode(), QFileDialog::Directory);
    // A short title; the sentence says under the fields what is done with the folder.
    EXPECT_EQ(folderPanel->windowTitle(), QStringLiteral("Importer un dossier"));
    auto* message = folderPanel->findChild<QLabel*>(QStringLiteral("openPanel.message"));
    ASSERT_TRUE(message);
    EXPECT_EQ(message->text(), QStringLiteral("Scanne récursivement un dossier et ajoute les objets 3D reconnus au catalogue."));
    // Confirming the panel runs the folder import.
    const QString models = folder(QStringLiteral("Modèles"));
    // Emitting the signal stands for the user's choice, without driving the dialog.
    emit folderPanel->fileSelected(models);
    ASSERT_EQ(operations.imports.size(), 1u);
    EXPECT_EQ(operations.imports[0].paths, QStringList{models});
    folderPanel->close();

    QFileDialog* package = intake.presentLibraryPackageImporter();
    EXPECT_EQ(package->windowTitle(), QStringLiteral("Choisissez un dossier d'export Ovrane"));
    package->close();
}

} // namespace
