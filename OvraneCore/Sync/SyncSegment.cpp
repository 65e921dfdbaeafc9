/*
 * Encodes journal segments and snapshots as lines of text and reads them back. A file is a header
 * line, a cursors line for snapshots alone, one compact JSON object per entry, and a trailer
 * holding the entry count and the SHA-256 of what precedes it. read checks from the outside in:
 * trailer, digest, header, cursors, count, then the entries, so nothing is decoded from a file
 * that is cut short or altered. isWhole stops after the trailer and digest.
 */
#include "Sync/SyncSegment.h"

#include "Concurrency/ParallelFor.h"
#include "Crypto/Sha256.h"
#include "Sync/SyncNames.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>

#include <charconv>
#include <vector>

namespace {

constexpr QByteArrayView journalTag = "OVRANE-JOURNAL";
constexpr QByteArrayView snapshotTag = "OVRANE-SNAPSHOT";
constexpr QByteArrayView trailerTag = "END";

QByteArray number(qint64 value) { return QByteArray::number(value); }

// The whole text must be a number of zero or more. from_chars accepts neither leading spaces nor a
// plus sign, reports overflow as an error, and stops at the first other character, so "12x" leaves
// at short of end and is refused.
std::optional<qint64> parseNumber(QByteArrayView text)
{
    qint64 value = 0;
    const char* end = text.data() + text.size();
    const auto [at, error] = std::from_chars(text.data(), end, value);
    if (text.isEmpty() || error != std::errc() || at != end || value < 0)
        return std::nullopt;
    return value;
}

std::optional<qint64> clockOf(const QJsonValue& value)
{
    if (!value.isString())
        return std::nullopt;
    // The text must outlive the view handed to parseNumber, hence the named variable. A character
    // outside Latin-1 becomes '?' and fails the parse.
    const QByteArray text = value.toString().toLatin1();
    return parseNumber(text);
}

// These letters are the stored form that SyncEntry::decode compares against, so changing one makes
// existing files unreadable.
char kindLetter(SyncEntry::Kind kind)
{
    switch (kind) {
    case SyncEntry::Kind::fields:
        return 'f';
    case SyncEntry::Kind::addMember:
        return 'a';
    case SyncEntry::Kind::removeMember:
        return 'r';
    case SyncEntry::Kind::deletion:
        return 'd';
    }
    return 'f';
}

// Empty parts are kept, so a doubled space raises the count and fails the callers' exact size
// checks: "END  3" gives "END", "" and "3". The parts are views into the line and live no longer
// than its bytes.
QList<QByteArrayView> splitSpaces(QByteArrayView line)
{
    QList<QByteArrayView> parts;
    qsizetype start = 0;
    // Runs one step past the end so that the last part, which no space follows, is added too.
    for (qsizetype i = 0; i <= line.size(); ++i) {
        if (i == line.size() || line[i] == ' ') {
            parts.append(line.sliced(start, i - start));
            start = i + 1;
        }
    }
    return parts;
}

} // namespace

