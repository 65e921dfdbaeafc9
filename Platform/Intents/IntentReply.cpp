/*
 * Builds replies and carries them to and from compact JSON. encode() and decode() share the
 * version key and number of IntentRequest, and both pass the status through one table of names, so
 * what one side writes the other can read. decode() gives either a whole reply or none.
 */
#include "Intents/IntentReply.h"

#include "Intents/IntentRequest.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <array>
#include <utility>

namespace {

// A new status needs a row here and a larger array size: without a row encode() writes an empty
// status, which decode() refuses.
constexpr std::array<std::pair<IntentReply::Status, const char*>, 7> statusNames{{
    {IntentReply::Status::done, "done"},
    {IntentReply::Status::failed, "failed"},
    {IntentReply::Status::usage, "usage"},
    {IntentReply::Status::notFound, "notFound"},
    {IntentReply::Status::ambiguous, "ambiguous"},
    {IntentReply::Status::busy, "busy"},
    {IntentReply::Status::progress, "progress"},
}};

} // namespace

IntentReply IntentReply::done(QJsonValue value, QString message)
{
    IntentReply reply;
    reply.value = std::move(value);
    reply.message = std::move(message);
    return reply;
}

IntentReply IntentReply::failure(Status status, QString message)
{
    IntentReply reply;
    reply.status = status;
    reply.message = std::move(message);
    return reply;
}

// Borrows failure() only to set a status and a message; isFinal() is false for the result.
IntentReply IntentReply::progressNote(QString message)
{
    return failure(Status::progress, std::move(message));
}

QString IntentReply::statusName(Status status)
{
    for (const auto& [known, name] : statusNames)
        if (known == status)
            return QLatin1String(name);
    return {};
}

std::optional<IntentReply::Status> IntentReply::statusFromName(const QString& name)
{
    for (const auto& [status, known] : statusNames)
        if (name == QLatin1String(known))
            return status;
    return std::nullopt;
}

QByteArray IntentReply::encode() const
{
    QJsonObject object;
    object.insert(QLatin1String(IntentRequest::versionKey), IntentRequest::protocolVersion);
    object.insert(QStringLiteral("status"), statusName(status));
    if (!message.isEmpty())
        object.insert(QStringLiteral("message"), message);
    // A default QJsonValue is null, not undefined, so a reply made without a value still goes out
    // with "value":null. Only an undefined value, such as decode() leaves when the key is absent,
    // is omitted.
    if (!value.isUndefined())
        object.insert(QStringLiteral("value"), value);
    if (!candidates.isEmpty())
        object.insert(QStringLiteral("candidates"), candidates);
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

std::optional<IntentReply> IntentReply::decode(const QByteArray& bytes)
{
    if (bytes.isEmpty() || bytes.size() > maximumEncodedSize)
        return std::nullopt;
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    const QJsonObject object = document.object();
    if (object.value(QLatin1String(IntentRequest::versionKey)).toDouble() != IntentRequest::protocolVersion)
        return std::nullopt;
    const auto status = statusFromName(object.value(QStringLiteral("status")).toString());
    if (!status)
        return std::nullopt;
    const QJsonValue message = object.value(QStringLiteral("message"));
    const QJsonValue candidates = object.value(QStringLiteral("candidates"));
    // Both keys may be absent, since encode() omits them when empty, but one that is present must
    // have the right type; a null message is refused too.
    if ((!message.isUndefined() && !message.isString()) || (!candidates.isUndefined() && !candidates.isArray()))
        return std::nullopt;
    IntentReply reply;
    reply.status = *status;
    // An absent message becomes an empty string, and absent candidates an empty array.
    reply.message = message.toString();
    reply.value = object.value(QStringLiteral("value"));
    reply.candidates = candidates.toArray();
    return reply;
}
