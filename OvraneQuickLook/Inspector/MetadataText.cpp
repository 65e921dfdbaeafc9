/*
 * Turns raw metadata and measurements into the strings the inspector shows. Descriptions have
 * their entities decoded first, then their tags rewritten, so that escaped markup is treated like
 * real markup. Rows are filtered and sorted by raw key, while labels come from a separate lookup.
 * The number functions share the default locale and one spacing rule.
 */
#include "Inspector/MetadataText.h"

#include <QCollator>
#include <QCoreApplication>
#include <QLocale>
#include <QRegularExpression>

#include <algorithm>

namespace OvraneQuickLook::MetadataText {

namespace {

QString tr(const char* text)
{
    return QCoreApplication::translate("OvraneQuickLook", text);
}

// Joins a number to its unit so that a wrapping label cannot split them.
const QChar nbsp(0x00A0);

} // namespace

QString decodingHTMLEntities(const QString& text)
{
    QString result = text;
    // Going first lets one pass undo two levels: "&amp;lt;" becomes "&lt;", which the next line
    // turns into "<".
    result.replace(QLatin1String("&amp;"), QLatin1String("&"));
    result.replace(QLatin1String("&lt;"), QLatin1String("<"));
    result.replace(QLatin1String("&gt;"), QLatin1String(">"));
    result.replace(QLatin1String("&quot;"), QLatin1String("\""));
    result.replace(QLatin1String("&#39;"), QLatin1String("'"));
    result.replace(QLatin1String("&apos;"), QLatin1String("'"));
    result.replace(QLatin1String("&nbsp;"), QLatin1String(" "));
    return result;
}

QString cleanedMetadataText(const QString& text)
{
    QString result = text;
    // Deeper escaping needs more passes: "&amp;amp;lt;" gives "&amp;lt;", then "<", and the third
    // pass changes nothing and stops the loop.
    for (int pass = 0; pass < 3; ++pass) {
        const QString decoded = decodingHTMLEntities(result);
        if (decoded == result)
            break;
        result = decoded;
    }
    // The order matters. Tags that stand for a break or a bullet are replaced before the catch-all
    // pattern deletes the rest. Carriage returns become line feeds before blanks at line ends are
    // dropped, and only then can runs of breaks be counted: "</p>\r\n\r\n" becomes four line
    // feeds, then two.
    static const std::pair<QRegularExpression, QString> steps[] = {
        {QRegularExpression(QStringLiteral("(?i)<br\\s*/?>")), QStringLiteral("\n")},
        {QRegularExpression(QStringLiteral("(?i)</p\\s*>")), QStringLiteral("\n\n")},
        {QRegularExpression(QStringLiteral("(?i)<li\\s*>")), QStringLiteral("\u2022 ")},
        {QRegularExpression(QStringLiteral("(?i)</li\\s*>")), QStringLiteral("\n")},
        {QRegularExpression(QStringLiteral("<[^>]+>")), QString()},
        {QRegularExpression(QStringLiteral("\r\n?")), QStringLiteral("\n")},
        {QRegularExpression(QStringLiteral("[ \t]+\n")), QStringLiteral("\n")},
        {QRegularExpression(QStringLiteral("\n{3,}")), QStringLiteral("\n\n")},
    };
    for (const auto& [expression, replacement] : steps)
        result.replace(expression, replacement);
    return result.trimmed();
}

QString displayName(const QString& key)
{
    static const std::pair<const char*, const char*> known[] = {
        {"CreationDate", "Création"},          {"ModificationDate", "Modification"},
        {"Designer", "Créateur"},              {"License", "Licence"},
        {"ProfileTitle", "Profil d’impression"}, {"ProfileUserName", "Auteur du profil"},
        {"DesignRegion", "Région"},            {"Title", "Titre"},
    };
    for (const auto& [raw, label] : known)
        if (key == QLatin1String(raw))
            return tr(label);
    // "PlateCount2Max" becomes "Plate Count2 Max"; a run of capitals, as in "STLFile", is left
    // alone.
    static const QRegularExpression transition(QStringLiteral("([a-z0-9])([A-Z])"));
    QString result = key;
    return result.replace(transition, QStringLiteral("\\1 \\2"));
}

std::vector<std::pair<QString, QString>> rows(const QMap<QString, QString>& metadata)
{
    std::vector<std::pair<QString, QString>> result;
    for (auto it = metadata.cbegin(); it != metadata.cend(); ++it)
        if (it.key() != QLatin1String("Description"))
            result.emplace_back(it.key(), it.value());
    // Natural order, digits by value, as file managers sort; the C locale has no collation
    // rules, so it borrows English ones.
    const QLocale locale = QLocale().language() == QLocale::C ? QLocale(QLocale::English) : QLocale();
    QCollator collator(locale);
    collator.setNumericMode(true);
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    // Keys that compare equal, such as two differing only in case, keep the map's own order, so
    // the result is the same each time.
    std::stable_sort(result.begin(), result.end(),
                     [&](const auto& a, const auto& b) { return collator.compare(a.first, b.first) < 0; });
    return result;
}

QString lengthText(double millimetres)
{
    return QLocale().toString(millimetres, 'f', 1) + nbsp + QStringLiteral("mm");
}

QString volumeText(double cubicCentimetres)
{
    return QLocale().toString(cubicCentimetres, 'f', 2) + nbsp + QStringLiteral("cm³");
}

QString massText(double grams)
{
    return QLocale().toString(grams, 'f', 1) + nbsp + QStringLiteral("g");
}

QString countText(qint64 count)
{
    return QLocale().toString(count);
}

QString dimensionsText(float x, float y, float z)
{
    // The spaces around the sign are ordinary ones, so a narrow row can wrap between two lengths
    // but not inside one.
    return lengthText(double(x)) + QStringLiteral(" × ") + lengthText(double(y)) + QStringLiteral(" × ")
        + lengthText(double(z));
}

} // namespace OvraneQuickLook::MetadataText
