/*
 * Runs a series of replacements over a copy of the text, each working on what the one before left.
 * File URLs go before bare paths, so that the scheme disappears along with its path. The fixed
 * patterns are compiled once, while the host name is read at each call.
 */
#include "Logging/DiagnosticScrub.h"

#include <QRegularExpression>
#include <QSysInfo>

namespace DiagnosticScrub {

QString scrub(const QString& text, const QList<Literal>& literals)
{
    QString result = text;
    // Literals of one character or none are skipped: an empty one would match between all
    // characters.
    for (const Literal& literal : literals)
        if (literal.text.size() > 1)
            result.replace(literal.text, literal.placeholder, Qt::CaseInsensitive);
    static const QRegularExpression account(QStringLiteral(R"(_[0-9a-fA-F]{32})"));
    // The underscore counts as a word character, so \b keeps this pattern from starting right
    // after one.
    static const QRegularExpression device(QStringLiteral(R"(\b[0-9a-fA-F]{32}\b)"));
    static const QRegularExpression fileUrl(QStringLiteral(R"(file:\/\/[^\s"'<>,;)\]]+)"));
    static const QRegularExpression path(QStringLiteral(
        R"((?:\/(?:Users|private|var|Library|System|Volumes|tmp|Applications|dev|home|media|mnt|run\/user|run\/media)\/)[^\s"'<>,;)\]]*|\/root(?:\/[^\s"'<>,;)\]]*)?)"));
    result.replace(account, QStringLiteral("[compte]"));
    result.replace(device, QStringLiteral("[appareil]"));
    result.replace(fileUrl, QStringLiteral("[chemin]"));
    result.replace(path, QStringLiteral("[chemin]"));
    const QString host = QSysInfo::machineHostName();
    // A one-letter or common host name would blank out ordinary words.
    if (host.size() > 2 && host != QLatin1String("localhost")) {
        // Escaping makes a dot in the host name match only a dot, and the boundaries keep "atlas"
        // from matching inside "atlases".
        const QRegularExpression hostName(QStringLiteral("\\b") + QRegularExpression::escape(host) + QStringLiteral("\\b"),
                                          QRegularExpression::CaseInsensitiveOption);
        result.replace(hostName, QStringLiteral("[hôte]"));
    }
    return result;
}

} // namespace DiagnosticScrub
