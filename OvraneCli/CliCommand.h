#pragma once

#include <QList>
#include <QString>

// The subcommands of ovrane-cli, one per intent, as one table: their names, the intent each
// asks for, their parameters and their help. The parser, the help pages and the shell
// completion are all read from it; the question asked for a missing parameter is the intent's
// own (IntentQuestions), the one the application answers with.
namespace CliCommand {

enum class Kind {
    text,    // words as given
    object,  // an identifier, an ovrane://object/ID address or a name
    folder,  // a folder, made absolute against the working folder
    file,    // a file, made absolute
    path,    // where to write (a folder or a file), made absolute
    integer, // a whole number
    format,  // a model file format ("stl", "obj"…): the object says which it can become
    place,   // a place of the main window
};

struct Parameter {
    const char* key;       // the intent's parameter
    const char* label;     // as shown in the usage line ("OBJET"), UTF-8
    Kind kind;
    bool required;         // asked on a terminal when missing
    const char* option;    // "--output": given as an option rather than in position
    bool restOfLine;       // the last positional parameter takes every remaining word
};

struct Command {
    const char* name;
    const char* intent;
    const char* summary;
    QList<Parameter> parameters;
    const char* details; // a sentence more for its help page (may be empty)
};

const QList<Command>& all();
const Command* find(const QString& name);

// The question asked for the parameter of the command (IntentQuestions).
QString question(const Command& command, const Parameter& parameter);
QString label(const Parameter& parameter);

// The words a parameter of that kind completes to, when it has a fixed list (the conversion
// targets for a format).
QStringList fixedChoices(Kind kind);
// Whether the word is one of the parameter kind's (any model file format for a format).
bool isChoice(Kind kind, const QString& word);

} // namespace CliCommand
