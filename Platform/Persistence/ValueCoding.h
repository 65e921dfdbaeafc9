#pragma once

#include "Persistence/Schema.h"

#include <QByteArrayView>
#include <QVariant>

class Statement;

// How attribute values travel between records and SQLite columns: text as UTF-8, integers
// and Booleans as integers, dates as whole milliseconds since 1970 (UTC), URLs as their
// encoded text, bytes as blobs, lists of strings as a JSON array. An absent optional value
// is an invalid QVariant and a NULL column.
namespace ValueCoding {

// The value converted to the attribute's type; an invalid value stays invalid for an
// optional attribute and becomes the type's empty value otherwise.
QVariant coerce(const AttributeDescription& attribute, const QVariant& value);

void bind(Statement& statement, int index, const AttributeDescription& attribute, const QVariant& value);
QVariant read(const Statement& statement, int column, const AttributeDescription& attribute);

// One column's value as SQLite gives it, before it becomes the attribute's Qt value: a number
// in place, or bytes (text as UTF-8) that stay valid as long as their source does.
struct RawValue {
    bool isNull = false;
    qint64 integer = 0;
    double real = 0;
    QByteArrayView bytes;
};
// Reads the column with the accessor of the attribute's type (integers, Booleans and dates as
// integers, reals as reals, the rest as bytes).
RawValue readRaw(const Statement& statement, int column, const AttributeDescription& attribute);
// The attribute's value from what readRaw() gave: read() is decode(readRaw()).
QVariant decode(const AttributeDescription& attribute, const RawValue& raw);
bool storesBytes(AttributeType type);

// Null-aware comparison as the store's queries make it: -1, 0, 1; nullopt when either side
// is absent or the values have no order (lists compare only for equality).
std::optional<int> compare(const AttributeDescription& attribute, const QVariant& left, const QVariant& right);
bool equal(const AttributeDescription& attribute, const QVariant& left, const QVariant& right);

QByteArray encodeStringList(const QStringList& list);
QStringList decodeStringList(const QByteArray& json);

} // namespace ValueCoding
