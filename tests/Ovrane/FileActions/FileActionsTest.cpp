/*
 * Checks how a chosen slicer is started with model files, how its desktop entry is read, and how
 * export, relocation and folder search pass through file panels. The fixture replaces panels,
 * process starts and catalogue operations with recorders, so a test queues panel answers, calls an
 * action and compares what was recorded. Answers are consumed in call order, so their order must
 * match the order of the actions. Errors from the actions are read back from the shared state's
 * last error. Two tests leave the recorders: one starts a real program, the other drives the real
 * save dialog.
 */
#include "AppStateFixture.h"
#include "Defaults/UserDefaults.h"
#include "Desktop/ApplicationLaunch.h"
#include "Desktop/DesktopEntry.h"
#include "FileAccess/DeviceFileAccess.h"
#include "FileActions/FilePanels.h"
#include "FileActions/ObjectFileActions.h"
#include "FileActions/SlicerAppManager.h"
#include "Insights/ObjectInsightsStore.h"
#include "Persistence/ModelContainer.h"
#include "Persistence/ModelContext.h"
#include "Services/SearchIndexing.h"
#include "Store/CatalogSchema.h"
#include "Store/Object3D.h"
#include "Bookmarks/Bookmark.h"
#include "TestSupport.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFile>
#include <QPromise>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace {

using Launch = ApplicationLaunch::Launch;

// Answers every panel with the next prepared path (none: cancelled) and keeps the requests.
class ScriptedPanels : public FilePanels {
public:
    // The request is stored before the completion runs, and the completion runs before this
    // returns. Tests can therefore check both the request and its consequences right after calling
    // an action, without waiting for the panel.
    void chooseExisting(const OpenRequest& request, Completion completion) override
    {
        openRequests.push_back(request);
        completion(next());
    }
    void chooseSaveLocation(const SaveRequest& request, Completion completion) override
    {
        saveRequests.push_back(request);
        completion(next());
    }
    // There are two ways to cancel: an empty queue, or a nullopt placed in the queue, which lets a
    // test cancel one panel and answer the following one. Open and save panels draw from the same
    // queue.
    std::optional<QString> next()
    {
        if (answers.isEmpty())
            return std::nullopt;
        return answers.takeFirst();
    }

    QList<std::optional<QString>> answers;
    std::vector<OpenRequest> openRequests;
    std::vector<SaveRequest> saveRequests;
};

// Gives a future that is already finished. The promise has to be finished before it goes out of
// scope, because destroying an unfinished QPromise cancels its future.
QFuture<void> done()
{
    QPromise<void> promise;
    promise.start();
    promise.finish();
    return promise.future();
}

struct FileActionsTest : ::testing::Test, AppStateFixture {
    ScriptedPanels panels;
    std::vector<Launch> started;

    // What the catalogue operations were asked.
    QStringList relocations, conversions, searches, announcements;

    SlicerAppManager::Environment environment()
    {
        // The starter returns true to report a successful start, so actions continue as if the
        // slicer were running. What would have been launched is left in `started`.
        return {defaults, files, panels, [this](const QString& program, const QStringList& arguments) {
                    started.push_back({program, arguments});
                    return true;
                }};
    }
    ObjectFileActions::Context context()
    {
        // Each operation is flattened to one string, so a test can compare whole lists: a
        // relocation reads "Support→/path", a conversion "Support|obj|/path". The asynchronous
        // ones return a finished future, leaving just the caller's own continuation to wait for.
        return {*state, environment(),
                [this](Object3D& object, const QString& path) { relocations.append(object.name() + "→" + path); },
                [this](Object3D& object, ModelFileFormat format, const QString& path) {
                    conversions.append(object.name() + "|" + format.rawValue() + "|" + path);
                    return done();
                },
                [this](const QString& folder) {
                    searches.append(folder);
                    return done();
                },
                [this](const QString& text) { announcements.append(text); }};
    }

