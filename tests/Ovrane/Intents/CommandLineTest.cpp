// Every intent from ovrane-cli against a real running Ovrane (UI-testing mode: a catalogue in
// memory), with its JSON, its messages and its exit code; and the socket facing bad peers.
#include "App/SingleInstance.h"
#include "Intents/InstanceAddress.h"
#include "Intents/IntentReply.h"
#include "Intents/IntentRequest.h"

#include "TestSupport.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalServer>
#include <QLocalSocket>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// A closed solid of four facets in ASCII STL. The tests write these same bytes under several
// names, so their objects differ by name and path alone, and the import must count each file as an
// object of its own.
const char tetrahedron[] = "solid t\n"
                           "facet normal 0 0 -1\nouter loop\nvertex 0 0 0\nvertex 1 0 0\nvertex 0 1 0\nendloop\nendfacet\n"
                           "facet normal 0 -1 0\nouter loop\nvertex 0 0 0\nvertex 0 0 1\nvertex 1 0 0\nendloop\nendfacet\n"
                           "facet normal -1 0 0\nouter loop\nvertex 0 0 0\nvertex 0 1 0\nvertex 0 0 1\nendloop\nendfacet\n"
                           "facet normal 1 1 1\nouter loop\nvertex 1 0 0\nvertex 0 0 1\nvertex 0 1 0\nendloop\nendfacet\n"
                           "endsolid t\n";

// What one run of the command line left behind. The -1 stands for a run that timed out or crashed,
// so it cannot match an exit code that a test expects.
struct CliRun {
    int exitCode = -1;
    QByteArray out;
    QString err;

    // Reads standard output as one JSON value. QJsonDocument takes only an array or an object at
    // the top level, while some commands print a bare value: `3` becomes `[3]` and its first
    // element is returned. Empty or malformed output gives a null value, which the callers'
    // comparisons then reject.
    QJsonValue json() const
    {
        const QJsonDocument document = QJsonDocument::fromJson("[" + out + "]");
        return document.array().isEmpty() ? QJsonValue() : document.array().first();
    }
};

QString cli()
{
    return QStringLiteral(OVRANE_CLI_EXECUTABLE);
}

// Runs the command line to its end and gathers its code and both outputs. `-ui-testing` goes
// before the caller's arguments, so that the command and the instance it reaches are those of the
// testing mode that instancePid() and exchange() look for.
CliRun run(const QStringList& arguments, const QString& workingDirectory = QString(), const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment())
{
    QProcess process;
    process.setProcessEnvironment(environment);
    if (!workingDirectory.isEmpty())
        process.setWorkingDirectory(workingDirectory);
    process.start(cli(), QStringList{QStringLiteral("-ui-testing")} + arguments);
    // Standard input is a pipe that ends here, not a terminal. A command that lacks an argument
    // therefore cannot wait for someone to type it.
    process.closeWriteChannel();
    CliRun result;
    // The failure recorded here is not fatal, since ASSERT macros cannot be used in a function
    // that returns a value. The caller goes on with the -1 of a fresh CliRun. The second wait
    // collects the killed process before QProcess is destroyed.
    if (!process.waitForFinished(60000)) {
        process.kill();
        process.waitForFinished();
        ADD_FAILURE() << "ovrane-cli did not end: " << arguments.join(' ').toStdString();
        return result;
    }
    // exitCode() means something only after a normal exit, so a crash is turned into -1.
    result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    result.out = process.readAllStandardOutput();
    result.err = QString::fromUtf8(process.readAllStandardError());
    return result;
}

// The pid of the running instance, from its lock file.
qint64 instancePid()
{
    // A lock file that is absent, or whose first line is not a number, gives 0. The tests read 0
    // as "no instance runs".
    QFile lock(SingleInstance::defaultLockPath(true));
    if (!lock.open(QIODevice::ReadOnly))
        return 0;
    return lock.readLine().trimmed().toLongLong();
}

// Ends the instance the command line started, at the end of a test.
struct InstanceReaper {
    // The pid is read here and not at construction, because the instance is usually started later
    // in the test. As a destructor it also runs when an ASSERT leaves the test early. The test for
    // a positive pid matters: kill() with 0 would signal the test's own process group.
    ~InstanceReaper()
    {
        if (const qint64 pid = instancePid(); pid > 0) {
            ::kill(pid_t(pid), SIGTERM);
            QElapsedTimer timer;
            timer.start();
            // Signal 0 sends nothing and only asks whether the process exists. Waiting for its
            // end, for up to ten seconds, keeps the next test from meeting an instance that is
            // still closing; several tests require that none runs.
            while (::kill(pid_t(pid), 0) == 0 && timer.elapsed() < 10000)
                QTest::qWait(50);
        }
    }
};

// Sends raw bytes to the instance's socket, adding no newline, so that a test can send broken or
// unfinished lines. It returns what came up to the first read that holds a newline. An empty
// answer means that nothing came before the connection closed or the time ran out; "unconnected"
// keeps a failed connection apart from that.
QByteArray exchange(const QByteArray& bytes, int timeoutMs = 10000)
{
    QLocalSocket socket;
    socket.connectToServer(InstanceAddress::socketPath(true));
    if (!socket.waitForConnected(5000))
        return "unconnected";
    socket.write(bytes);
    socket.flush();
    QByteArray answer;
    QElapsedTimer timer;
    timer.start();
    while (!answer.contains('\n') && timer.elapsed() < timeoutMs) {
        // waitForReadyRead() returns false both when its 100 ms pass and when the peer closes. The
        // state tells them apart: still connected means try again, anything else ends the loop
        // early.
        if (socket.waitForReadyRead(100))
            answer += socket.readAll();
        else if (socket.state() != QLocalSocket::ConnectedState)
            break;
    }
    return answer;
}

