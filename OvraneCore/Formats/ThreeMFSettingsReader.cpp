/*
 * Turns the bytes of a settings file into labelled entries of text cut to a fixed length. The
 * content is parsed as JSON first, and an object or array is walked recursively, its path growing
 * with each key or index. Whatever does not parse so is split into lines and searched for key and
 * value pairs. Both routes append to one Collector, whose limit ends them early, and each value is
 * compacted as it is added.
 */
#include "Formats/ThreeMFSettingsReader.h"

#include "Text/NumberText.h"
#include "Text/TextDecoding.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTextBoundaryFinder>

#include <algorithm>
#include <cmath>
#include <limits>

namespace ThreeMFSettingsReader {
namespace {

struct Collector {
    std::vector<ThreeMFDetailEntry> list;
    std::size_t limit;

    bool full() const { return list.size() >= limit; }

    // Does not test the limit itself: callers check full() first.
    void add(const QString& path, const QString& value)
    {
        // The position in the list keeps labels distinct when a path repeats: the third entry, at
        // path "a.b", is labelled "a.b#2".
        list.push_back({path + QLatin1Char('#') + QString::number(list.size()), path, compacted(value)});
    }
};

// Integers in plain decimal, other numbers in their shortest round-trip form.
QString numberText(const QJsonValue& value)
{
    if (value.isBool())
        return value.toBool() ? QStringLiteral("1") : QStringLiteral("0");
    // The smallest qint64 stands for "not an integer": 3.0 gives "3", while 0.25 gives the marker
    // back and goes on to the shortest form. The smallest value itself also takes that way.
    constexpr qint64 noInteger = std::numeric_limits<qint64>::min();
    const qint64 integer = value.toInteger(noInteger);
    if (integer != noInteger)
        return QString::number(integer);
    return QString::fromStdString(NumberText::shortest(value.toDouble()));
}

// Null is not a scalar, so it gives no entry and makes an array holding it expand element by
// element.
bool isScalar(const QJsonValue& value)
{
    return value.isString() || value.isDouble() || value.isBool();
}

QString scalarText(const QJsonValue& value)
{
    return value.isString() ? value.toString() : numberText(value);
}

void flatten(const QJsonValue& value, const QString& path, Collector& collector, int depth)
{
    // Tested on entry, this covers every recursive call. The root has depth 0, so values at depth
    // 64 are still read and those at 65 dropped.
    if (collector.full() || depth > maxJSONDepth)
        return;
    if (value.isObject()) {
        const QJsonObject object = value.toObject();
        QStringList keys = object.keys();
        // Members come out in code unit order of their keys, so "plate_10" precedes "plate_2".
        std::sort(keys.begin(), keys.end());
        for (const QString& key : keys)
            flatten(object.value(key), path + QLatin1Char('.') + key, collector, depth + 1);
    } else if (value.isArray()) {
        const QJsonArray array = value.toArray();
        // An array of scalars becomes one entry: [1, 2, true] reads "1, 2, 1". An empty array
        // passes too and gives an empty value. With a nested element, [1, [2, 3]] at path p gives
        // p[0] with "1" and p[1] with "2, 3".
        if (std::all_of(array.begin(), array.end(), [](const QJsonValue& element) { return isScalar(element); })) {
            QStringList texts;
            texts.reserve(array.size());
            for (const QJsonValue element : array)
                texts.append(scalarText(element));
            collector.add(path, texts.join(QLatin1String(", ")));
            return;
        }
        for (qsizetype i = 0; i < array.size(); ++i)
            flatten(array.at(i), path + QLatin1Char('[') + QString::number(i) + QLatin1Char(']'), collector, depth + 1);
    } else if (isScalar(value)) {
        collector.add(path, scalarText(value));
    }
}

bool isLineBreak(QChar c)
{
    switch (c.unicode()) {
    case 0x0A: case 0x0B: case 0x0C: case 0x0D: case 0x85: case 0x2028: case 0x2029:
        return true;
    default:
        return false;
    }
}

// 1 to 80 characters, each a letter or number of any script, "_", "-" or ".".
bool isSettingKey(const QString& key)
{
    if (key.isEmpty())
        return false;
    int count = 0;
    for (qsizetype i = 0; i < key.size(); ++i) {
        char32_t c = key[i].unicode();
        // A surrogate pair counts as one character and is classified by its whole code point. A
        // lone surrogate is neither letter nor number and fails the test below.
        if (QChar::isHighSurrogate(c) && i + 1 < key.size() && key[i + 1].isLowSurrogate()) {
            c = QChar::surrogateToUcs4(key[i].unicode(), key[i + 1].unicode());
            ++i;
        }
        if (++count > 80)
            return false;
        if (!(QChar::isLetterOrNumber(c) || c == '_' || c == '-' || c == '.'))
            return false;
    }
    return true;
}

void readKeyValueText(QByteArrayView content, const QString& prefix, Collector& collector)
{
    // Decoding would otherwise put replacement characters in place of the bad bytes, so such
    // content is refused whole.
    if (!TextDecoding::isValidUtf8(content))
        return;
    const QString text = QString::fromUtf8(content);
    QString section;
    qsizetype start = 0;
    const qsizetype length = text.size();
    while (start < length && !collector.full()) {
        qsizetype end = start;
        while (end < length && !isLineBreak(text[end]))
            ++end;
        QString line = text.sliced(start, end - start).trimmed();
        start = end + 1; // a CR LF pair leaves an empty line, which is dropped
        // Comment marks are stripped rather than the line skipped, so "; layer_height = 0.2" still
        // gives a setting. Ordinary remarks drop out below, for want of "=" or because a key may
        // not contain spaces.
        while (line.startsWith(QLatin1Char(';')) || line.startsWith(QLatin1Char('#')))
            line = line.sliced(1).trimmed();
        if (line.isEmpty())
            continue;
        if (line.startsWith(QLatin1Char('[')) && line.endsWith(QLatin1Char(']')) && line.size() >= 2) {
            // The section holds until the next header; "[]" returns to the bare prefix.
            section = line.sliced(1, line.size() - 2);
            continue;
        }
        // Only the first "=" separates, so "a = b = c" has the value "b = c".
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        if (equals < 0)
            continue;
        const QString key = line.first(equals).trimmed();
        const QString value = line.sliced(equals + 1).trimmed();
        if (!isSettingKey(key) || value.isEmpty())
            continue;
        QString path = prefix;
        if (!section.isEmpty())
            path += QLatin1Char('.') + section;
        path += QLatin1Char('.') + key;
        collector.add(path, value);
    }
}

} // namespace

std::vector<ThreeMFDetailEntry> entries(QByteArrayView content, const QString& prefix, int limit)
{
    // Must precede the cast to size_t, which would turn a negative limit into a huge one.
    if (limit <= 0)
        return {};
    Collector collector{{}, std::size_t(limit)};
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(content.toByteArray(), &error);
    if (error.error == QJsonParseError::NoError && (document.isObject() || document.isArray())) {
        const QJsonValue root = document.isObject() ? QJsonValue(document.object()) : QJsonValue(document.array());
        flatten(root, prefix, collector, 0);
    } else {
        readKeyValueText(content, prefix, collector);
    }
    // A member of a local is not moved implicitly; without std::move the list would be copied.
    return std::move(collector.list);
}

QString compacted(const QString& value)
{
    QString text = value.simplified();
    // A character takes at least one UTF-16 unit, so a text of 200 units or fewer needs no
    // counting.
    if (text.size() <= maxValueLength)
        return text;
    // Count user-perceived characters, so that a pair of surrogates or a letter with its
    // accent is never cut in two.
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    int characters = 0;
    qsizetype cut = text.size();
    while (finder.toNextBoundary() != -1) {
        if (++characters == maxValueLength) {
            cut = finder.position();
            break;
        }
    }
    // More than 200 units may still be at most 200 characters: 200 emoji of two units each stay
    // whole.
    if (cut >= text.size())
        return text;
    QString shortened = text.first(cut);
    // The cut may fall just after a space, which would stand before the ellipsis.
    while (!shortened.isEmpty() && shortened.back().isSpace())
        shortened.chop(1);
    return shortened + QChar(0x2026);
}

} // namespace ThreeMFSettingsReader