    QString write(const QString& name, const QByteArray& bytes = "x")
    {
        const QString path = dir.filePath(name);
        TestSupport::writeFile(path, bytes);
        return path;
    }
    // An object in the store whose file is `name` in the test folder (none written when absent).
    Object3D* object(const QString& name, bool withFile = true)
    {
        const QString path = dir.filePath(name);
        if (withFile)
            write(name);
        // Without a file the bookmark stays empty, which gives tests a record that was never
        // bookmarked. With one, the file must be written first, since the bookmark is made from an
        // existing path.
        std::optional<QByteArray> bookmark;
        if (withFile)
            bookmark = *Bookmark::create(QUrl::fromLocalFile(path));
        const QFileInfo info(path);
        // completeBaseName drops just the last extension: "Support.stl" gives the name "Support",
        // while "Support.stl.stl" gives "Support.stl". The export test relies on this difference.
        auto* record = new Object3D(info.completeBaseName(), QUrl::fromLocalFile(path), info.suffix(), 1,
                                    QStringLiteral("Dossier"), bookmark, std::nullopt, std::nullopt);
        container->mainContext().insert(record);
        return record;
    }
    QString desktopEntry(const QString& exec, const QString& name = QStringLiteral("Trancheuse"))
    {
        // The file name is fixed, so a later call replaces the entry written before. Both values
        // go into one arg() call, which fills them in a single pass and leaves field codes such as
        // %F in the Exec line untouched.
        return write(QStringLiteral("slicer.desktop"),
                     QStringLiteral("[Desktop Entry]\nType=Application\nName=%1\nExec=%2\n").arg(name, exec).toUtf8());
    }
};

} // namespace

TEST(ApplicationLaunch, FieldCodesBecomeWholeArguments)
{
    const QStringList files{QStringLiteral("/m/a b.stl"), QStringLiteral("/m/c.3mf")};
    const QString a = QStringLiteral("/m/a b.stl"), c = QStringLiteral("/m/c.3mf");
    const QString aURL = QStringLiteral("file:///m/a%20b.stl"), cURL = QStringLiteral("file:///m/c.3mf");
    struct Case {
        QStringList command;
        std::vector<Launch> expected;
    };
    // %F and %U put all files in one launch, as paths or as URLs, while %f and %u give one launch
    // per file: two files with "--file=%u" make two launches. With no file code, the files are
    // appended. In the last case %i vanishes, %c becomes the name, %% a single percent sign and %k
    // the entry's path.
    const std::vector<Case> cases{
        {{"slicer", "--open", "%F"}, {{"slicer", {"--open", a, c}}}},
        {{"slicer", "%U"}, {{"slicer", {aURL, cURL}}}},
        {{"slicer", "%f"}, {{"slicer", {a}}, {"slicer", {c}}}},
        {{"slicer", "--file=%u"}, {{"slicer", {"--file=" + aURL}}, {"slicer", {"--file=" + cURL}}}},
        {{"slicer", "--single-instance"}, {{"slicer", {"--single-instance", a, c}}}},
        {{"slicer", "%i", "--title=%c", "100%%", "%k", "%F"}, {{"slicer", {"--title=Nom", "100%", "/e.desktop", a, c}}}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.command.join(' ').toStdString());
        EXPECT_EQ(ApplicationLaunch::launches(k.command, files, QStringLiteral("Nom"), QStringLiteral("/e.desktop")),
                  k.expected);
    }
    // An executable chosen directly gets the files; relative names are made absolute.
    const auto direct = ApplicationLaunch::launchesFor(QStringLiteral("/opt/slicer/bin/slicer"), {QStringLiteral("-rf.stl")});
    ASSERT_TRUE(direct);
    // Made absolute, "-rf.stl" begins with a slash, so the slicer cannot take it for an option.
    EXPECT_EQ(direct->front().arguments, QStringList{QDir::current().absoluteFilePath(QStringLiteral("-rf.stl"))});
}

