// ovrane-cli's parser, help and completion in process: what a command line asks for, the
// texts a person reads, and a completion that never runs what an object's name holds.
#include "CliArguments.h"
#include "CliCommand.h"
#include "CliHelp.h"

#include "Intents/IntentNames.h"
#include "Intents/IntentQuestions.h"

#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace Key = IntentNames::Parameter;

TEST(CliArguments, ReadsEachCommandsParametersAndSaysWhatIsWrongInFrench)
{
    // The folder the command is run from: a relative path such as "modèles" is made absolute
    // against it.
    const QString here = QStringLiteral("/tmp/ici");
    struct Case {
        QStringList line;
        QString error;            // empty: understood
        QVariantMap parameters;   // checked when understood
    };
    // Free words are joined with a space, and keywords are lowered, "3MF" to "3mf" and "MISSING"
    // to "missing". An option takes its value from the next word or after "=", and a number
    // arrives as a qint64, not as text.
    const Case cases[] = {
        {{QStringLiteral("search"), QStringLiteral("vis"), QStringLiteral("M3")}, {}, {{Key::query, QStringLiteral("vis M3")}}},
        {{QStringLiteral("import"), QStringLiteral("modèles")}, {}, {{Key::folder, QStringLiteral("/tmp/ici/modèles")}}},
        // Any model format goes to the application, which knows what the object can become.
        {{QStringLiteral("convert"), QStringLiteral("Duck"), QStringLiteral("3MF")}, {},
         {{Key::target, QStringLiteral("Duck")}, {Key::format, QStringLiteral("3mf")}}},
        {{QStringLiteral("convert"), QStringLiteral("Duck"), QStringLiteral("gif")},
         QStringLiteral("FORMAT inconnu : « gif ». « ovrane-cli formats OBJET » donne les formats possibles d'un objet."), {}},
        // Labels are read as the UTF-8 they are written in.
        {{QStringLiteral("print"), QStringLiteral("x"), QStringLiteral("p"), QStringLiteral("f"), QStringLiteral("--quality"), QStringLiteral("bon")},
         QStringLiteral("QUALITÉ doit être un nombre entier : « bon »."), {}},
        {{QStringLiteral("print"), QStringLiteral("x"), QStringLiteral("p"), QStringLiteral("f"), QStringLiteral("--quality=9")}, {},
         {{Key::target, QStringLiteral("x")}, {Key::printerName, QStringLiteral("p")}, {Key::filamentName, QStringLiteral("f")}, {Key::qualityRating, qint64(9)}}},
        // The place of the window is optional, as its usage line says.
        {{QStringLiteral("window")}, {}, {}},
        {{QStringLiteral("window"), QStringLiteral("MISSING")}, {}, {{Key::place, QStringLiteral("missing")}}},
        {{QStringLiteral("window"), QStringLiteral("ailleurs")}, QStringLiteral("ENDROIT inconnu : « ailleurs » (possibles : search, import, missing)."), {}},
        {{QStringLiteral("teleport")}, QStringLiteral("Commande inconnue : « teleport »."), {}},
        {{QStringLiteral("show"), QStringLiteral("--frobnicate")}, QStringLiteral("Option inconnue : « --frobnicate »."), {}},
        {{QStringLiteral("relink"), QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}, QStringLiteral("Argument en trop : « c »."), {}},
    };
    for (const Case& c : cases) {
        // The line starts at the command's name; the program's own name is not part of it.
        const CliArguments parsed = CliArguments::parse(c.line, here);
        // Compared for every case: a line that is understood must leave the error empty.
        EXPECT_EQ(parsed.error, c.error) << c.line.join(' ').toStdString();
        // After an error the parameters are not compared, so nothing here fixes what a refused
        // line leaves in them.
        if (c.error.isEmpty()) {
            EXPECT_EQ(parsed.parameters, c.parameters) << c.line.join(' ').toStdString();
        }
    }
    // The brackets mark the parameter as optional, which must agree with the parser finding
    // nothing missing on the next line.
    EXPECT_EQ(QString::fromUtf8(CliHelp::usageLine(*CliCommand::find(QStringLiteral("window")))), QStringLiteral("ovrane-cli window [ENDROIT]"));
    EXPECT_EQ(CliArguments::parse({QStringLiteral("window")}, here).missingParameter(), nullptr);
}