// The last line a command wrote for people (progress notes come before it).
QString lastLine(const QString& text)
{
    // Without the trim, the newline that ends the output would make the last element an empty
    // string.
    const QStringList lines = text.trimmed().split(QLatin1Char('\n'));
    return lines.isEmpty() ? QString() : lines.last();
}

// Gives an empty string when the value is not an object or has no id, so the null value of a
// failed run can be passed in directly.
QString idOf(const QJsonValue& entity)
{
    return entity.toObject().value(QLatin1String("id")).toString();
}

} // namespace

// One long scenario on a single instance, whose steps depend on the earlier ones: the import makes
// the three objects, the search gives nutID, `show` gives screwID. The codes it expects are 0 for
// success, 1 for a failed action, 2 for a missing argument and 3 for an object that is unknown or
// ambiguous.
TEST(CommandLine, EveryIntentRunsAgainstTheRunningApplication)
{
    InstanceReaper reaper;
    QTemporaryDir models;
    // The names serve the later steps: two that start with "Vis" to be ambiguous, an accented one
    // in a subfolder for the search and the descent into folders, and a format that the import
    // must refuse.
    TestSupport::writeFile(models.filePath(QStringLiteral("Vis M3.stl")), tetrahedron);
    TestSupport::writeFile(models.filePath(QStringLiteral("Vis M4.stl")), tetrahedron);
    TestSupport::writeFile(models.filePath(QStringLiteral("sous/Écrou.stl")), tetrahedron);
    TestSupport::writeFile(models.filePath(QStringLiteral("sous/Forme.off")), "OFF\n0 0 0\n");

    // No instance runs: the command line starts one in the background and asks it. The
    // instance keeps none of its output open: a reader of the pipe sees its end at once.
    QProcess piped;
    // The word after the script becomes `$0`, which passes the program's path without quoting it
    // inside the script. `cat` ends only when every writer has closed the pipe, so an instance
    // that kept the command's output would hold it until the time limit.
    piped.start(QStringLiteral("sh"), {QStringLiteral("-c"), QStringLiteral("\"$0\" -ui-testing suggestions --json | cat"), cli()});
    ASSERT_TRUE(piped.waitForFinished(20000)) << "the pipe stayed open";
    EXPECT_EQ(piped.readAllStandardOutput().trimmed(), QByteArray("[]"));
    EXPECT_GT(instancePid(), 0);

    // The JSON of an import is the bare number of objects added: 3 of the 4 files. The skipped
    // file does not make it a failure. This is an ASSERT because what follows needs those objects.
    CliRun imported = run({QStringLiteral("import"), models.path(), QStringLiteral("--json")});
    ASSERT_EQ(imported.exitCode, 0) << imported.err.toStdString();
    EXPECT_EQ(imported.json().toInteger(), 3);
    // What it did not import is named after what it did, with why.
    EXPECT_TRUE(imported.err.trimmed().endsWith(QStringLiteral(
        "3 objets importés dans Ovrane.\n1 fichier(s) d'un format qu'Ovrane ne lit pas n'ont pas été importés : « sous/Forme.off »."))) << imported.err.toStdString();
    // The import said that it started before it said what it did.
    EXPECT_TRUE(imported.err.startsWith(QStringLiteral("Import de « %1 » commencé…").arg(models.path()))) << imported.err.toStdString();
    CliRun nowhere = run({QStringLiteral("import"), models.filePath(QStringLiteral("nulle-part"))});
    EXPECT_EQ(nowhere.exitCode, 1);
    EXPECT_TRUE(nowhere.err.contains(QStringLiteral("n'existe pas"))) << nowhere.err.toStdString();

    // Search (accents and case ignored), entities with every field.
    CliRun search = run({QStringLiteral("search"), QStringLiteral("ECROU"), QStringLiteral("--json")});
    ASSERT_EQ(search.exitCode, 0) << search.err.toStdString();
    ASSERT_EQ(search.json().toArray().size(), 1);
    const QJsonObject nut = search.json().toArray().first().toObject();
    // The object takes its file's name without the extension, accent kept, although the search was
    // typed "ECROU".
    EXPECT_EQ(nut.value(QLatin1String("name")).toString(), QStringLiteral("Écrou"));
    EXPECT_EQ(nut.value(QLatin1String("formatDisplayName")).toString(), QStringLiteral("STL"));
    // The source folder is the one given to `import`, not the subfolder "sous" that holds the
    // file.
    EXPECT_EQ(nut.value(QLatin1String("sourceFolderName")).toString(), QFileInfo(models.path()).fileName());
    // Only the presence of these fields is checked, so that a script can count on finding the key
    // whatever its value.
    for (const char* field : {"id", "material", "printerName", "tags", "rating", "isMissing"})
        EXPECT_TRUE(nut.contains(QLatin1String(field))) << field;
    const QString nutID = idOf(nut);
    CliRun words = run({QStringLiteral("search"), QStringLiteral("vis")});
    EXPECT_EQ(words.exitCode, 0);
    // Plain output has one line per object, so two newlines mean that both screws were found.
    EXPECT_EQ(words.out.count('\n'), 2) << words.out.constData();
    // A search that finds nothing says so to a person, and gives scripts an empty list.
    CliRun nothing = run({QStringLiteral("search"), QStringLiteral("boulon")});
    EXPECT_EQ(nothing.exitCode, 0);
    EXPECT_TRUE(nothing.out.isEmpty());
    EXPECT_EQ(nothing.err.trimmed(), QStringLiteral("Aucun résultat."));

    // Objects by identifier, address or name; an ambiguous or unknown name fails with 3.
    for (const QString& named : {nutID, QStringLiteral("ovrane://object/") + nutID, QStringLiteral("écrou")}) {
        CliRun shown = run({QStringLiteral("show"), named, QStringLiteral("--json")});
        EXPECT_EQ(shown.exitCode, 0) << named.toStdString() << shown.err.toStdString();
        EXPECT_EQ(idOf(shown.json()), nutID) << named.toStdString();
    }
    // "vis" fits both "Vis M3" and "Vis M4". With `--json` the candidates are still written to
    // standard output although the command fails, so a script has to look at the exit code before
    // it takes the output for an answer.
    CliRun ambiguous = run({QStringLiteral("show"), QStringLiteral("vis"), QStringLiteral("--json")});
    EXPECT_EQ(ambiguous.exitCode, 3);
    EXPECT_EQ(ambiguous.json().toArray().size(), 2);
    EXPECT_TRUE(ambiguous.err.contains(QStringLiteral("Plusieurs objets correspondent à « vis »"))) << ambiguous.err.toStdString();
    CliRun unknown = run({QStringLiteral("show"), QStringLiteral("boulon")});
    EXPECT_EQ(unknown.exitCode, 3);
    EXPECT_TRUE(unknown.err.contains(QStringLiteral("Cet objet est introuvable dans le catalogue Ovrane."))) << unknown.err.toStdString();
    // The full name fits one object only, unlike "vis" above. The exit code is not looked at: a
    // failed run would leave the identifier empty, which the next line catches.
    const QString screwID = idOf(run({QStringLiteral("show"), QStringLiteral("Vis M3"), QStringLiteral("--json")}).json());
    EXPECT_FALSE(screwID.isEmpty());

    // Favourite, twice.
    CliRun favorite = run({QStringLiteral("favorite"), screwID, QStringLiteral("--json")});
    EXPECT_EQ(favorite.exitCode, 0);
    EXPECT_EQ(favorite.json(), QJsonValue(true));
    EXPECT_EQ(favorite.err.trimmed(), QStringLiteral("Ajouté aux favoris."));
    CliRun unfavorite = run({QStringLiteral("favorite"), screwID});
    EXPECT_EQ(unfavorite.out.trimmed(), QByteArray("non"));
    EXPECT_EQ(unfavorite.err.trimmed(), QStringLiteral("Retiré des favoris."));

    // A print, its quality clamped; without the filament and no terminal: the question, exit 2.
    CliRun print = run({QStringLiteral("print"), QStringLiteral("Vis M3"), QStringLiteral("MK4"), QStringLiteral("PLA"),
                     QStringLiteral("--quality"), QStringLiteral("9"), QStringLiteral("--json")});
    EXPECT_EQ(print.exitCode, 0) << print.err.toStdString();
    EXPECT_EQ(print.json().toObject().value(QLatin1String("qualityRating")).toInteger(), 5);
    EXPECT_EQ(print.err.trimmed(), QStringLiteral("Impression ajoutée à Vis M3. La qualité 9 a été ramenée à 5 (de 1 à 5)."));
    CliRun unasked = run({QStringLiteral("print"), QStringLiteral("Vis M3"), QStringLiteral("MK4")});
    EXPECT_EQ(unasked.exitCode, 2);
    EXPECT_TRUE(unasked.err.contains(QStringLiteral("Quel filament ?"))) << unasked.err.toStdString();

    // Libraries: the name trimmed; a blank name fails.
    CliRun library = run({QStringLiteral("create-library"), QStringLiteral("  Visserie  ")});
    EXPECT_EQ(library.exitCode, 0);
    EXPECT_EQ(library.err.trimmed(), QStringLiteral("Bibliothèque « Visserie » créée."));
    // `--quiet` stands before the subcommand, and it must not silence the error itself.
    CliRun blank = run({QStringLiteral("--quiet"), QStringLiteral("create-library"), QStringLiteral("   ")});
    EXPECT_EQ(blank.exitCode, 1);
    EXPECT_TRUE(blank.err.contains(QStringLiteral("Le nom de la bibliothèque ne peut pas être vide."))) << blank.err.toStdString();

    // Conversion: the formats of the object, a file written where asked, nothing left behind.
    CliRun formats = run({QStringLiteral("formats"), nutID, QStringLiteral("--json")});
    EXPECT_EQ(formats.exitCode, 0);
    // The object is an STL file, so "obj" has to be offered and its own format left out.
    QStringList offered;
    for (const QJsonValue& format : formats.json().toArray())
        offered.append(format.toObject().value(QLatin1String("id")).toString());
    EXPECT_TRUE(offered.contains(QStringLiteral("obj")));
    EXPECT_FALSE(offered.contains(QStringLiteral("stl")));
    QTemporaryDir output;
    // With no `--output`, the file goes to the directory the command runs in, under the object's
    // name, and the JSON gives its full path. The working directory is a folder of its own so that
    // the test knows what is in it.
    CliRun converted = run({QStringLiteral("convert"), nutID, QStringLiteral("obj"), QStringLiteral("--json")}, output.path());
    ASSERT_EQ(converted.exitCode, 0) << converted.err.toStdString();
    EXPECT_EQ(converted.json().toObject().value(QLatin1String("path")).toString(), output.filePath(QStringLiteral("Écrou.obj")));
    EXPECT_GT(QFileInfo(output.filePath(QStringLiteral("Écrou.obj"))).size(), 0);
    const QDir conversions(QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) + QStringLiteral("/Ovrane/Conversions Ovrane"));
    // The existence is checked first because entryList() of a folder that is not there is empty as
    // well, and the next check would then prove nothing. Hidden entries are listed too, so a
    // temporary file with a leading dot would be seen.
    EXPECT_TRUE(conversions.exists());
    EXPECT_TRUE(conversions.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).isEmpty());
    CliRun again = run({QStringLiteral("convert"), nutID, QStringLiteral("obj")}, output.path());
    EXPECT_EQ(again.exitCode, 1); // never replaces a file
    // A file named on the command line carries the format's extension: added, or the name of
    // another format refused.
    CliRun named = run({QStringLiteral("convert"), nutID, QStringLiteral("obj"), QStringLiteral("--output"), QStringLiteral("nouveau"), QStringLiteral("--json")}, output.path());
    ASSERT_EQ(named.exitCode, 0) << named.err.toStdString();
    EXPECT_EQ(named.json().toObject().value(QLatin1String("path")).toString(), output.filePath(QStringLiteral("nouveau.obj")));
    const QByteArray model = TestSupport::readFile(output.filePath(QStringLiteral("nouveau.obj")));
    // A line that starts with "v " is a vertex in OBJ, so the file holds geometry and not just a
    // header.
    EXPECT_TRUE(model.contains("\nv "));
    // An OBJ comes with the material library it names, as the window writes it.
    const qsizetype mtllib = model.indexOf("mtllib ");
    ASSERT_GE(mtllib, 0);
    // "mtllib " is 7 bytes long, and the name runs from there to the end of the line. For "mtllib
    // nouveau.mtl" at offset 0 the newline is at 18, so the length is 18 - 0 - 7 = 11, which is
    // "nouveau.mtl".
    const QString libraryName = QString::fromUtf8(model.mid(mtllib + 7, model.indexOf('\n', mtllib) - mtllib - 7).trimmed());
    EXPECT_EQ(libraryName, QStringLiteral("nouveau.mtl"));
    EXPECT_TRUE(QFileInfo::exists(output.filePath(libraryName)));
    EXPECT_FALSE(QFileInfo::exists(output.filePath(QStringLiteral("nouveau"))));
    // The extension asked for contradicts the format. The command must refuse before it writes
    // anything, which the check for the absent file confirms.
    CliRun lying = run({QStringLiteral("convert"), nutID, QStringLiteral("obj"), QStringLiteral("--output"), QStringLiteral("cube20.ply")}, output.path());
    EXPECT_EQ(lying.exitCode, 1);
    EXPECT_EQ(lastLine(lying.err),
              QStringLiteral("ovrane-cli: « cube20.ply » est le nom d'un fichier PLY : un fichier converti en OBJ doit se terminer par « .obj »."));
    EXPECT_FALSE(QFileInfo::exists(output.filePath(QStringLiteral("cube20.ply"))));
    CliRun same = run({QStringLiteral("convert"), nutID, QStringLiteral("stl")}, output.path());
    EXPECT_EQ(same.exitCode, 1);
    EXPECT_TRUE(same.err.contains(QStringLiteral("Formats possibles : "))) << same.err.toStdString();
    // A format that is no target at all is answered with the object's own targets.
    CliRun package = run({QStringLiteral("convert"), nutID, QStringLiteral("3mf")}, output.path());
    EXPECT_EQ(package.exitCode, 1);
    EXPECT_TRUE(package.err.contains(QStringLiteral("Formats possibles : "))) << package.err.toStdString();

    // Missing files: none, then the one deleted, then none once relinked.
    CliRun noneMissing = run({QStringLiteral("missing")});
    EXPECT_EQ(noneMissing.exitCode, 0);
    EXPECT_TRUE(noneMissing.out.isEmpty());
    EXPECT_EQ(lastLine(noneMissing.err), QStringLiteral("Aucun fichier manquant."));
    EXPECT_EQ(run({QStringLiteral("missing"), QStringLiteral("--json")}).json(), QJsonValue(QJsonArray()));
    // The file is moved rather than deleted, so its contents are still there to relink. The
    // catalogue keeps the old path, and the object becomes missing under the same identifier.
    ASSERT_TRUE(QFile::rename(models.filePath(QStringLiteral("sous/Écrou.stl")), models.filePath(QStringLiteral("Écrou déplacé.stl"))));
    CliRun missing = run({QStringLiteral("missing"), QStringLiteral("--json")});
    EXPECT_EQ(missing.exitCode, 0);
    ASSERT_EQ(missing.json().toArray().size(), 1);
    EXPECT_EQ(idOf(missing.json().toArray().first()), nutID);
    EXPECT_TRUE(missing.json().toArray().first().toObject().value(QLatin1String("isMissing")).toBool());
    // The path is relative and the command runs in the models' folder, while the instance was
    // started from elsewhere. It has to be resolved against the command's directory, not the
    // instance's.
    CliRun relinked = run({QStringLiteral("relink"), nutID, QStringLiteral("Écrou déplacé.stl"), QStringLiteral("--json")}, models.path());
    EXPECT_EQ(relinked.exitCode, 0) << relinked.err.toStdString();
    EXPECT_EQ(run({QStringLiteral("missing"), QStringLiteral("--json")}).json(), QJsonValue(QJsonArray()));

    // The suggestions are the newest objects.
    const CliRun newest = run({QStringLiteral("suggestions"), QStringLiteral("--json")});
    // This count must come before the window is first opened, since the example models added then
    // would change it.
    ASSERT_EQ(newest.json().toArray().size(), 3) << newest.out.constData();
    // Opening brings the window (whose first start adds the example models).
    EXPECT_EQ(run({QStringLiteral("open"), screwID}).exitCode, 0);
    EXPECT_EQ(run({QStringLiteral("window"), QStringLiteral("missing")}).exitCode, 0);
    EXPECT_EQ(run({QStringLiteral("window"), QStringLiteral("import")}).exitCode, 0);
    // An address of no object, handed by a later start: said, and a failure.
    QProcess address;
    // Here the application itself is started, not the command line. As an instance already runs,
    // this second process hands the address over, reports the answer and ends with its own exit
    // code.
    address.start(QStringLiteral(OVRANE_EXECUTABLE), {QStringLiteral("-ui-testing"), QStringLiteral("ovrane://object/NOPE")});
    ASSERT_TRUE(address.waitForFinished(30000));
    EXPECT_EQ(address.exitCode(), 1);
    EXPECT_TRUE(QString::fromUtf8(address.readAllStandardError()).contains(QStringLiteral("Cet objet est introuvable dans le catalogue Ovrane. (NOPE)")));
    QProcess known;
    known.start(QStringLiteral(OVRANE_EXECUTABLE), {QStringLiteral("-ui-testing"), QStringLiteral("ovrane://object/") + screwID});
    ASSERT_TRUE(known.waitForFinished(30000));
    EXPECT_EQ(known.exitCode(), 0) << known.readAllStandardError().constData();
    // Without a place, as its usage line allows.
    CliRun window = run({QStringLiteral("window")});
    EXPECT_EQ(window.exitCode, 0) << window.err.toStdString();
}