TEST(DesktopEntry, ReadsTheMainGroupWithTheFormatsQuoting)
{
    // Once C++ has read its own escapes, the Exec value still holds backslashes before the inner
    // quotes and the dollar sign, which the parser has to remove. The action group at the end
    // repeats Exec and Name to show that they don't override the main group.
    const QByteArray bytes = "# comment\n[Desktop Entry]\nType=Application\nName=Slicer\nName[fr]=Trancheuse\n"
                             "Exec=\"/opt/My Slicer/run\" --arg=\"a \\\"b\\\" \\$c\" %F\nTryExec=run\n"
                             "[Desktop Action new]\nExec=other\nName=Autre\n";
    const auto entry = DesktopEntry::parse(bytes, QStringLiteral("fr_FR"));
    ASSERT_TRUE(entry);
    // No Name[fr_FR] exists, so the lookup falls back from the full locale to the language alone.
    EXPECT_EQ(entry->name, QStringLiteral("Trancheuse"));
    // Quotes group text without becoming part of it, even when they open in the middle of an
    // argument, as after --arg=. %F is kept as it is, because expanding it belongs to
    // ApplicationLaunch.
    EXPECT_EQ(entry->command, (QStringList{"/opt/My Slicer/run", "--arg=a \"b\" $c", "%F"}));
    EXPECT_EQ(DesktopEntry::parse(bytes, QStringLiteral("de_DE"))->name, QStringLiteral("Slicer"));

    // These inputs yield no entry at all: a Link type, a group without Exec, a quote left open,
    // and an Exec key before any group header.
    EXPECT_FALSE(DesktopEntry::parse("[Desktop Entry]\nType=Link\nExec=x\n", {}));
    EXPECT_FALSE(DesktopEntry::parse("[Desktop Entry]\nName=No command\n", {}));
    EXPECT_FALSE(DesktopEntry::parse("[Desktop Entry]\nExec=\"unterminated %F\n", {}));
    EXPECT_FALSE(DesktopEntry::parse("Exec=outside any group\n", {}));
}

// Runs a helper program as the slicer and compares the arguments it received with the file paths.
// The names hold spaces, quotes and shell syntax, so splitting or shell evaluation on the way
// would change the list.
TEST_F(FileActionsTest, HostileFileNamesReachTheSlicerAsTheirOwnArgumentsAndRunNothing)
{
    const QString recorder = QStringLiteral(OVRANE_TEST_PROGRAM_DIR "/ArgumentRecorder");
    const QString record = dir.filePath(QStringLiteral("arguments"));
    // The started program inherits this variable and learns from it where to write its record, so
    // it must be set before the launch.
    qputenv("OVRANE_ARGUMENT_RECORD", QFile::encodeName(record));
    const QStringList names{QStringLiteral("a b.stl"), QStringLiteral("q\"u'ote.stl"), QStringLiteral("x; touch pwned.stl"),
                            QStringLiteral("$(touch pwned).stl"), QStringLiteral("-rf.stl"), QStringLiteral("`touch pwned`.stl")};
    QList<Object3D*> objects;
    QStringList expected;
    for (const QString& name : names) {
        objects.append(object(name));
        expected.append(dir.filePath(name));
    }
    // The first form places the files through a field code after an option; the second has no
    // field code and relies on the files being appended.
    for (const QString& exec : {recorder + QStringLiteral(" --files %F"), recorder}) {
        SCOPED_TRACE(exec.toStdString());
        // A record left from the first round would satisfy the wait below before the second
        // program had written anything.
        QFile::remove(record);
        desktopEntry(exec);
        panels.answers = {dir.filePath(QStringLiteral("slicer.desktop"))};
        auto env = environment();
        env.starter = ApplicationLaunch::startDetached; // the real start
        // Forgets the slicer chosen in the previous round, so sendToSlicer opens the chooser again
        // and takes the path queued above.
        defaults.clear();
        ObjectFileActions::Context ctx = context();
        // Repeats the recording context with one change, the environment holding the real starter.
        // The values are positional and must follow the order of Context's members.
        ObjectFileActions::Context real{ctx.viewModel, env, ctx.relocate, ctx.convertObject, ctx.relocateMissingFiles,
                                        ctx.announce};
        ObjectFileActions::sendToSlicer(real, objects);
        // A detached start doesn't wait for the program to run, so the test polls for its record.
        ASSERT_TRUE(QTest::qWaitFor([&] { return QFile::exists(record); }, 10000));
        // Each argument is ended by a NUL, so "a\0b\0" splits into "a", "b" and an empty last
        // item. NUL works as the separator because an argument cannot contain it.
        QList<QByteArray> received = TestSupport::readFile(record).split('\0');
        received.removeLast(); // after the last NUL
        QStringList arguments;
        for (const QByteArray& argument : received)
            arguments.append(QFile::decodeName(argument));
        QStringList want = expected;
        if (exec.contains(QLatin1String("%F")))
            want.prepend(QStringLiteral("--files"));
        EXPECT_EQ(arguments, want);
        EXPECT_FALSE(state->status().lastError());
    }
    // A shell evaluating $(touch pwned) or the backquoted name would create a file called pwned in
    // its working directory, so both likely folders are checked.
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("pwned"))));
    EXPECT_FALSE(QFile::exists(QDir::current().filePath(QStringLiteral("pwned"))));
    qunsetenv("OVRANE_ARGUMENT_RECORD");
}

