/*
 * Works out which formats to offer for a word that is still being typed. The word is first freed
 * of its shell quoting, then the running application is asked about that object, then about
 * objects in general if it refused, and a fixed list serves when no usable answer came. Nothing is
 * kept between calls.
 */
#include "CliCompletion.h"

#include "CliClient.h"
#include "CliCommand.h"
#include "Intents/IntentNames.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QRegularExpression>

#include <atomic>

namespace CliCompletion {

namespace {

// The `formats` intent's reply, for the object or (empty) for any object; none when Ovrane did
// not answer in time.
std::optional<IntentReply> askFormats(const QString& object, bool uiTesting)
{
    CliClient::Options options;
    options.uiTesting = uiTesting;
    // A key press waits on this call: with no instance running it gives up at once, a busy answer
    // is not asked again, and a silent application costs two seconds at most.
    options.startWhenNotRunning = false;
    options.busyRetries = 0;
    options.replyPatienceMs = 2000;
    CliClient client(options);
    IntentRequest request;
    request.intent = QLatin1String(IntentNames::formats);
    if (!object.isEmpty())
        request.parameters.insert(QLatin1String(IntentNames::Parameter::target), object);
    const std::atomic<bool> never{false};
    return client.send(request, never);
}

// The identifiers of a `formats` reply: each is handed to the shell's word list, which expands
// it, so plain identifiers only.
QStringList identifiers(const IntentReply& reply)
{
    // An id that is missing reads as empty and fails the `+`; one with a capital, a space or a `$`
    // is dropped too, without an error.
    static const QRegularExpression plain(QStringLiteral("^[a-z0-9]+$"));
    QStringList formats;
    for (const QJsonValue& format : reply.value.toArray()) {
        const QString id = format.toObject().value(QLatin1String("id")).toString();
        if (plain.match(id).hasMatch())
            formats.append(id);
    }
    return formats;
}

} // namespace

QString shellWord(const QString& typed)
{
    QString word;
    enum class Quote { none, single, dual } quote = Quote::none;
    for (qsizetype i = 0; i < typed.size(); ++i) {
        const QChar c = typed.at(i);
        switch (quote) {
        case Quote::single:
            if (c == QLatin1Char('\''))
                quote = Quote::none;
            else
                word += c;
            break;
        case Quote::dual:
            if (c == QLatin1Char('"')) {
                quote = Quote::none;
            } else if (c == QLatin1Char('\\') && i + 1 < typed.size()
                       && QStringLiteral("\"\\$`").contains(typed.at(i + 1))) {
                word += typed.at(++i);
            } else {
                word += c;
            }
            break;
        case Quote::none:
            // A backslash that ends the word outside quotes has nothing to protect and is dropped;
            // inside double quotes it is kept.
            if (c == QLatin1Char('\''))
                quote = Quote::single;
            else if (c == QLatin1Char('"'))
                quote = Quote::dual;
            else if (c == QLatin1Char('\\') && i + 1 < typed.size())
                word += typed.at(++i);
            else if (c != QLatin1Char('\\'))
                word += c;
            break;
        }
    }
    return word;
}

QStringList formatsOf(const QString& object, bool uiTesting)
{
    // The second request is sent only after a first answer came, so an absent application is not
    // waited for twice.
    std::optional<IntentReply> reply = askFormats(object, uiTesting);
    // A word that names no single object: what any object can become.
    if (reply && reply->status != IntentReply::Status::done && !object.isEmpty())
        reply = askFormats(QString(), uiTesting);
    if (!reply || reply->status != IntentReply::Status::done)
        return CliCommand::fixedChoices(CliCommand::Kind::format);
    // An empty list from a completed reply is returned as it is: the fixed list replaces a failed
    // answer, not an empty one.
    return identifiers(*reply);
}

} // namespace CliCompletion