// The shell's completion of a conversion's format offers what the object typed before it can
// become, as `formats` says, however the object was typed; it never starts Ovrane.
TEST(CommandLine, TheFormatsCompletedAreThoseTheObjectCanBecome)
{
    InstanceReaper reaper;
    // The script comes from `--completion`, which starts no instance. The first check below relies
    // on that, as it needs the state where no Ovrane runs.
    QTemporaryDir home;
    const QString script = home.filePath(QStringLiteral("ovrane-cli.bash"));
    TestSupport::writeFile(script, run({QStringLiteral("--completion"), QStringLiteral("bash")}).out);
    // Each line of stdin is one command line as bash holds its words (separated by US, an empty
    // word written "@"), the last one being completed; each answer ends with "--".
    const auto complete = [&](const QList<QStringList>& lines) {
        QString input;
        for (QStringList words : lines) {
            // The marker is needed because bash's `read -a` drops an empty field at the end of a
            // line. "convert", "Écrou" and an empty word would arrive as two words, and the
            // completion would work on the wrong one.
            words.replaceInStrings(QRegularExpression(QStringLiteral("^$")), QStringLiteral("@"));
            input += (QStringList{cli(), QStringLiteral("-ui-testing")} + words).join(QChar(0x1f)) + QLatin1Char('\n');
        }
        QProcess bash;
        // Stands in for the interactive shell: it fills COMP_WORDS, makes the last word the
        // current one and calls the completion function. COMPREPLY is emptied each time so that no
        // answer leaks into the next. `read -r` keeps the backslash of an escaped name, and an
        // empty COMPREPLY prints just the "--".
        bash.start(QStringLiteral("bash"), {QStringLiteral("--norc"), QStringLiteral("-c"),
                                            QStringLiteral("source \"$1\"\n"
                                                           "while IFS=$'\\x1f' read -r -a COMP_WORDS; do\n"
                                                           "  COMP_CWORD=$((${#COMP_WORDS[@]} - 1)); COMPREPLY=()\n"
                                                           "  [[ ${COMP_WORDS[COMP_CWORD]} == @ ]] && COMP_WORDS[COMP_CWORD]=\n"
                                                           "  _ovrane_cli\n"
                                                           "  printf '%s\\n' \"${COMPREPLY[@]}\" --\n"
                                                           "done\n"),
                                            QStringLiteral("bash"), script});
        bash.write(input.toUtf8());
        bash.closeWriteChannel();
        EXPECT_TRUE(bash.waitForFinished(60000));
        // The list starts with one open answer, and each "--" closes it and opens another, so an
        // empty one is left over at the end. For example "obj", "ply", "--", "stl", "--" gives
        // three lists, of which the last is removed.
        QList<QStringList> answers{{}};
        for (const QString& word : QString::fromUtf8(bash.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
            if (word == QLatin1String("--"))
                answers.append(QStringList());
            else
                answers.last().append(word);
        }
        answers.removeLast();
        return answers;
    };
    // The lists are compared whole, so the order of these formats is checked along with their
    // presence.
    const QStringList every{QStringLiteral("usdz"), QStringLiteral("stl"), QStringLiteral("obj"), QStringLiteral("ply"),
                            QStringLiteral("fbx"), QStringLiteral("dae"), QStringLiteral("abc")};

    // No Ovrane runs: every conversion format, and none is started for it.
    EXPECT_EQ(complete({{QStringLiteral("convert"), QStringLiteral("Écrou"), QString()}}), QList<QStringList>{every});
    EXPECT_EQ(instancePid(), 0);

    QTemporaryDir models;
    TestSupport::writeFile(models.filePath(QStringLiteral("Vis M3.stl")), tetrahedron);
    TestSupport::writeFile(models.filePath(QStringLiteral("Vis M4.stl")), tetrahedron);
    // A single triangle held in one file, its buffer embedded as a data URI: 3 vertices of 3
    // floats of 4 bytes make the 36 bytes declared. It is here because a glTF object has other
    // targets than an STL one.
    TestSupport::writeFile(models.filePath(QStringLiteral("Pièce.gltf")),
                           R"({"asset":{"version":"2.0"},"scene":0,"scenes":[{"nodes":[0]}],"nodes":[{"mesh":0}],
        "meshes":[{"primitives":[{"attributes":{"POSITION":0}}]}],
        "buffers":[{"byteLength":36,"uri":"data:application/octet-stream;base64,AAAAAAAAAAAAAAAAAACAPwAAAAAAAAAAAAAAAAAAgD8AAAAA"}],
        "bufferViews":[{"buffer":0,"byteLength":36}],
        "accessors":[{"bufferView":0,"componentType":5126,"count":3,"type":"VEC3","min":[0,0,0],"max":[1,1,0]}]})");
    ASSERT_EQ(run({QStringLiteral("import"), models.path()}).exitCode, 0);
    // What `formats` says, one identifier a line.
    const auto formats = [](const QStringList& object) {
        QStringList ids;
        for (const QJsonValue& format : run(QStringList{QStringLiteral("formats")} + object + QStringList{QStringLiteral("--json")}).json().toArray())
            ids.append(format.toObject().value(QLatin1String("id")).toString());
        return ids;
    };
    const QStringList ofScrew = formats({QStringLiteral("Vis M3")});
    const QStringList ofPiece = formats({QStringLiteral("Pièce")});
    const QStringList ofAny = formats({});
    // The two lists must differ. If they were equal, a completion that ignored the object typed
    // could still pass the checks below.
    ASSERT_EQ(ofScrew, (QStringList{QStringLiteral("obj"), QStringLiteral("ply")}));
    ASSERT_EQ(ofPiece, (QStringList{QStringLiteral("stl"), QStringLiteral("obj")}));
    const QString pieceID = idOf(run({QStringLiteral("show"), QStringLiteral("Pièce"), QStringLiteral("--json")}).json());

    // Words are given as bash holds them, with their quotes and backslashes still in place. Bash
    // also breaks words at a colon, so an address arrives in three pieces that the completion has
    // to join again. In the last line, "p" leaves only "ply" of the screw's "obj" and "ply".
    const QList<QStringList> lines{
        {QStringLiteral("convert"), QStringLiteral("\"Vis M3\""), QString()},         // quoted
        {QStringLiteral("convert"), QStringLiteral("Vis\\ M3"), QString()},           // escaped, as the names' completion writes it
        {QStringLiteral("--json"), QStringLiteral("convert"), QStringLiteral("'Pièce'"), QString()},
        {QStringLiteral("convert"), QStringLiteral("ovrane"), QStringLiteral(":"), QStringLiteral("//object/") + pieceID, QString()},
        {QStringLiteral("convert"), QStringLiteral("vis"), QString()},                // two objects: what any object can become
        {QStringLiteral("convert"), QStringLiteral("Vis M3"), QStringLiteral("p")},   // (one word) what is typed narrows it
    };
    const QList<QStringList> offered = complete(lines);
    // Fatal, because the checks below index the list and would run past its end if an answer were
    // lacking.
    ASSERT_EQ(offered.size(), lines.size());
    EXPECT_EQ(offered[0], ofScrew);
    EXPECT_EQ(offered[1], ofScrew);
    EXPECT_EQ(offered[2], ofPiece);
    EXPECT_EQ(offered[3], ofPiece);
    EXPECT_EQ(offered[4], ofAny);
    EXPECT_EQ(offered[5], QStringList{QStringLiteral("ply")});
}

