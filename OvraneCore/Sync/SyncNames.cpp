/*
 * Builds the names of the mirror's files and parses them back, accepting just the exact form the
 * builders produce. The parsers check length, suffix and characters before they cut a name up, so
 * a near miss gives nothing instead of a wrong device or sequence. classify is meant for names the
 * parsers have already refused: it does not test for the mirror's own names itself.
 */
#include "Sync/SyncNames.h"

#include <QRegularExpression>
#include <QUuid>

namespace {

bool isDigits(QStringView text, qsizetype count)
{
    // Compared with ASCII digits because QChar::isDigit also accepts those of other scripts.
    if (text.size() != count)
        return false;
    for (QChar c : text)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    return true;
}

// Padded to 16 digits so that names sort in numerical order: 9 gives "0000000000000009", which
// comes before "0000000000000010".
QString sequenceText(qint64 sequence) { return QStringLiteral("%1").arg(sequence, 16, 10, QLatin1Char('0')); }

} // namespace

namespace SyncNames {

bool isDeviceIdentifier(const QString& text)
{
    if (text.size() != 32)
        return false;
    for (QChar c : text)
        if (!((c >= QLatin1Char('0') && c <= QLatin1Char('9')) || (c >= QLatin1Char('a') && c <= QLatin1Char('f'))))
            return false;
    return true;
}

// Id128 writes the UUID without braces or dashes, as 32 lowercase hexadecimal digits, the form
// isDeviceIdentifier demands.
QString newDeviceIdentifier() { return QUuid::createUuid().toString(QUuid::Id128); }

QString segmentName(qint64 sequence) { return sequenceText(sequence) + QStringLiteral(".seg"); }

std::optional<qint64> segmentSequence(const QString& fileName)
{
    // The suffix test must come first: it ensures at least four characters, without which first
    // would get a negative length. Sixteen digits always fit in a qint64, so the conversion below
    // cannot overflow.
    if (!fileName.endsWith(QLatin1String(".seg")) || !isDigits(QStringView(fileName).first(fileName.size() - 4), 16))
        return std::nullopt;
    const qint64 sequence = fileName.first(16).toLongLong();
    // Sequence 0 is refused for a segment, whereas snapshotOf accepts it.
    return sequence > 0 ? std::optional<qint64>(sequence) : std::nullopt;
}

QString snapshotName(const QString& device, qint64 sequence)
{
    return device + QLatin1Char('-') + sequenceText(sequence) + QStringLiteral(".snap");
}

std::optional<SnapshotName> snapshotOf(const QString& fileName)
{
    // 54 characters: the device at 0 to 31, the dash at 32, the sequence at 33 to 48, then
    // ".snap".
    if (fileName.size() != 32 + 1 + 16 + 5 || !fileName.endsWith(QLatin1String(".snap")) || fileName[32] != QLatin1Char('-'))
        return std::nullopt;
    const QString device = fileName.first(32);
    if (!isDeviceIdentifier(device) || !isDigits(QStringView(fileName).sliced(33, 16), 16))
        return std::nullopt;
    return SnapshotName{device, fileName.sliced(33, 16).toLongLong()};
}

QString deviceFileName(const QString& device) { return device + QStringLiteral(".json"); }

std::optional<QString> deviceOfFileName(const QString& fileName)
{
    if (fileName.size() != 37 || !fileName.endsWith(QLatin1String(".json")) || !isDeviceIdentifier(fileName.first(32)))
        return std::nullopt;
    return fileName.first(32);
}

// A SHA-256 digest is 64 hexadecimal digits, checked as two halves of 32 with the identifier's
// test; uppercase digits are refused.
bool isThumbnailName(const QString& fileName)
{
    if (fileName.size() != 64)
        return false;
    return isDeviceIdentifier(fileName.first(32)) && isDeviceIdentifier(fileName.sliced(32));
}

Stranger classify(const QString& fileName)
{
    // Tested before the conflict marks, so a temporary file whose name also holds such a mark
    // counts as in progress.
    if (fileName.startsWith(QLatin1Char('.')) || fileName.startsWith(QLatin1Char('~')))
        return Stranger::inProgress;
    // The marks the common sync clients give the second copy of a file changed on two
    // computers at once.
    static const QRegularExpression conflict(QStringLiteral(R"(sync-conflict-|conflicted copy|\(conflict|conflict\)|_conflict-)"),
                                             QRegularExpression::CaseInsensitiveOption);
    if (conflict.match(fileName).hasMatch())
        return Stranger::conflictCopy;
    return Stranger::foreign;
}

} // namespace SyncNames