// Clocks are written as texts to keep all 64 bits. Members that do not apply to the kind are left
// out, and so is an empty device, which decode gives back as empty.
QByteArray SyncEntry::encoded() const
{
    QJsonObject object;
    object.insert(QStringLiteral("k"), QString(QLatin1Char(kindLetter(kind))));
    object.insert(QStringLiteral("e"), entity);
    object.insert(QStringLiteral("i"), identifier);
    object.insert(QStringLiteral("c"), QString::number(clock));
    if (!device.isEmpty())
        object.insert(QStringLiteral("d"), device);
    switch (kind) {
    case Kind::fields: {
        object.insert(QStringLiteral("f"), fields);
        if (!versions.isEmpty()) {
            QJsonObject own;
            // Each field with its own version is stored as a pair, clock then device: a clock of
            // 42 gives ["42", device].
            for (auto it = versions.cbegin(); it != versions.cend(); ++it)
                own.insert(it.key(), QJsonArray{QString::number(it->clock), it->device});
            object.insert(QStringLiteral("v"), own);
        }
        break;
    }
    case Kind::addMember:
    case Kind::removeMember:
        object.insert(QStringLiteral("p"), property);
        object.insert(QStringLiteral("m"), member);
        break;
    case Kind::deletion:
        break;
    }
    // Compact output has no line breaks and JSON escapes those inside texts, so an entry always
    // fills exactly one line, which the file's layout depends on.
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

// Returns a whole entry or nothing. An unknown kind is refused, whereas an unknown member is
// ignored.
std::optional<SyncEntry> SyncEntry::decode(QByteArrayView line)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(line.toByteArray(), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    const QJsonObject object = document.object();
    SyncEntry entry;
    const QString kind = object.value(QStringLiteral("k")).toString();
    if (kind == QLatin1String("f"))
        entry.kind = Kind::fields;
    else if (kind == QLatin1String("a"))
        entry.kind = Kind::addMember;
    else if (kind == QLatin1String("r"))
        entry.kind = Kind::removeMember;
    else if (kind == QLatin1String("d"))
        entry.kind = Kind::deletion;
    else
        return std::nullopt;
    const QJsonValue entity = object.value(QStringLiteral("e"));
    const QJsonValue identifier = object.value(QStringLiteral("i"));
    const std::optional<qint64> clock = clockOf(object.value(QStringLiteral("c")));
    // Entity and identifier must not be empty, and an identifier has at most 200 characters. The
    // entity's name is not checked against the schema here.
    if (!entity.isString() || !identifier.isString() || !clock || entity.toString().isEmpty()
        || identifier.toString().isEmpty() || identifier.toString().size() > 200)
        return std::nullopt;
    entry.entity = entity.toString();
    entry.identifier = identifier.toString();
    entry.clock = *clock;
    const QJsonValue device = object.value(QStringLiteral("d"));
    if (!device.isUndefined()) {
        if (!SyncNames::isDeviceIdentifier(device.toString()))
            return std::nullopt;
        entry.device = device.toString();
    }
    switch (entry.kind) {
    case Kind::fields: {
        const QJsonValue fields = object.value(QStringLiteral("f"));
        if (!fields.isObject())
            return std::nullopt;
        entry.fields = fields.toObject();
        const QJsonValue own = object.value(QStringLiteral("v"));
        if (!own.isUndefined()) {
            if (!own.isObject())
                return std::nullopt;
            const QJsonObject versions = own.toObject();
            for (auto it = versions.constBegin(); it != versions.constEnd(); ++it) {
                const QJsonArray pair = it.value().toArray();
                const std::optional<qint64> fieldClock = pair.size() == 2 ? clockOf(pair.at(0)) : std::nullopt;
                // A version is accepted only for a field the same entry carries. A value that is
                // not an array becomes an empty one, fails the size test and so has no clock.
                if (!fieldClock || !SyncNames::isDeviceIdentifier(pair.at(1).toString()) || !entry.fields.contains(it.key()))
                    return std::nullopt;
                entry.versions.insert(it.key(), Version{*fieldClock, pair.at(1).toString()});
            }
        }
        break;
    }
    case Kind::addMember:
    case Kind::removeMember: {
        const QJsonValue property = object.value(QStringLiteral("p"));
        const QJsonValue member = object.value(QStringLiteral("m"));
        // The property must be named, but an empty member passes.
        if (!property.isString() || !member.isString() || property.toString().isEmpty())
            return std::nullopt;
        entry.property = property.toString();
        entry.member = member.toString();
        break;
    }
    case Kind::deletion:
        break;
    }
    return entry;
}

namespace SyncSegment {

// The contents are written as given, without checks: a device that is not an identifier yields a
// file that read refuses. The entries keep their order.
QByteArray write(const Contents& contents)
{
    QByteArray bytes;
    bytes += (contents.type == Type::journal ? journalTag : snapshotTag).toByteArray();
    bytes += ' ' + number(formatVersion) + ' ' + contents.device.toLatin1() + ' ' + number(contents.sequence) + '\n';
    if (contents.type == Type::snapshot) {
        // Written even when there are no cursors, as "{}", because read always takes the second
        // line of a snapshot for them.
        QJsonObject cursors;
        for (auto it = contents.cursors.cbegin(); it != contents.cursors.cend(); ++it)
            cursors.insert(it.key(), QString::number(it.value()));
        bytes += QJsonDocument(cursors).toJson(QJsonDocument::Compact) + '\n';
    }
    for (const SyncEntry& entry : contents.entries)
        bytes += entry.encoded() + '\n';
    // Taken before the trailer is added, so it covers the header through the last entry, line
    // break included. Both readers hash exactly that range.
    const QByteArray digest = Sha256::bytesOf(bytes).toHex();
    bytes += trailerTag.toByteArray() + ' ' + number(contents.entries.size()) + ' ' + digest + '\n';
    return bytes;
}

// Tells whether the bytes arrived complete and unaltered, without decoding them. The trailer's
// count has to be a number but is not compared with the lines, and the header is not looked at, so
// read may still refuse a file that passes here.
bool isWhole(QByteArrayView bytes)
{
    if (bytes.isEmpty() || bytes.size() > maximumSize || bytes.back() != '\n')
        return false;
    // The final line break is left out of the search to find the one before the trailer. In
    // "H\nE\nEND 1 x\n", 12 bytes long, the search finds index 3, so the trailer starts at 4 and
    // is 7 bytes long. With a single line lastIndexOf gives -1 and the start is 0.
    const qsizetype trailerStart = bytes.sliced(0, bytes.size() - 1).lastIndexOf('\n') + 1;
    const QList<QByteArrayView> trailer = splitSpaces(bytes.sliced(trailerStart, bytes.size() - 1 - trailerStart));
    return trailer.size() == 3 && trailer[0] == trailerTag && parseNumber(trailer[1])
        && trailer[2] == Sha256::bytesOf(bytes.sliced(0, trailerStart)).toHex();
}

// Contents are set only at the very end, so a refusal never carries a partial result. A plain
// return leaves the fault at its initial value; incomplete and newer are the two set explicitly.
ReadResult read(QByteArrayView bytes)
{
    ReadResult result;
    if (bytes.size() > maximumSize)
        return result;
    // The trailer is the last line; without one ending the file, the file is not whole yet.
    if (bytes.isEmpty() || bytes.back() != '\n') {
        result.fault = ReadFault::incomplete;
        return result;
    }
    const qsizetype trailerStart = bytes.sliced(0, bytes.size() - 1).lastIndexOf('\n') + 1;
    const QList<QByteArrayView> trailer = splitSpaces(bytes.sliced(trailerStart, bytes.size() - 1 - trailerStart));
    // A copy cut off exactly at the end of an entry also ends with a line break, so a last line
    // that is not a trailer means incomplete rather than damaged.
    if (trailer.size() != 3 || trailer[0] != trailerTag) {
        result.fault = ReadFault::incomplete;
        return result;
    }
    const QByteArrayView body = bytes.sliced(0, trailerStart);
    const std::optional<qint64> count = parseNumber(trailer[1]);
    // From here on the body is byte for byte what the digest was computed over.
    if (!count || trailer[2] != Sha256::bytesOf(body).toHex())
        return result;

    Contents contents;
    qsizetype at = 0;
    // Hands out the body's lines in turn as views. The body is either empty or ends just after a
    // line break, so indexOf always finds one and the length cannot be negative.
    auto nextLine = [&]() -> std::optional<QByteArrayView> {
        if (at >= body.size())
            return std::nullopt;
        const qsizetype end = body.indexOf('\n', at);
        const QByteArrayView line = body.sliced(at, end - at);
        at = end + 1;
        return line;
    };
    const std::optional<QByteArrayView> header = nextLine();
    if (!header)
        return result;
    const QList<QByteArrayView> parts = splitSpaces(*header);
    if (parts.size() != 4)
        return result;
    if (parts[0] == journalTag)
        contents.type = Type::journal;
    else if (parts[0] == snapshotTag)
        contents.type = Type::snapshot;
    else
        return result;
    const std::optional<qint64> format = parseNumber(parts[1]);
    const std::optional<qint64> sequence = parseNumber(parts[3]);
    if (!format || !sequence)
        return result;
    // Tested before the device, cursors and entries, whose form a later format may have changed,
    // so such a file is reported as newer and not as unreadable.
    if (*format > formatVersion) {
        result.fault = ReadFault::newer;
        return result;
    }
    contents.device = QString::fromLatin1(parts[2]);
    contents.sequence = *sequence;
    // With newer formats already handled, this refuses the older ones.
    if (*format != formatVersion || !SyncNames::isDeviceIdentifier(contents.device))
        return result;
    if (contents.type == Type::snapshot) {
        const std::optional<QByteArrayView> line = nextLine();
        if (!line)
            return result;
        // No parse error is asked for: a failed parse gives a null document, which is not an
        // object.
        const QJsonDocument document = QJsonDocument::fromJson(line->toByteArray());
        if (!document.isObject())
            return result;
        const QJsonObject cursors = document.object();
        for (auto it = cursors.constBegin(); it != cursors.constEnd(); ++it) {
            const std::optional<qint64> cursor = clockOf(it.value());
            if (!cursor || !SyncNames::isDeviceIdentifier(it.key()))
                return result;
            contents.cursors.insert(it.key(), *cursor);
        }
    }
    QList<QByteArrayView> lines;
    while (const std::optional<QByteArrayView> line = nextLine())
        lines.append(*line);
    // The trailer's count must match the lines left after the header and, in a snapshot, the
    // cursors.
    if (lines.size() != *count)
        return result;
    // A snapshot has hundreds of thousands of entries: decoded on every processor, in runs.
    constexpr qsizetype linesPerRun = 512;
    // Sized beforehand so that each run writes to its own slots and no two threads touch the same
    // element or make the vector grow.
    std::vector<std::optional<SyncEntry>> decoded(size_t(lines.size()));
    // The division rounds up so that a short last run is kept: 1300 lines give (1300 + 511) / 512
    // = 3 runs, covering 0 to 511, 512 to 1023 and 1024 to 1299. No lines give no runs.
    ParallelFor::run(size_t((lines.size() + linesPerRun - 1) / linesPerRun), [&](std::size_t run, std::size_t) {
        const qsizetype end = std::min(lines.size(), qsizetype(run + 1) * linesPerRun);
        for (qsizetype i = qsizetype(run) * linesPerRun; i < end; ++i)
            decoded[size_t(i)] = SyncEntry::decode(lines[i]);
    });
    contents.entries.reserve(lines.size());
    // Gathered by index, so the entries come out in file order whichever run finished first. One
    // that failed to decode refuses the whole file.
    for (std::optional<SyncEntry>& entry : decoded) {
        if (!entry)
            return result;
        contents.entries.append(std::move(*entry));
    }
    result.contents = std::move(contents);
    return result;
}

} // namespace SyncSegment