TEST(CommandLine, UsageErrorsHelpAndVersionNeedNoApplication)
{
    // Each command line is paired with its exit code: 0 for those that only print something, 2 for
    // those that are wrong in themselves. The object "x" exists nowhere, which does not matter, as
    // the arguments are refused before any object is looked up.
    const std::pair<QStringList, int> cases[] = {
        {{QStringLiteral("--help")}, 0},
        {{QStringLiteral("convert"), QStringLiteral("--help")}, 0},
        {{QStringLiteral("--version")}, 0},
        {{QStringLiteral("--completion"), QStringLiteral("bash")}, 0},
        {{}, 2},
        {{QStringLiteral("teleport")}, 2},
        {{QStringLiteral("search"), QStringLiteral("--frobnicate")}, 2},
        {{QStringLiteral("search")}, 2},
        {{QStringLiteral("convert"), QStringLiteral("x"), QStringLiteral("gif")}, 2},
        {{QStringLiteral("print"), QStringLiteral("x"), QStringLiteral("p"), QStringLiteral("f"), QStringLiteral("--quality"), QStringLiteral("bon")}, 2},
    };
    for (const auto& [arguments, code] : cases) {
        const CliRun result = run(arguments);
        EXPECT_EQ(result.exitCode, code) << arguments.join(' ').toStdString();
        // What was asked for goes to standard output, so that help or a completion script can be
        // piped.
        if (code == 0) {
            EXPECT_FALSE(result.out.isEmpty()) << arguments.join(' ').toStdString();
        }
    }
    EXPECT_TRUE(run({QStringLiteral("search")}).err.contains(QStringLiteral("Que cherchez-vous ?")));
    // The completion knows every subcommand and the formats.
    const QByteArray completion = run({QStringLiteral("--completion"), QStringLiteral("bash")}).out;
    for (const char* word : {"search", "create-library", "missing", "--completion-formats", "complete -F"})
        EXPECT_TRUE(completion.contains(word)) << word;
    QProcess bash;
    // `bash -n` parses the script it reads from standard input without running it, so 0 means that
    // its syntax is valid.
    bash.start(QStringLiteral("bash"), {QStringLiteral("-n")});
    bash.write(completion);
    bash.closeWriteChannel();
    ASSERT_TRUE(bash.waitForFinished(10000));
    EXPECT_EQ(bash.exitCode(), 0) << bash.readAllStandardError().constData();
    // No instance was started by any of them.
    EXPECT_EQ(instancePid(), 0);
}