TEST_F(FileActionsTest, SlicerChoiceAndItsErrors)
{
    Object3D* model = object(QStringLiteral("pièce.stl"));
    // Nothing to send: quiet even without a slicer. One object without a slicer: not configured.
    EXPECT_FALSE(SlicerAppManager::openInSlicer(environment(), {}));
    // openInSlicer returns an optional error: empty means success or nothing to do, so a value is
    // expected here before its kind is read.
    EXPECT_EQ(SlicerAppManager::openInSlicer(environment(), {model})->kind(), AppError::Kind::slicerNotConfigured);
    EXPECT_EQ(ObjectFileActions::slicerMenuTitle(defaults), QStringLiteral("Envoyer vers le trancheur…"));

    // The chooser starts among the applications; cancelling it keeps the old choice and sends nothing.
    ObjectFileActions::sendToSlicer(context(), {model});
    // The answer queue is still empty, so this panel counts as cancelled.
    ASSERT_EQ(panels.openRequests.size(), 1u);
    EXPECT_EQ(panels.openRequests[0].directory, QStringLiteral("/usr/share/applications"));
    EXPECT_EQ(panels.openRequests[0].prompt, QStringLiteral("Choisir"));
    EXPECT_TRUE(started.empty());
    EXPECT_FALSE(state->status().lastError());
    EXPECT_FALSE(SlicerAppManager::hasSlicerApp(defaults));

    // Choosing sends at once; the name comes from the entry.
    panels.answers = {desktopEntry(QStringLiteral("slicer %F"), QStringLiteral("Ma trancheuse"))};
    // The scripted panel answers during this call, so choosing the slicer and launching it are
    // both finished when it returns.
    ObjectFileActions::sendToSlicer(context(), {model});
    ASSERT_EQ(started.size(), 1u);
    EXPECT_EQ(started[0], (Launch{"slicer", {dir.filePath(QStringLiteral("pièce.stl"))}}));
    EXPECT_EQ(ObjectFileActions::slicerMenuTitle(defaults), QStringLiteral("Envoyer vers Ma trancheuse…"));
    panels.answers = {std::nullopt};
    // Starts as true so that a completion that is never called fails the check too, not just one
    // reporting success.
    bool chosen = true;
    SlicerAppManager::chooseSlicerApp(environment(), [&](bool ok) { chosen = ok; });
    EXPECT_FALSE(chosen);
    EXPECT_EQ(ObjectFileActions::slicerMenuTitle(defaults), QStringLiteral("Envoyer vers Ma trancheuse…"));

    // Objects whose file is gone or was never bookmarked are left out; none left: an error.
    Object3D* gone = object(QStringLiteral("parti.stl"));
    // The bookmark was made while the file existed, so this record has one that no longer leads to
    // a file, unlike the next record, which has none.
    ASSERT_TRUE(QFile::remove(dir.filePath(QStringLiteral("parti.stl"))));
    Object3D* never = object(QStringLiteral("jamais.stl"), false);
    started.clear();
    // Leaving out two of the three objects is not reported as an error, because one file could
    // still be sent.
    EXPECT_FALSE(SlicerAppManager::openInSlicer(environment(), {gone, model, never}));
    ASSERT_EQ(started.size(), 1u);
    EXPECT_EQ(started[0].arguments, QStringList{dir.filePath(QStringLiteral("pièce.stl"))});
    EXPECT_EQ(SlicerAppManager::openInSlicer(environment(), {gone, never})->kind(), AppError::Kind::slicerNoAccessibleFile);
    // Through ObjectFileActions the same failure is not returned but placed in the state's last
    // error, where the user-facing text can be read.
    ObjectFileActions::sendToSlicer(context(), {gone});
    ASSERT_TRUE(state->status().lastError());
    EXPECT_EQ(state->status().lastError()->description(), QStringLiteral("Aucun des fichiers sélectionnés n'a pu être ouvert."));

    // A slicer that is gone, or empty data under the key: unresolved, and no chooser again.
    ASSERT_TRUE(QFile::remove(dir.filePath(QStringLiteral("slicer.desktop"))));
    EXPECT_EQ(SlicerAppManager::openInSlicer(environment(), {model})->kind(), AppError::Kind::slicerUnresolved);
    // The key being present is what counts as having a slicer, even when its data is empty. The
    // send below therefore ends in an unresolved error rather than in a new chooser.
    defaults.setValue(QString::fromLatin1(SlicerAppManager::bookmarkKey), QByteArray());
    EXPECT_TRUE(SlicerAppManager::hasSlicerApp(defaults));
    const auto openRequests = panels.openRequests.size();
    ObjectFileActions::sendToSlicer(context(), {model});
    EXPECT_EQ(panels.openRequests.size(), openRequests);
    EXPECT_EQ(state->status().lastError()->as<AppError>()->kind(), AppError::Kind::slicerUnresolved);
}

