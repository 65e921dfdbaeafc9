/*
 * Writes a request as a JSON object of version, intent and parameters, and reads it back under
 * strict limits. objectOf() does the size check and the parsing for both isIntentMessage() and
 * decode(); decode() then checks the version, the shape and each parameter, and stops at the first
 * thing it refuses. The typed readers look up the resulting map without converting between types.
 */
#include "Intents/IntentRequest.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace {

constexpr char intentKey[] = "intent";
constexpr char parametersKey[] = "parameters";

// Integers travel as JSON numbers: only those a double holds exactly are taken.
constexpr double largestExactInteger = 9007199254740992.0; // 2^53

std::optional<QJsonObject> objectOf(const QByteArray& bytes)
{
    // The size is checked before parsing, so an oversized line costs no parsing work.
    if (bytes.isEmpty() || bytes.size() > IntentRequest::maximumEncodedSize)
        return std::nullopt;
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    return document.object();
}

std::optional<QVariant> parameterValue(const QJsonValue& value)
{
    switch (value.type()) {
    case QJsonValue::String: {
        const QString text = value.toString();
        // The length counts UTF-16 units, not bytes. A text holding a null character is refused
        // whole.
        if (text.size() > IntentRequest::maximumTextLength || text.contains(QChar(0)))
            return std::nullopt;
        return QVariant(text);
    }
    case QJsonValue::Bool:
        return QVariant(value.toBool());
    case QJsonValue::Double: {
        const double number = value.toDouble();
        // The first test catches NaN, which differs from itself. The range tests must come before
        // the cast, because casting a double that qint64 cannot hold is undefined. The last one
        // refuses fractions: 2.5 becomes 2 and no longer matches, while 3.0 passes as 3.
        if (number != number || number > largestExactInteger || number < -largestExactInteger || qint64(number) != number)
            return std::nullopt;
        return QVariant(qint64(number));
    }
    default:
        return std::nullopt;
    }
}

} // namespace

QByteArray IntentRequest::encode() const
{
    QJsonObject parameterObject;
    for (auto it = parameters.cbegin(); it != parameters.cend(); ++it) {
        switch (it.value().typeId()) {
        case QMetaType::Bool:
            parameterObject.insert(it.key(), it.value().toBool());
            break;
        case QMetaType::LongLong:
        case QMetaType::Int:
            parameterObject.insert(it.key(), it.value().toLongLong());
            break;
        default:
            // Any type other than a Boolean or these integers goes out as its text, so the peer
            // reads it back as a string.
            parameterObject.insert(it.key(), it.value().toString());
        }
    }
    QJsonObject object;
    object.insert(QLatin1String(versionKey), version);
    object.insert(QLatin1String(intentKey), intent);
    object.insert(QLatin1String(parametersKey), parameterObject);
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

bool IntentRequest::isIntentMessage(const QByteArray& bytes)
{
    const auto object = objectOf(bytes);
    return object && object->contains(QLatin1String(versionKey));
}

IntentRequest::Decoded IntentRequest::decode(const QByteArray& bytes)
{
    const auto object = objectOf(bytes);
    if (!object || !object->contains(QLatin1String(versionKey)))
        return {std::nullopt, DecodeError::notAnIntent};
    const QJsonValue version = object->value(QLatin1String(versionKey));
    // The version is judged before the rest, so a peer with another layout is told about its
    // version and not about its shape: 2 gives unsupportedVersion, whereas the string "1" gives
    // malformed.
    if (!version.isDouble() || version.toDouble() != double(protocolVersion))
        return {std::nullopt, version.isDouble() ? DecodeError::unsupportedVersion : DecodeError::malformed};
    // The version key is present by now, so a size of 3 together with the two type checks below
    // leaves no room for an unknown key. An empty Decoded, here and below, means malformed through
    // its default error.
    if (object->size() != 3)
        return {};
    const QJsonValue intent = object->value(QLatin1String(intentKey));
    const QJsonValue parameters = object->value(QLatin1String(parametersKey));
    if (!intent.isString() || !parameters.isObject())
        return {};
    IntentRequest request;
    request.intent = intent.toString();
    if (request.intent.isEmpty() || request.intent.size() > maximumIntentLength)
        return {};
    const QJsonObject parameterObject = parameters.toObject();
    if (parameterObject.size() > maximumParameterCount)
        return {};
    for (auto it = parameterObject.constBegin(); it != parameterObject.constEnd(); ++it) {
        if (it.key().isEmpty() || it.key().size() > maximumParameterKeyLength)
            return {};
        auto value = parameterValue(it.value());
        // One bad value refuses the whole request, so no intent runs with a parameter silently
        // dropped.
        if (!value)
            return {};
        request.parameters.insert(it.key(), std::move(*value));
    }
    return {std::move(request), DecodeError::malformed};
}

std::optional<QString> IntentRequest::text(const QString& key) const
{
    const auto it = parameters.constFind(key);
    // The stored type must match exactly; QVariant would otherwise turn the number 5 into the text
    // "5".
    if (it == parameters.cend() || it->typeId() != QMetaType::QString)
        return std::nullopt;
    return it->toString();
}

std::optional<qint64> IntentRequest::integer(const QString& key) const
{
    const auto it = parameters.constFind(key);
    // decode() stores qint64 values; Int is accepted as well for a request filled in directly with
    // a plain int.
    if (it == parameters.cend() || (it->typeId() != QMetaType::LongLong && it->typeId() != QMetaType::Int))
        return std::nullopt;
    return it->toLongLong();
}

std::optional<bool> IntentRequest::boolean(const QString& key) const
{
    const auto it = parameters.constFind(key);
    // Without the type test, toBool() would also turn numbers and texts into an answer.
    if (it == parameters.cend() || it->typeId() != QMetaType::Bool)
        return std::nullopt;
    return it->toBool();
}
