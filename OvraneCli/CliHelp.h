#pragma once

#include "CliCommand.h"

#include <QByteArray>

// The help pages and the shell completion of ovrane-cli, written from the command table.
namespace CliHelp {

QByteArray general();
QByteArray of(const CliCommand::Command& command);
QByteArray usageLine(const CliCommand::Command& command);
// A bash completion script ("complete -F …") for every subcommand, option and fixed choice.
QByteArray bashCompletion();

// The exit codes, documented in the general help.
enum ExitCode { done = 0, failed = 1, usage = 2, notFound = 3, unreachable = 4, interrupted = 130 };

} // namespace CliHelp