TEST_F(FileActionsTest, ExportRelocationAndSearchThroughTheirPanels)
{
    Object3D* support = object(QStringLiteral("Support.stl"));
    Object3D* named = object(QStringLiteral("Support.stl.stl")); // its name already ends in an extension
    Object3D* unknown = object(QStringLiteral("notes.txt"));

    // Export: the proposed name, the format's filter and extension, the conversion, then the
    // announcement of the file written (a name typed without the extension gets it).
    panels.answers = {dir.filePath(QStringLiteral("out/Support")), std::nullopt};
    // The first export takes the queued path; the second takes the nullopt and is cancelled, yet
    // its request still shows the proposed name.
    ObjectFileActions::exportWithSavePanel(context(), *support, ModelFileFormat::obj);
    ObjectFileActions::exportWithSavePanel(context(), *named, ModelFileFormat::obj);
    ASSERT_EQ(panels.saveRequests.size(), 2u);
    EXPECT_EQ(panels.saveRequests[0].proposedName, QStringLiteral("Support.obj"));
    EXPECT_EQ(panels.saveRequests[0].nameFilters, QStringList{QStringLiteral("OBJ (*.obj)")});
    EXPECT_EQ(panels.saveRequests[0].defaultSuffix, QStringLiteral("obj"));
    // The format's extension is added to the object's name, not swapped for an extension the name
    // already has: "Support.stl" becomes "Support.stl.obj".
    EXPECT_EQ(panels.saveRequests[1].proposedName, QStringLiteral("Support.stl.obj"));
    // The conversion receives the path just as the panel gave it, without an extension, and the
    // cancelled export adds no entry.
    EXPECT_EQ(conversions, QStringList{"Support|obj|" + dir.filePath(QStringLiteral("out/Support"))});
    // The announcement follows the conversion's future, so it may need the event loop even though
    // that future is already finished.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !announcements.isEmpty(); }, 2000));
    EXPECT_EQ(announcements, QStringList{QStringLiteral("Conversion terminée : Support.obj")});

    // An error left by the conversion (or before it) silences the announcement.
    state->status().setLastError(AppError::accessDenied());
    panels.answers = {dir.filePath(QStringLiteral("b.obj"))};
    ObjectFileActions::exportWithSavePanel(context(), *support, ModelFileFormat::obj);
    // Gives an unwanted announcement time to arrive; checking at once could pass merely because it
    // was still queued.
    QTest::qWait(20);
    EXPECT_EQ(announcements.size(), 1);

    // Relocation: limited to the format, any file for `other`; cancelled changes nothing.
    panels.answers = {dir.filePath(QStringLiteral("new/Support.stl")), std::nullopt, dir.filePath(QStringLiteral("n.txt"))};
    // The three calls use up the three answers in order: a new path, a cancellation, then a file
    // for the object of unknown format.
    ObjectFileActions::relocateMissingFile(context(), *support);
    ObjectFileActions::relocateMissingFile(context(), *support);
    ObjectFileActions::relocateMissingFile(context(), *unknown);
    ASSERT_EQ(panels.openRequests.size(), 3u);
    EXPECT_EQ(panels.openRequests[0].nameFilters, QStringList{QStringLiteral("STL (*.stl)")});
    EXPECT_EQ(panels.openRequests[0].message, QStringLiteral("Sélectionnez le nouvel emplacement de « Support »"));
    EXPECT_EQ(panels.openRequests[0].prompt, QStringLiteral("Réparer"));
    EXPECT_TRUE(panels.openRequests[2].nameFilters.isEmpty());
    // Three panels but two relocations: the cancelled one leaves no trace.
    EXPECT_EQ(relocations, (QStringList{"Support→" + dir.filePath(QStringLiteral("new/Support.stl")),
                                        "notes→" + dir.filePath(QStringLiteral("n.txt"))}));

    // The missing-files search: a folder chooser, then the search.
    panels.answers = {std::nullopt, dir.path()};
    ObjectFileActions::chooseMissingFilesSearchFolder(context());
    ObjectFileActions::chooseMissingFilesSearchFolder(context());
    EXPECT_TRUE(panels.openRequests.back().chooseDirectories);
    EXPECT_EQ(panels.openRequests.back().prompt, QStringLiteral("Rechercher"));
    EXPECT_EQ(searches, QStringList{dir.path()});
}

