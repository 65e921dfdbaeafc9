/*
 * Turns attribute values into SQLite columns and back, and converts and compares them as
 * QVariants. Writing goes through bind(); reading is split into readRaw(), which fetches a column
 * untouched, and decode(), which makes the Qt value, so that StoredRow can keep the raw form and
 * leave decoding for later. The switches over the attribute type have to agree: a date bound as
 * integer milliseconds must be fetched as an integer and decoded from milliseconds. Nothing is
 * kept between calls.
 */
#include "Persistence/ValueCoding.h"

#include "Persistence/Database.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QStringDecoder>
#include <QStringList>
#include <QTimeZone>
#include <QUrl>

#include <algorithm>
#include <cstring>
#include <optional>

namespace {

// The type a valid value has after coerce() and decode(). The switch has no default, so a compiler
// that checks enum switches can report an attribute type left out here.
QMetaType metaTypeFor(AttributeType type)
{
    switch (type) {
    case AttributeType::string:
        return QMetaType::fromType<QString>();
    case AttributeType::integer:
        return QMetaType::fromType<qint64>();
    case AttributeType::real:
        return QMetaType::fromType<double>();
    case AttributeType::boolean:
        return QMetaType::fromType<bool>();
    case AttributeType::date:
        return QMetaType::fromType<QDateTime>();
    case AttributeType::url:
        return QMetaType::fromType<QUrl>();
    case AttributeType::data:
        return QMetaType::fromType<QByteArray>();
    case AttributeType::stringList:
        return QMetaType::fromType<QStringList>();
    }
    return {};
}

} // namespace

QVariant ValueCoding::coerce(const AttributeDescription& attribute, const QVariant& value)
{
    const QMetaType target = metaTypeFor(attribute.type);
    if (!value.isValid()) {
        if (attribute.optional)
            return {};
        // A valid QVariant holding a default-constructed value: 0 for an integer, an empty list
        // for a string list.
        return QVariant(target);
    }
    // Only an exact type match skips conversion: a QVariant holding an int goes on for an integer
    // attribute and comes out as qint64.
    if (value.metaType() == target)
        return value;
    switch (attribute.type) {
    case AttributeType::string:
        return value.toString();
    case AttributeType::integer:
        // A value that cannot be converted ends as the fallback of QVariant's conversion: the text
        // "abc" becomes 0.
        return QVariant::fromValue<qint64>(value.toLongLong());
    case AttributeType::real:
        return value.toDouble();
    case AttributeType::boolean:
        return value.toBool();
    case AttributeType::date:
        return value.toDateTime();
    case AttributeType::url:
        return value.toUrl();
    case AttributeType::data:
        return value.toByteArray();
    case AttributeType::stringList:
        return value.toStringList();
    }
    return {};
}

QByteArray ValueCoding::encodeStringList(const QStringList& list)
{
    // These two bytes are the shortest stored list, which the size test in decodeStringList()
    // relies on.
    if (list.isEmpty())
        return QByteArrayLiteral("[]");
    // Compact output has no white space between its tokens, as scanStringArray() requires: two
    // entries give ["a","b"].
    return QJsonDocument(QJsonArray::fromStringList(list)).toJson(QJsonDocument::Compact);
}