TEST(CommandLine, UnreachableAndInterruptedHaveTheirOwnExitCodes)
{
    // A program without Ovrane beside it, nor on the PATH: 4.
    QTemporaryDir alone;
    const QString copy = alone.filePath(QStringLiteral("ovrane-cli"));
    // The program is copied alone into a folder, so that no Ovrane lies beside it. PATH is then
    // replaced by that same folder, which closes the other way to find one.
    ASSERT_TRUE(QFile::copy(cli(), copy));
    QFile::setPermissions(copy, QFile::permissions(copy) | QFileDevice::ExeOwner);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("PATH"), alone.path());
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(copy, {QStringLiteral("-ui-testing"), QStringLiteral("suggestions")});
    ASSERT_TRUE(process.waitForFinished(20000));
    EXPECT_EQ(process.exitCode(), 4);
    EXPECT_TRUE(process.readAllStandardError().contains("Ovrane ne répond pas."));

    // An instance that never answers: interrupted, 130.
    QLocalServer silent;
    // A socket file left by an earlier instance would make listen() fail, so it is removed first.
    // The server then takes the instance's place: it accepts the connection and never writes.
    QLocalServer::removeServer(InstanceAddress::socketPath(true));
    ASSERT_TRUE(silent.listen(InstanceAddress::socketPath(true)));
    QProcess waiting;
    waiting.start(cli(), {QStringLiteral("-ui-testing"), QStringLiteral("suggestions")});
    ASSERT_TRUE(waiting.waitForStarted());
    // The signal is sent only once the command has connected, with a short pause for it to settle
    // into its wait. A SIGINT that came before the command was ready for it could end the process
    // by the signal, with no exit code to read.
    ASSERT_TRUE(silent.waitForNewConnection(10000));
    QTest::qWait(200);
    ::kill(pid_t(waiting.processId()), SIGINT);
    ASSERT_TRUE(waiting.waitForFinished(10000));
    // 130 is the shells' convention for an interrupted command: 128 plus 2, the number of SIGINT.
    EXPECT_EQ(waiting.exitCode(), 130);
}

