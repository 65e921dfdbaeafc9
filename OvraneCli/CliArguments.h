#pragma once

#include "CliCommand.h"

#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <optional>

// One command line of ovrane-cli read against the command table: the global options, the
// subcommand and the parameters given so far (paths made absolute against the working
// folder). Nothing here talks to the application or reads the terminal.
struct CliArguments {
    bool json = false;
    bool quiet = false;
    bool help = false;
    bool version = false;
    bool uiTesting = false;
    QString completionShell; // "--completion bash"
    // "--completion-formats WORD": the completion asks what the object typed (as the shell holds
    // the word) can become.
    std::optional<QString> completionFormatsOf;
    const CliCommand::Command* command = nullptr;
    QVariantMap parameters;
    // Why the line cannot be understood (empty when it can).
    QString error;

    static CliArguments parse(const QStringList& arguments, const QString& workingDirectory);

    // The first required parameter still missing, if any.
    const CliCommand::Parameter* missingParameter() const;
    // Sets a parameter from text as a person typed it; false with `error` set when it does not fit.
    bool assign(const CliCommand::Parameter& parameter, const QString& text, const QString& workingDirectory);
};