// A missing parameter is not found in the error text but through missingParameter(), which points
// at the parameter to ask for, or is null when the line is complete.
TEST(CliArguments, AMissingParameterIsAskedWithTheIntentsOwnQuestion)
{
    // "Vis" fills the target, so the printer is the first required parameter left.
    const CliArguments parsed = CliArguments::parse({QStringLiteral("print"), QStringLiteral("Vis")}, QStringLiteral("/"));
    ASSERT_TRUE(parsed.missingParameter());
    EXPECT_EQ(CliCommand::question(*parsed.command, *parsed.missingParameter()), QStringLiteral("Quelle imprimante ?"));
    // Every question the command line asks is the one the application answers with.
    for (const CliCommand::Command& command : CliCommand::all())
        for (const CliCommand::Parameter& parameter : command.parameters)
            if (parameter.required) {
                // Goes through every required parameter of every command, so a new one whose
                // question differs from the intent's fails here, with the command and key in the
                // message.
                EXPECT_EQ(CliCommand::question(command, parameter), QString::fromUtf8(IntentQuestions::of(command.intent, parameter.key)))
                    << command.name << " " << parameter.key;
            }
}

TEST(CliCompletion, ObjectNamesAreOfferedVerbatimAndNeverRun)
{
    QTemporaryDir home;
    // The first two names hold a command that would create this file if bash ever evaluated them;
    // its absence at the end is the proof.
    const QString witness = home.filePath(QStringLiteral("ran"));
    // Each name tests one danger: a $( ) substitution, backquotes, a variable with wildcards, then
    // both kinds of quotes after an accented first letter. "Autre" matches only the empty start.
    const QStringList names{
        QStringLiteral("$(touch %1)").arg(witness),
        QStringLiteral("`touch %1`").arg(witness),
        QStringLiteral("Vis $HOME * ?"),
        QStringLiteral("Écrou 'simple' \"double\""),
        QStringLiteral("Autre"),
    };
    // The completion reads names from this cache file, one per line. The path must agree with the
    // XDG_CACHE_HOME given to bash below, or nothing would be offered.
    TestSupport::writeFile(home.filePath(QStringLiteral("cache/Ovrane/object-names")), names.join(QLatin1Char('\n')).toUtf8() + '\n');
    TestSupport::writeFile(home.filePath(QStringLiteral("ovrane-cli.bash")), CliHelp::bashCompletion());
    // The completion sourced in bash and asked, as bash asks it, for each way of starting a word.
    const QString script = QStringLiteral(
        "source \"$1\"\n"
        "for start in '' '$' '`' 'V' 'É'; do\n"
        "  COMP_WORDS=(ovrane-cli show \"$start\"); COMP_CWORD=2; COMPREPLY=()\n"
        "  _ovrane_cli ovrane-cli \"$start\" show\n"
        "  printf '%s\\0' \"${COMPREPLY[@]}\"; printf -- '--\\0'\n"
        "done\n");
    QProcess bash;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_CACHE_HOME"), home.filePath(QStringLiteral("cache")));
    bash.setProcessEnvironment(environment);
    // After -c and the script, the next word becomes $0 and the one after it $1, so the extra
    // "bash" is needed for the script to source the right file.
    bash.start(QStringLiteral("bash"), {QStringLiteral("--norc"), QStringLiteral("-c"), script, QStringLiteral("bash"),
                                        home.filePath(QStringLiteral("ovrane-cli.bash"))});
    ASSERT_TRUE(bash.waitForFinished(20000));
    EXPECT_EQ(bash.exitCode(), 0) << bash.readAllStandardError().constData();
    // The script ends each word with a NUL, so names with spaces or quotes arrive whole, and
    // closes each start's answers with "--". The list begins with one empty group for the first
    // start.
    QList<QStringList> offered{{}};
    for (const QByteArray& word : bash.readAllStandardOutput().split('\0')) {
        if (word == "--")
            offered.append(QStringList());
        else if (!word.isEmpty())
            offered.last().append(QString::fromUtf8(word));
    }
    // Five starts give five markers, and the last one opens a sixth, empty group, hence at least 5
    // rather than exactly 5.
    ASSERT_GE(offered.size(), 5);
    // An empty start offers all names, in file order and without added quoting.
    EXPECT_EQ(offered.at(0), names);
    // The start is compared as plain text: "$" finds only the name that begins with it, not the
    // one with $HOME inside.
    EXPECT_EQ(offered.at(1), QStringList{names.at(0)});
    EXPECT_EQ(offered.at(2), QStringList{names.at(1)});
    EXPECT_EQ(offered.at(3), QStringList{names.at(2)});
    EXPECT_EQ(offered.at(4), QStringList{names.at(3)});
    EXPECT_FALSE(QFileInfo::exists(witness)) << "a name was run";
}