TEST(CommandLine, BadRequestsGetAnErrorOrAreDroppedAndTheApplicationGoesOn)
{
    InstanceReaper reaper;
    // Starts the instance that all the following connections reach, since exchange() only connects
    // and starts nothing.
    ASSERT_EQ(run({QStringLiteral("suggestions")}).exitCode, 0);

    const auto replyTo = [](const QByteArray& line) { return IntentReply::decode(exchange(line).trimmed()); };
    // Malformed, another version, an unknown intent: an error reply each.
    for (const QByteArray& line : {QByteArray("{\"ovrane-intent\":1,\"intent\":5}\n"), QByteArray("{\"ovrane-intent\":7,\"intent\":\"search\",\"parameters\":{}}\n"),
                                   QByteArray("{\"ovrane-intent\":1,\"intent\":\"rm -rf\",\"parameters\":{}}\n")}) {
        const auto reply = replyTo(line);
        ASSERT_TRUE(reply.has_value()) << line.constData();
        EXPECT_EQ(reply->status, IntentReply::Status::usage) << line.constData();
    }
    // Truncated (the peer goes away) and oversized lines are dropped.
    {
        QLocalSocket truncated;
        truncated.connectToServer(InstanceAddress::socketPath(true));
        ASSERT_TRUE(truncated.waitForConnected(5000));
        // The line stops inside a string and has no newline, so the instance holds half a request
        // when abort() closes the connection.
        truncated.write("{\"ovrane-intent\":1,\"intent\":\"sea");
        truncated.flush();
        truncated.abort();
    }
    // More than 8 MiB with no newline. The instance may not go on gathering it for ever, and it
    // sends no reply. The empty result also shows that the connection was made, as exchange()
    // would otherwise return "unconnected".
    EXPECT_TRUE(exchange("{\"ovrane-intent\":1,\"intent\":\"" + QByteArray(8 * 1024 * 1024, 'a')).isEmpty());
    // A flood of requests at once: each is answered (done or busy), none hangs the application.
    std::vector<std::unique_ptr<QLocalSocket>> flood;
    IntentRequest request;
    request.intent = QStringLiteral("missing");
    // All the requests are sent before any answer is read, so that they are pending together. A
    // socket that fails to connect is kept in the list as well: its answer stays empty and the
    // count falls short of 40.
    for (int i = 0; i < 40; ++i) {
        auto socket = std::make_unique<QLocalSocket>();
        socket->connectToServer(InstanceAddress::socketPath(true));
        if (socket->waitForConnected(5000)) {
            socket->write(request.encode() + '\n');
            socket->flush();
        }
        flood.push_back(std::move(socket));
    }
    int answered = 0;
    for (auto& socket : flood) {
        QByteArray answer;
        QElapsedTimer timer;
        timer.start();
        // Progress notes first, the reply last: the instance closes the connection after it.
        while (timer.elapsed() < 10000 && socket->state() == QLocalSocket::ConnectedState)
            if (socket->waitForReadyRead(100))
                answer += socket->readAll();
        // Takes what was still buffered when the connection closed. The loop stops on the state,
        // so the last bytes, where the reply is, could otherwise be lost.
        answer += socket->readAll();
        // Splitting an empty answer still gives one empty element, so last() is valid for a socket
        // that received nothing.
        const QList<QByteArray> lines = answer.trimmed().split('\n');
        if (const auto reply = IntentReply::decode(lines.last()))
            answered += reply->status == IntentReply::Status::done || reply->status == IntentReply::Status::busy;
    }
    EXPECT_EQ(answered, 40);
    // Still there, still answering.
    EXPECT_EQ(run({QStringLiteral("suggestions"), QStringLiteral("--json")}).exitCode, 0);
}

