// ovrane-cli: the intents of the running Ovrane from a terminal or a script.
#include "CliArguments.h"
#include "CliClient.h"
#include "CliHelp.h"
#include "CliCompletion.h"
#include "CliOutput.h"

#include "Intents/IntentNames.h"

#include "Preferences/UITestingDetection.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTextStream>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <unistd.h>

namespace {

// Shared between the signal handler and the rest of the command: ask() and the parameter loop test
// it, and CliClient::send() is handed it so that a wait for Ovrane can end too.
std::atomic<bool> interrupted{false};
// While a question waits for its answer: Ctrl+C ends the command at once, as it does
// elsewhere, rather than after the next Enter.
std::atomic<bool> asking{false};

// Serves SIGINT and SIGTERM. It touches only atomics, ::write() and ::_exit(), because stdio and
// Qt calls are not async-signal-safe and could wait for a lock that the interrupted code holds.
void onInterrupt(int)
{
    if (asking) {
        const char newline = '\n';
        // The newline moves the shell's prompt off the line of the question. 130 is the shell
        // convention for an interrupted command: 128 plus 2, the number of SIGINT.
        [[maybe_unused]] const ssize_t written = ::write(STDERR_FILENO, &newline, 1);
        ::_exit(130);
    }
    interrupted = true;
}

void write(FILE* stream, const QByteArray& bytes)
{
    // The length is passed explicitly, so a zero byte does not cut the output short.
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stream);
    // Flushed at once so that stdout and stderr keep their order on a shared terminal, and because
    // ::_exit() in the handler drops whatever stdio still buffers.
    std::fflush(stream);
}

// Qt's own notes (a runtime folder it had to choose) are not the command's messages.
void quietQtNotes(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    // Warnings and errors still go through, except those that begin with the QStandardPaths
    // prefix.
    if (type == QtDebugMsg || type == QtInfoMsg || message.startsWith(QLatin1String("QStandardPaths:")))
        return;
    qt_message_output(type, context, message);
}

// Messages go to stderr, which leaves stdout to the results that a script reads.
void tell(const QString& message)
{
    write(stderr, "ovrane-cli: " + message.toUtf8() + '\n');
}

// Asks for a missing parameter on a terminal; none when there is no terminal to ask on, or
// nothing was typed.
std::optional<QString> ask(const QString& question)
{
    // The question is written to stderr and the answer read from stdin, so both must be terminals;
    // a redirected stdout does not prevent asking.
    if (!::isatty(STDIN_FILENO) || !::isatty(STDERR_FILENO))
        return std::nullopt;
    write(stderr, question.toUtf8() + ' ');
    // `asking` is set before `interrupted` is tested. A signal that came earlier is caught by the
    // test, and a later one exits from the handler; in the other order, a signal between the two
    // would only set the flag while readLine() blocks.
    asking = true;
    if (interrupted)
        ::_exit(130);
    QTextStream input(stdin);
    const QString line = input.readLine();
    asking = false;
    // A null line means that the input ended, as with Ctrl+D.
    if (line.isNull() || interrupted)
        return std::nullopt;
    return line;
}

// Ambiguous shares the code of notFound: either way the request did not settle on one item. There
// is no default case, so the compiler can warn when a status is added.
int exitCodeOf(IntentReply::Status status)
{
    switch (status) {
    case IntentReply::Status::done:
        return CliHelp::done;
    case IntentReply::Status::usage:
        return CliHelp::usage;
    case IntentReply::Status::notFound:
    case IntentReply::Status::ambiguous:
        return CliHelp::notFound;
    case IntentReply::Status::failed:
    case IntentReply::Status::busy:
    case IntentReply::Status::progress:
        break;
    }
    return CliHelp::failed;
}

} // namespace