// The real save panel adds the format's extension to a name typed without one, so the file it
// asks about before replacing is the one written.
TEST(FileDialogPanels, ANameTypedWithoutExtensionGetsTheFormats)
{
    QTemporaryDir dir;
    FilePanels::SaveRequest request;
    request.proposedName = QStringLiteral("Support.obj");
    request.nameFilters = ObjectFileActions::nameFilters(ModelFileFormat::obj);
    request.defaultSuffix = QStringLiteral("obj");
    // The outer optional tells whether the completion has run, the inner one whether a path was
    // chosen, so a cancelled panel differs from one still open.
    std::optional<std::optional<QString>> answer;
    FileDialogPanels::shared().chooseSaveLocation(request, [&answer](const std::optional<QString>& path) { answer = path; });
    QFileDialog* panel = nullptr;
    // The panel interface gives no access to its dialog, so it is looked up among the visible
    // top-level widgets.
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* dialog = qobject_cast<QFileDialog*>(widget); dialog && dialog->isVisible())
            panel = dialog;
    ASSERT_NE(panel, nullptr);
    panel->selectFile(dir.filePath(QStringLiteral("cube20")));
    // QFileDialog declares accept as protected, so it is called by name through the meta-object.
    QMetaObject::invokeMethod(panel, "accept"); // as the Save button does
    ASSERT_TRUE(QTest::qWaitFor([&] { return answer.has_value(); }, 5000));
    // "cube20" has no extension and gets the default suffix, giving "cube20.obj".
    EXPECT_EQ(*answer, dir.filePath(QStringLiteral("cube20.obj")));
}