TEST(CommandLine, TheDesktopEntryActionsOpenTheWindowThroughTheCommandLine)
{
    QFile entry(QStringLiteral(OVRANE_TEST_SOURCE_DIR "/../../../packaging/ovrane.desktop"));
    ASSERT_TRUE(entry.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(entry.readAll()).split(QLatin1Char('\n'));
    QStringList actions;
    for (const QString& line : lines)
        if (line.startsWith(QLatin1String("Actions=")))
            actions = line.mid(8).split(QLatin1Char(';'), Qt::SkipEmptyParts);
    EXPECT_EQ(actions, (QStringList{QStringLiteral("search"), QStringLiteral("import-folder"), QStringLiteral("missing-files")}));
    QList<QStringList> commands;
    QString group;
    for (const QString& line : lines) {
        // The current group is remembered because the entry's main section may have an Exec line
        // too; only those under a "[Desktop Action …]" heading are kept. The split on spaces
        // assumes that no argument of these commands is quoted.
        if (line.startsWith(QLatin1Char('[')))
            group = line;
        else if (line.startsWith(QLatin1String("Exec=")) && group.startsWith(QLatin1String("[Desktop Action ")))
            commands.append(line.mid(5).split(QLatin1Char(' '), Qt::SkipEmptyParts));
    }
    ASSERT_EQ(commands.size(), actions.size());
    // Each action is the command line's `window`, run here as the desktop runs it: with no
    // Ovrane running, it starts one and brings its window to the place.
    InstanceReaper reaper;
    // value() gives an empty string for a word that is lacking, so a short Exec line fails the
    // check instead of reading past the list. The program's name is dropped by mid(1), since run()
    // supplies the path of the program under test. The first command starts the instance and the
    // next ones find it running.
    for (const QStringList& command : commands) {
        ASSERT_EQ(command.value(0), QStringLiteral("ovrane-cli"));
        ASSERT_EQ(command.value(1), QStringLiteral("window"));
        const CliRun ran = run(command.mid(1));
        EXPECT_EQ(ran.exitCode, 0) << command.join(' ').toStdString() << ran.err.toStdString();
    }
    EXPECT_GT(instancePid(), 0);
}

TEST(CommandLine, ACommandWhoseOvraneCannotStartSaysSoAtOnce)
{
    // No display at all: the Ovrane the command starts ends at once, and the command says so
    // rather than waiting for it.
    ASSERT_EQ(instancePid(), 0);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("DISPLAY"));
    environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
    // Forced because the test run may itself use a platform that needs no display, which Ovrane
    // would inherit and start with. The xcb platform cannot open without an X server.
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    const CliRun ran = run({QStringLiteral("suggestions")}, QString(), environment);
    // The same code as when no Ovrane is found at all; the message is what tells the two cases
    // apart.
    EXPECT_EQ(ran.exitCode, 4);
    EXPECT_TRUE(ran.err.contains(QStringLiteral("Ovrane n'a pas pu démarrer"))) << ran.err.toStdString();
}

