/*
 * Reads a glTF file's details by first isolating its JSON text through GLBContainer, then parsing
 * that text and collecting counts, strings and buffer lengths from the root object. Only an
 * unusable container or JSON text makes the whole read fail. A member that is absent or of the
 * wrong type gives an empty value or zero, and the other details are still returned.
 */
#include "Formats/GLTFDetailsReader.h"

#include "Formats/GLBContainer.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <limits>

namespace GLTFDetailsReader {
namespace {

// Does not convert other types: a version written as the number 2.0 gives none, while an empty
// string is kept as a value.
std::optional<QString> stringMember(const QJsonObject& object, QLatin1String key)
{
    const QJsonValue value = object.value(key);
    if (!value.isString())
        return std::nullopt;
    return value.toString();
}

// Elements are not checked, so an array holding nulls still counts its full length.
std::int64_t arrayCount(const QJsonObject& root, QLatin1String key)
{
    const QJsonValue value = root.value(key);
    return value.isArray() ? value.toArray().size() : 0;
}

// The member when it is an array of strings only; otherwise an empty list.
QStringList stringArray(const QJsonObject& root, QLatin1String key)
{
    const QJsonValue value = root.value(key);
    if (!value.isArray())
        return {};
    QStringList names;
    for (const QJsonValue element : value.toArray()) {
        // One element of another type discards the names already gathered: ["A", 3] gives an empty
        // list, not ["A"].
        if (!element.isString())
            return {};
        names.append(element.toString());
    }
    return names;
}

// Sum of the buffers' whole-number byte lengths, saturated at the 64-bit maximum.
std::int64_t bufferByteCount(const QJsonObject& root)
{
    const QJsonValue buffers = root.value(QLatin1String("buffers"));
    if (!buffers.isArray())
        return 0;
    const QJsonArray array = buffers.toArray();
    // Checked in full before summing, so one entry that is not an object makes the total 0 instead
    // of a partial sum.
    for (const QJsonValue buffer : array)
        if (!buffer.isObject())
            return 0;
    std::int64_t sum = 0;
    // Marks a length that is absent or not a whole number. toInteger returns it for a value such
    // as 12.5, and that buffer is then left out of the sum.
    constexpr std::int64_t noValue = std::numeric_limits<std::int64_t>::min();
    for (const QJsonValue buffer : array) {
        const QJsonValue length = buffer.toObject().value(QLatin1String("byteLength"));
        const std::int64_t bytes = length.isDouble() ? length.toInteger(noValue) : noValue;
        if (bytes == noValue)
            continue;
        // On overflow the builtin leaves the wrapped result in sum, so it is replaced; the sign of
        // the added value tells which limit was crossed.
        if (__builtin_add_overflow(sum, bytes, &sum))
            sum = bytes > 0 ? std::numeric_limits<std::int64_t>::max() : std::numeric_limits<std::int64_t>::min();
    }
    return sum;
}

std::optional<GLTFDetails> parse(QByteArrayView json, bool isBinary)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(json.toByteArray(), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    const QJsonObject root = document.object();
    GLTFDetails details;
    details.isBinary = isBinary;
    const QJsonValue asset = root.value(QLatin1String("asset"));
    // The asset object is not required: without it the three texts stay empty and the counts are
    // still read.
    if (asset.isObject()) {
        const QJsonObject object = asset.toObject();
        details.version = stringMember(object, QLatin1String("version"));
        details.generator = stringMember(object, QLatin1String("generator"));
        details.copyright = stringMember(object, QLatin1String("copyright"));
    }
    details.bufferByteCount = bufferByteCount(root);
    details.sceneCount = arrayCount(root, QLatin1String("scenes"));
    details.nodeCount = arrayCount(root, QLatin1String("nodes"));
    details.meshCount = arrayCount(root, QLatin1String("meshes"));
    details.materialCount = arrayCount(root, QLatin1String("materials"));
    details.imageCount = arrayCount(root, QLatin1String("images"));
    details.animationCount = arrayCount(root, QLatin1String("animations"));
    details.extensionsUsed = stringArray(root, QLatin1String("extensionsUsed"));
    details.extensionsRequired = stringArray(root, QLatin1String("extensionsRequired"));
    return details;
}

} // namespace

std::optional<GLTFDetails> read(QByteArrayView content)
{
    // Asked separately because the parts do not record which form they came from.
    const bool isBinary = GLBContainer::hasMagic(content);
    const std::optional<GLBContainer::Parts> parts = GLBContainer::split(content);
    // The limit applies to the JSON after splitting, so a large BIN chunk does not count against
    // it.
    if (!parts || parts->json.size() > maxJSONByteCount)
        return std::nullopt;
    return parse(parts->json, isBinary);
}

} // namespace GLTFDetailsReader