namespace {

// A UTF-8 run as text; none when it is not valid UTF-8 (the general reader refuses those).
std::optional<QString> utf8Text(const char* data, qsizetype size)
{
    // Bytes below 0x80 mean the same in Latin-1 and UTF-8, so plain ASCII is widened without a
    // decoder. An empty run passes this test too and gives an empty string.
    const bool ascii = std::all_of(data, data + size, [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    if (ascii)
        return QString::fromLatin1(data, size);
    // Stateless makes a sequence cut off at the end of the run an error; otherwise the decoder
    // would hold it back, waiting for more input.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder(QByteArrayView(data, size));
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

// The common shape of a stored list, a compact JSON array of strings, read in one pass;
// anything else (numbers, nesting, white space, a malformed text) answers nothing and the
// general JSON reader decides.
std::optional<QStringList> scanStringArray(const QByteArray& json)
{
    const char* p = json.constData();
    const char* const end = p + json.size();
    if (p == end || *p++ != '[')
        return std::nullopt;
    QStringList list;
    // The closing bracket must be the last byte, so "[]" followed by anything goes to the general
    // reader.
    if (p != end && *p == ']')
        return ++p == end ? std::optional(list) : std::nullopt;
    QByteArray utf8;
    // Each turn reads one string and the separator after it. After a comma the next byte has to
    // open a string, so ["a",] is turned down at the top of the next turn.
    while (p != end) {
        if (*p++ != '"')
            return std::nullopt;
        const char* run = p;
        // The cast matters where char is signed: a byte of a multi-byte character would be
        // negative, compare below 0x20 and end the run as if it were a control character.
        while (p != end && *p != '"' && *p != '\\' && static_cast<unsigned char>(*p) >= 0x20)
            ++p;
        // No escape was met, so the text is decoded straight from the input without a copy in
        // between.
        if (p != end && *p == '"') {
            auto text = utf8Text(run, p - run);
            if (!text)
                return std::nullopt;
            list.append(*text);
            ++p;
        } else {
            // Escapes: decoded into UTF-8, then the whole string at once.
            utf8 = QByteArray(run, p - run);
            // Goes on from where the run stopped, which is a backslash, a control character or the
            // end. For a\nb the buffer starts as "a", then gains a line feed and "b".
            while (p != end && *p != '"') {
                if (static_cast<unsigned char>(*p) < 0x20)
                    return std::nullopt;
                if (*p != '\\') {
                    utf8.append(*p++);
                    continue;
                }
                // A backslash as the last byte has nothing to escape.
                if (++p == end)
                    return std::nullopt;
                const char escape = *p++;
                switch (escape) {
                case '"': utf8.append('"'); break;
                case '\\': utf8.append('\\'); break;
                case '/': utf8.append('/'); break;
                case 'b': utf8.append('\b'); break;
                case 'f': utf8.append('\f'); break;
                case 'n': utf8.append('\n'); break;
                case 'r': utf8.append('\r'); break;
                case 't': utf8.append('\t'); break;
                default:
                    return std::nullopt; // \u and anything unknown: the general reader
                }
            }
            // The input ended before the closing quote.
            if (p == end)
                return std::nullopt;
            ++p;
            auto text = utf8Text(utf8.constData(), utf8.size());
            if (!text)
                return std::nullopt;
            list.append(*text);
        }
        if (p == end)
            return std::nullopt;
        // Only a comma or the final bracket may follow a string; a space here already leaves the
        // fast path.
        const char next = *p++;
        if (next == ']')
            return p == end ? std::optional(list) : std::nullopt;
        if (next != ',')
            return std::nullopt;
    }
    // Reached when the input stops after the opening bracket or after a comma.
    return std::nullopt;
}

} // namespace

// Tries the one-pass scan first and parses the JSON in full only when that gives no answer, so the
// scan may refuse valid input but must never read it differently.
QStringList ValueCoding::decodeStringList(const QByteArray& json)
{
    // Covers "[]" and the zero bytes of a NULL column; no array with an entry fits in two bytes.
    if (json.size() <= 2)
        return {};
    if (auto scanned = scanStringArray(json))
        return *scanned;
    // Malformed JSON, or JSON that is no array, gives an empty list. An entry that is no string
    // becomes an empty string and keeps its place: [1,"a"] gives two entries.
    QStringList list;
    const QJsonArray array = QJsonDocument::fromJson(json).array();
    list.reserve(array.size());
    for (const QJsonValue& item : array)
        list.append(item.toString());
    return list;
}

void ValueCoding::bind(Statement& statement, int index, const AttributeDescription& attribute, const QVariant& value)
{
    // An absent value of a required attribute goes on to the switch, where converting the invalid
    // QVariant gives the type's default: an integer is stored as 0 and a list as "[]".
    if (!value.isValid()) {
        if (attribute.optional) {
            statement.bindNull(index);
            return;
        }
    }
    switch (attribute.type) {
    case AttributeType::string:
        statement.bindText(index, value.toString());
        break;
    case AttributeType::integer:
        statement.bindInt64(index, value.toLongLong());
        break;
    case AttributeType::real:
        statement.bindDouble(index, value.toDouble());
        break;
    case AttributeType::boolean:
        statement.bindInt64(index, value.toBool() ? 1 : 0);
        break;
    case AttributeType::date: {
        const QDateTime date = value.toDateTime();
        // An invalid date is stored as 0 and so reads back as the start of 1970 in UTC.
        statement.bindInt64(index, date.isValid() ? date.toMSecsSinceEpoch() : 0);
        break;
    }
    case AttributeType::url:
        // The percent-encoded form is what decode() hands to QUrl::fromEncoded().
        statement.bindText(index, QString::fromUtf8(value.toUrl().toEncoded()));
        break;
    case AttributeType::data:
        statement.bindBlob(index, value.toByteArray());
        break;
    case AttributeType::stringList:
        statement.bindText(index, QString::fromUtf8(encodeStringList(value.toStringList())));
        break;
    }
}

// StoredRow asks this both when it fills a cell and when it reads one, so the answer must be true
// for exactly the types whose `bytes` readRaw() fills. A mismatch would store the wrong member of
// the raw value.
bool ValueCoding::storesBytes(AttributeType type)
{
    return type == AttributeType::string || type == AttributeType::url || type == AttributeType::data
        || type == AttributeType::stringList;
}

// Fills the number or the bytes, whichever the type uses, and leaves the other members at their
// defaults. The bytes are a view, so they must be decoded or copied before the statement steps on.
ValueCoding::RawValue ValueCoding::readRaw(const Statement& statement, int column, const AttributeDescription& attribute)
{
    // The column's type is asked only where NULL reads differently from what the accessor
    // gives (a list of 100,000 rows makes one call fewer per column): a required number reads
    // the same either way, a text is NULL exactly when SQLite gives no pointer, a required URL
    // or list decodes no bytes the same as NULL.
    RawValue raw;
    switch (attribute.type) {
    case AttributeType::integer:
    case AttributeType::boolean:
    case AttributeType::date:
        raw.isNull = attribute.optional && statement.isNull(column);
        raw.integer = statement.int64(column);
        break;
    case AttributeType::real:
        raw.isNull = attribute.optional && statement.isNull(column);
        raw.real = statement.real(column);
        break;
    case AttributeType::string:
        raw.bytes = statement.textView(column);
        raw.isNull = raw.bytes.data() == nullptr;
        break;
    case AttributeType::url:
    case AttributeType::stringList:
        raw.isNull = attribute.optional && statement.isNull(column);
        raw.bytes = statement.blobView(column);
        break;
    case AttributeType::data:
        // Asked even for a required attribute, because an empty blob and NULL both come without
        // bytes and decode() keeps the two apart.
        raw.isNull = statement.isNull(column);
        raw.bytes = statement.blobView(column);
        break;
    }
    return raw;
}

QVariant ValueCoding::decode(const AttributeDescription& attribute, const RawValue& raw)
{
    // Only an optional attribute turns NULL into an invalid QVariant; a required one goes on and
    // gets a value of its type.
    if (attribute.optional && raw.isNull)
        return {};
    switch (attribute.type) {
    case AttributeType::string:
        // A NULL gives a null string and an empty text an empty one that is not null. fromUtf8()
        // would make a null string from a null pointer, hence the "" in its place.
        return raw.isNull ? QString() : QString::fromUtf8(raw.bytes.data() ? raw.bytes.data() : "", raw.bytes.size());
    case AttributeType::integer:
        return QVariant::fromValue<qint64>(raw.integer);
    case AttributeType::real:
        return raw.real;
    case AttributeType::boolean:
        return raw.integer != 0;
    case AttributeType::date:
        return QDateTime::fromMSecsSinceEpoch(raw.integer, Qt::UTC);
    case AttributeType::url:
        // fromRawData() does not copy, which is enough here: the bytes need to last only until the
        // URL is parsed.
        return QUrl::fromEncoded(QByteArray::fromRawData(raw.bytes.data(), raw.bytes.size()));
    case AttributeType::data:
        // An empty stored value stays apart from none.
        if (raw.bytes.isEmpty())
            return raw.isNull ? QByteArray() : QByteArray("");
        // A deep copy, so the value outlives the statement or block the view points into.
        return raw.bytes.toByteArray();
    case AttributeType::stringList:
        return decodeStringList(QByteArray::fromRawData(raw.bytes.data(), raw.bytes.size()));
    }
    return {};
}

// Decodes at once, while the row the view points into is still current.
QVariant ValueCoding::read(const Statement& statement, int column, const AttributeDescription& attribute)
{
    return decode(attribute, readRaw(statement, column, attribute));
}

std::optional<int> ValueCoding::compare(const AttributeDescription& attribute, const QVariant& left, const QVariant& right)
{
    if (!left.isValid() || !right.isValid())
        return std::nullopt;
    // Needs only operator<, and answers 0 when neither side is less.
    auto order = [](auto a, auto b) { return a < b ? -1 : (b < a ? 1 : 0); };
    switch (attribute.type) {
    case AttributeType::string: {
        // The sign alone is defined for the result, so it is brought to -1, 0 or 1. The order is
        // by code unit, not by locale.
        const int c = QString::compare(left.toString(), right.toString(), Qt::CaseSensitive);
        return c < 0 ? -1 : (c > 0 ? 1 : 0);
    }
    case AttributeType::integer:
        return order(left.toLongLong(), right.toLongLong());
    case AttributeType::boolean:
        return order(int(left.toBool()), int(right.toBool()));
    case AttributeType::real:
        return order(left.toDouble(), right.toDouble());
    case AttributeType::date:
        // Compares instants, so 12:00 UTC and 14:00 at UTC+2 are equal.
        return order(left.toDateTime().toMSecsSinceEpoch(), right.toDateTime().toMSecsSinceEpoch());
    case AttributeType::url:
        return order(left.toUrl().toEncoded(), right.toUrl().toEncoded());
    case AttributeType::data:
        return order(left.toByteArray(), right.toByteArray());
    case AttributeType::stringList:
        return std::nullopt;
    }
    return std::nullopt;
}

// Unlike compare(), this always has an answer: two absent values are equal, and an absent one
// differs from any present one.
bool ValueCoding::equal(const AttributeDescription& attribute, const QVariant& left, const QVariant& right)
{
    if (!left.isValid() || !right.isValid())
        return left.isValid() == right.isValid();
    // Lists must be handled before compare(), which gives nullopt for them; nullopt == 0 is false,
    // so even identical lists would differ.
    if (attribute.type == AttributeType::stringList)
        return left.toStringList() == right.toStringList();
    return compare(attribute, left, right) == 0;
}
