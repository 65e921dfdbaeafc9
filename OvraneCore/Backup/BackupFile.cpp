#include "Backup/BackupFile.h"

#include <QStringList>
#include <QTimeZone>

namespace {

const QString prefix = QStringLiteral("ovrane-");
const QString suffix = QStringLiteral(".json");

// yyyyMMdd-HHmmss, digits only, read without the locale.
std::optional<QDateTime> parseStamp(const QString& date, const QString& time)
{
    if (date.size() != 8 || time.size() != 6)
        return std::nullopt;
    auto number = [](QStringView text, bool& ok) {
        int value = 0;
        for (QChar c : text) {
            if (c < QLatin1Char('0') || c > QLatin1Char('9')) {
                ok = false;
                return 0;
            }
            value = value * 10 + (c.unicode() - '0');
        }
        return value;
    };
    bool ok = true;
    const QStringView d(date), t(time);
    const QDate day(number(d.mid(0, 4), ok), number(d.mid(4, 2), ok), number(d.mid(6, 2), ok));
    const QTime clock(number(t.mid(0, 2), ok), number(t.mid(2, 2), ok), number(t.mid(4, 2), ok));
    if (!ok || !day.isValid() || !clock.isValid())
        return std::nullopt;
    return QDateTime(day, clock, Qt::UTC);
}

} // namespace

QString BackupFile::fileName(const QDateTime& date, BackupReason reason)
{
    const QDateTime utc = date.toUTC();
    const QDate d = utc.date();
    const QTime t = utc.time();
    return prefix
        + QStringLiteral("%1%2%3-%4%5%6")
              .arg(d.year(), 4, 10, QLatin1Char('0'))
              .arg(d.month(), 2, 10, QLatin1Char('0'))
              .arg(d.day(), 2, 10, QLatin1Char('0'))
              .arg(t.hour(), 2, 10, QLatin1Char('0'))
              .arg(t.minute(), 2, 10, QLatin1Char('0'))
              .arg(t.second(), 2, 10, QLatin1Char('0'))
        + QLatin1Char('-') + BackupReasons::rawValue(reason) + suffix;
}

std::optional<BackupFile> BackupFile::fromURL(const QUrl& url, qint64 byteCount)
{
    const QString name = url.fileName();
    if (!name.startsWith(prefix) || !name.endsWith(suffix) || name.size() < prefix.size() + suffix.size())
        return std::nullopt;
    const QString rest = name.mid(prefix.size(), name.size() - prefix.size() - suffix.size());
    // At most three pieces: empty pieces are dropped, the third keeps its dashes.
    QStringList pieces;
    qsizetype position = 0;
    while (position <= rest.size() && pieces.size() < 2) {
        const qsizetype dash = rest.indexOf(QLatin1Char('-'), position);
        const qsizetype end = dash < 0 ? rest.size() : dash;
        if (end > position)
            pieces.append(rest.mid(position, end - position));
        position = end + 1;
        if (dash < 0)
            break;
    }
    if (pieces.size() == 2 && position <= rest.size()) {
        if (position < rest.size())
            pieces.append(rest.mid(position));
    }
    if (pieces.size() != 3)
        return std::nullopt;
    const auto date = parseStamp(pieces[0], pieces[1]);
    const auto reason = BackupReasons::fromRawValue(pieces[2]);
    if (!date || !reason)
        return std::nullopt;
    return BackupFile{url, *date, *reason, byteCount};
}