// What can be answered here (parse errors, version, completion, help) comes first; missing
// parameters are asked for next, and only a complete request is sent to Ovrane.
int main(int argc, char** argv)
{
    // Installed before the application object exists, so that notes made during its construction
    // are filtered as well.
    qInstallMessageHandler(quietQtNotes);
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Ovrane"));
    QCoreApplication::setApplicationVersion(QStringLiteral(OVRANE_VERSION_TEXT));
    // Zeroed flags leave SA_RESTART out, so a signal makes a blocking system call return with
    // EINTR instead of resuming it.
    struct sigaction action = {};
    action.sa_handler = onInterrupt;
    ::sigaction(SIGINT, &action, nullptr);
    ::sigaction(SIGTERM, &action, nullptr);

    const QString workingDirectory = QDir::currentPath();
    CliArguments arguments = CliArguments::parse(app.arguments().mid(1), workingDirectory);
    if (!arguments.error.isEmpty()) {
        tell(arguments.error);
        if (arguments.command)
            write(stderr, "Utilisation : " + CliHelp::usageLine(*arguments.command) + '\n');
        else
            write(stderr, "« ovrane-cli --help » liste les commandes.\n");
        return CliHelp::usage;
    }
    if (arguments.version) {
        write(stdout, "ovrane-cli " + QCoreApplication::applicationVersion().toUtf8() + '\n');
        return CliHelp::done;
    }
    if (!arguments.completionShell.isEmpty()) {
        if (arguments.completionShell != QLatin1String("bash")) {
            tell(QStringLiteral("Seule la complétion de bash est disponible."));
            return CliHelp::usage;
        }
        write(stdout, CliHelp::bashCompletion());
        return CliHelp::done;
    }
    if (arguments.completionFormatsOf) {
        const bool testing = arguments.uiTesting || UITestingDetection::isRunningUITests(QStringList(), QProcessEnvironment::systemEnvironment());
        const QStringList formats = CliCompletion::formatsOf(CliCompletion::shellWord(*arguments.completionFormatsOf), testing);
        // No formats prints nothing, not even an empty line, and still counts as success.
        if (!formats.isEmpty())
            write(stdout, formats.join(QLatin1Char('\n')).toUtf8() + '\n');
        return CliHelp::done;
    }
    // Help that was asked for is a result, on stdout with success; a missing command shows the
    // same kind of text on stderr as a usage error. Below this block arguments.command has a
    // value, which the later dereferences rely on.
    if (arguments.help || !arguments.command) {
        write(arguments.help ? stdout : stderr, arguments.command ? CliHelp::of(*arguments.command) : CliHelp::general());
        return arguments.help ? CliHelp::done : CliHelp::usage;
    }
    // Asks for one parameter per turn until none is missing. An answer that assign() refuses ends
    // the command; it is not asked for again.
    while (const CliCommand::Parameter* missing = arguments.missingParameter()) {
        const QString question = CliCommand::question(*arguments.command, *missing);
        const std::optional<QString> answer = ask(question);
        // Tested before the answer, because ask() also returns none when interrupted and that must
        // not be reported as a usage error.
        if (interrupted)
            return CliHelp::interrupted;
        if (!answer) {
            // The unanswered question doubles as the error message, so a script learns which
            // parameter it left out.
            tell(question);
            return CliHelp::usage;
        }
        if (!arguments.assign(*missing, *answer, workingDirectory)) {
            tell(arguments.error);
            return CliHelp::usage;
        }
    }
    // A conversion without a destination writes into the working folder.
    if (arguments.command->intent == QLatin1String(IntentNames::convert) && !arguments.parameters.contains(QLatin1String(IntentNames::Parameter::output)))
        arguments.parameters.insert(QLatin1String(IntentNames::Parameter::output), workingDirectory);

    IntentRequest request;
    request.intent = QLatin1String(arguments.command->intent);
    request.parameters = arguments.parameters;
    const bool uiTesting = arguments.uiTesting || UITestingDetection::isRunningUITests(QStringList(), QProcessEnvironment::systemEnvironment());
    CliClient client({uiTesting, {}, 15000});
    // A long intent says that it started and how far it went, for people.
    const bool quiet = arguments.quiet;
    const std::optional<IntentReply> reply = client.send(request, interrupted, [quiet](const IntentReply& note) {
        if (!quiet && !note.message.isEmpty())
            write(stderr, note.message.toUtf8() + '\n');
    });
    if (!reply) {
        // No reply at all is handled here; a reply that reports a failure is still a reply and is
        // handled further down.
        switch (client.failure()) {
        case CliClient::Failure::interrupted:
            return CliHelp::interrupted;
        case CliClient::Failure::notStarted:
            tell(QStringLiteral("Ovrane n'a pas pu démarrer (est-ce qu'un affichage est disponible ?)."));
            return CliHelp::unreachable;
        case CliClient::Failure::unreadableReply:
            tell(QStringLiteral("La réponse d'Ovrane est illisible."));
            return CliHelp::failed;
        default:
            tell(QStringLiteral("Ovrane ne répond pas."));
            return CliHelp::unreachable;
        }
    }
    if (reply->status == IntentReply::Status::done) {
        // An intent without a value leaves stdout empty rather than printing a null.
        if (!reply->value.isUndefined() && !reply->value.isNull())
            write(stdout, arguments.json ? CliOutput::jsonText(reply->value) : CliOutput::humanText(reply->value));
        if (!arguments.quiet && !reply->message.isEmpty())
            write(stderr, reply->message.toUtf8() + '\n');
        return CliHelp::done;
    }
    // Unlike notes and the closing message, an error is told even when quiet.
    tell(reply->message);
    // With JSON output the candidates go to stdout although the command fails, so that a script
    // can read them and choose.
    if (!reply->candidates.isEmpty())
        write(arguments.json ? stdout : stderr, arguments.json ? CliOutput::jsonText(reply->candidates) : CliOutput::candidatesText(reply->candidates));
    if (reply->status == IntentReply::Status::usage)
        write(stderr, "Utilisation : " + CliHelp::usageLine(*arguments.command) + '\n');
    return exitCodeOf(reply->status);
}
