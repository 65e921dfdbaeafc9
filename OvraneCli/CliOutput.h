#pragma once

#include "Intents/IntentReply.h"

#include <QByteArray>
#include <QJsonValue>

// How ovrane-cli writes a reply: data on standard output (JSON with --json, lines for people
// otherwise), the sentence for people and the errors on standard error.
namespace CliOutput {

// The text for people of a reply's value: entities one per line ("ID<TAB>name<TAB>format"),
// one entity as labelled lines, formats as "id<TAB>name", a path, a number, "oui"/"non".
QByteArray humanText(const QJsonValue& value);
QByteArray jsonText(const QJsonValue& value);
// Candidates of an ambiguous name, for people.
QByteArray candidatesText(const QJsonArray& candidates);

} // namespace CliOutput
