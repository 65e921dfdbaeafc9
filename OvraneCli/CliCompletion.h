#pragma once

#include <QString>
#include <QStringList>

// What the shell completion asks of the program while a person types: the formats the object
// already on the line can become. Never starts Ovrane and never waits long: a completion that
// cannot know offers what it offered before.
namespace CliCompletion {

// A word as the shell holds it while completing (quotes and backslashes as typed) made the text
// it stands for: '…' as it stands, "…" with a backslash before " \ $ ` taken for that
// character, a backslash elsewhere for the character after it; an unfinished quote ends with
// the word. Nothing is expanded.
QString shellWord(const QString& typed);

// The formats the object can become, as `formats OBJET` answers, when Ovrane runs; those any
// object can become when the word names no single object; every conversion format when no
// Ovrane answers within a second or two. Identifiers only (letters and digits).
QStringList formatsOf(const QString& object, bool uiTesting);

} // namespace CliCompletion