TEST(CommandLine, CtrlCAtAQuestionEndsTheCommandAtOnce)
{
    // A terminal of its own, so that the command asks for the missing object.
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    ASSERT_EQ(::grantpt(master), 0);
    ASSERT_EQ(::unlockpt(master), 0);
    // ptsname() returns a buffer that a later call may overwrite, so the name is copied. Both
    // strings are made before the fork, which leaves the child with plain system calls only:
    // allocating memory there could deadlock if another thread held the lock at that moment.
    const QByteArray terminal = ::ptsname(master);
    const QByteArray program = QFile::encodeName(cli());
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::setsid();
        // After setsid() the child has no controlling terminal, and opening this one makes it so.
        // It then becomes the three standard streams, so the command sees a person at a terminal
        // and asks its question.
        const int slave = ::open(terminal.constData(), O_RDWR);
        ::dup2(slave, 0);
        ::dup2(slave, 1);
        ::dup2(slave, 2);
        // `print` without its object, which is the first thing it asks for. If execv() fails, the
        // child leaves with 127 through _exit(), without running the exit handlers it shares with
        // the test.
        const char* arguments[] = {program.constData(), "-ui-testing", "print", nullptr};
        ::execv(program.constData(), const_cast<char* const*>(arguments));
        ::_exit(127);
    }
    QByteArray shown;
    QElapsedTimer timer;
    timer.start();
    // The question may arrive split over several reads, so it is looked for in all that was shown
    // so far. The poll of 100 ms lets the time limit be checked even when nothing is written.
    while (!shown.contains("Quel objet avez-vous imprimé ?") && timer.elapsed() < 20000) {
        pollfd ready{master, POLLIN, 0};
        if (::poll(&ready, 1, 100) > 0) {
            char buffer[256];
            const ssize_t read = ::read(master, buffer, sizeof buffer);
            if (read > 0)
                shown.append(buffer, read);
        }
    }
    ASSERT_TRUE(shown.contains("Quel objet avez-vous imprimé ?")) << shown.constData();
    ::kill(child, SIGINT);
    // Ended without an Enter.
    int status = 0;
    pid_t ended = 0;
    timer.restart();
    // With WNOHANG, waitpid() returns 0 as long as the child runs. Nothing is ever written to the
    // terminal, so a command that only reacts after its blocked read returns would stay here until
    // the limit.
    while ((ended = ::waitpid(child, &status, WNOHANG)) == 0 && timer.elapsed() < 10000)
        QTest::qWait(20);
    // The child is killed and collected before any assertion can leave the test. `ended` stays 0,
    // so the check below still fails.
    if (ended == 0) {
        ::kill(child, SIGKILL);
        ::waitpid(child, &status, 0);
    }
    ::close(master);
    ASSERT_EQ(ended, child) << "still waiting for Enter";
    // Tells a command that handled the signal and exited from one that was killed by it, which
    // would have no exit status to compare.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 130);
}
