/*
 * Turns the folder's format description and each computer's description into indented JSON, and
 * reads them back under strict checks. Both readers go through objectOf for the size and syntax
 * checks, then test the members and return nothing on a failure, so a caller gets a whole
 * structure or none. 64-bit numbers are written as decimal texts and read back by count, since a
 * JSON number handled as a double loses exactness above 2^53.
 */
#include "Sync/SyncDescriptions.h"

#include "Sync/SyncNames.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace {

std::optional<QJsonObject> objectOf(QByteArrayView bytes)
{
    // The size is tested before toByteArray copies the bytes and the parser runs, so an oversized
    // file costs neither.
    if (bytes.size() > SyncDescriptions::maximumSize)
        return std::nullopt;
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(bytes.toByteArray(), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    return document.object();
}

// Takes a decimal text of zero or more: "17" gives 17, while "-1", "abc", an absent member and the
// bare JSON number 17 give nothing.
std::optional<qint64> count(const QJsonValue& value)
{
    if (!value.isString())
        return std::nullopt;
    bool ok = false;
    const qint64 number = value.toString().toLongLong(&ok);
    if (!ok || number < 0)
        return std::nullopt;
    return number;
}

} // namespace

namespace SyncDescriptions {

QByteArray write(const Format& format)
{
    QJsonObject object;
    object.insert(QStringLiteral("format"), format.format);
    object.insert(QStringLiteral("catalogue"), format.catalogue);
    // Left out when unknown; readFormat turns the absence back into 0.
    if (format.created > 0)
        object.insert(QStringLiteral("created"), QString::number(format.created));
    return QJsonDocument(object).toJson(QJsonDocument::Indented);
}

std::optional<Format> readFormat(QByteArrayView bytes)
{
    const std::optional<QJsonObject> object = objectOf(bytes);
    if (!object)
        return std::nullopt;
    const QJsonValue format = object->value(QStringLiteral("format"));
    const QJsonValue catalogue = object->value(QStringLiteral("catalogue"));
    // toInt gives 0 for a number that is not a whole int, so 1.5 fails because 1.5 != 0. A format
    // above 1 passes and is returned as it is. A catalogue that is not a text becomes an empty one
    // and fails the identifier's length test.
    if (!format.isDouble() || format.toDouble() != double(format.toInt()) || format.toInt() < 1
        || !SyncNames::isDeviceIdentifier(catalogue.toString()))
        return std::nullopt;
    // Optional: files written before it was kept have none.
    const QJsonValue created = object->value(QStringLiteral("created"));
    // Absence means 0, but a member that is present and malformed refuses the whole file.
    const std::optional<qint64> when = created.isUndefined() ? std::optional<qint64>(0) : count(created);
    if (!when)
        return std::nullopt;
    return Format{format.toInt(), catalogue.toString(), *when};
}

QByteArray write(const Device& device)
{
    QJsonObject cursors;
    for (auto it = device.cursors.cbegin(); it != device.cursors.cend(); ++it)
        cursors.insert(it.key(), QString::number(it.value()));
    QJsonObject object;
    object.insert(QStringLiteral("device"), device.device);
    object.insert(QStringLiteral("lastSequence"), QString::number(device.lastSequence));
    object.insert(QStringLiteral("cursors"), cursors);
    object.insert(QStringLiteral("updated"), QString::number(device.updated));
    // An empty catalogue must not be written: readDevice accepts the member's absence but refuses
    // a present value that is not an identifier.
    if (!device.catalogue.isEmpty())
        object.insert(QStringLiteral("catalogue"), device.catalogue);
    return QJsonDocument(object).toJson(QJsonDocument::Indented);
}

std::optional<Device> readDevice(QByteArrayView bytes)
{
    const std::optional<QJsonObject> object = objectOf(bytes);
    if (!object)
        return std::nullopt;
    Device device;
    device.device = object->value(QStringLiteral("device")).toString();
    const std::optional<qint64> last = count(object->value(QStringLiteral("lastSequence")));
    const std::optional<qint64> updated = count(object->value(QStringLiteral("updated")));
    const QJsonValue cursors = object->value(QStringLiteral("cursors"));
    // The cursors object must be there, but it may be empty.
    if (!SyncNames::isDeviceIdentifier(device.device) || !last || !updated || !cursors.isObject())
        return std::nullopt;
    device.lastSequence = *last;
    device.updated = *updated;
    // Optional: descriptions written before it was kept have none.
    const QJsonValue catalogue = object->value(QStringLiteral("catalogue"));
    if (!catalogue.isUndefined()) {
        if (!SyncNames::isDeviceIdentifier(catalogue.toString()))
            return std::nullopt;
        device.catalogue = catalogue.toString();
    }
    const QJsonObject table = cursors.toObject();
    for (auto it = table.constBegin(); it != table.constEnd(); ++it) {
        const std::optional<qint64> cursor = count(it.value());
        // One bad cursor refuses the whole description, so a partial table is never returned.
        if (!cursor || !SyncNames::isDeviceIdentifier(it.key()))
            return std::nullopt;
        device.cursors.insert(it.key(), *cursor);
    }
    return device;
}

} // namespace SyncDescriptions
