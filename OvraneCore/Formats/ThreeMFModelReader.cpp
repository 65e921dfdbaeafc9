/*
 * Pulls the unit, the counts and the metadata out of a 3MF model part in one pass over its XML
 * events. A metadata start tag opens a name, character events add to its text, and the end tag
 * cleans the text and stores the entry. The parse result counts as a whole: an XML error anywhere
 * discards it.
 */
#include "Formats/ThreeMFModelReader.h"

#include "Resources/CoreResources.h"

#include <QRegularExpression>
#include <QXmlStreamReader>

namespace ThreeMFModelReader {

std::optional<ThreeMFModelInfo> read(QByteArrayView modelPart)
{
    // fromRawData does not copy, so the caller's bytes must stay valid until the parse ends.
    QXmlStreamReader xml(QByteArray::fromRawData(modelPart.data(), modelPart.size()));
    // Names are compared as written, prefixes included; an undeclared prefix is no error.
    // The stream reader never loads external entities.
    xml.setNamespaceProcessing(false);

    ThreeMFModelInfo info;
    // Holds a value only between a metadata start tag and its end tag, which is how text elsewhere
    // in the part is told apart and skipped.
    std::optional<QString> currentName;
    QString currentText;
    while (!xml.atEnd()) {
        switch (xml.readNext()) {
        case QXmlStreamReader::StartElement: {
            const QStringView name = xml.qualifiedName();
            if (name == QLatin1String("model")) {
                const QXmlStreamAttributes attributes = xml.attributes();
                // Without the attribute the default "millimeter" stays.
                if (attributes.hasAttribute(QLatin1String("unit")))
                    info.unit = attributes.value(QLatin1String("unit")).toString();
            } else if (name == QLatin1String("object")) {
                // Counted wherever the element stands, without regard to its parent. A prefixed
                // name such as "p:object" does not match.
                ++info.objectCount;
            } else if (name == QLatin1String("item")) {
                ++info.buildItemCount;
            } else if (name == QLatin1String("metadata")) {
                const QXmlStreamAttributes attributes = xml.attributes();
                currentName = attributes.hasAttribute(QLatin1String("name"))
                                  ? attributes.value(QLatin1String("name")).toString()
                                  : CoreResources::text("Métadonnée");
                currentText.clear();
            }
            break;
        }
        // The reader may deliver one text in several events, so the pieces are appended.
        case QXmlStreamReader::Characters:
            // Text of a CDATA section is not part of a metadata value.
            if (currentName && !xml.isCDATA())
                currentText += xml.text();
            break;
        case QXmlStreamReader::EndElement:
            if (xml.qualifiedName() == QLatin1String("metadata")) {
                if (currentName) {
                    const QString value = cleanedText(currentText);
                    // The number is the count of entries already kept, which makes ids unique even
                    // for repeated names: "Title-0", then "Title-1". A text that is empty after
                    // cleaning is dropped and uses up no number.
                    if (!value.isEmpty())
                        info.metadata.push_back({*currentName + QLatin1Char('-') + QString::number(info.metadata.size()),
                                                 *currentName, value});
                }
                currentName.reset();
                currentText.clear();
            }
            break;
        default:
            break;
        }
    }
    // An error also ends the loop, so it must be told apart from a proper end of document.
    if (xml.hasError())
        return std::nullopt;
    return info;
}

QString cleanedText(const QString& text)
{
    QString cleaned = text;
    // Text may have been escaped more than once. "&amp;amp;lt;" becomes "&amp;lt;" in the first
    // pass and "<" in the second; a pass that changes nothing ends the loop.
    for (int pass = 0; pass < 3; ++pass) {
        const QString before = cleaned;
        cleaned.replace(QLatin1String("&amp;"), QLatin1String("&"))
            .replace(QLatin1String("&lt;"), QLatin1String("<"))
            .replace(QLatin1String("&gt;"), QLatin1String(">"))
            .replace(QLatin1String("&quot;"), QLatin1String("\""))
            .replace(QLatin1String("&#39;"), QLatin1String("'"));
        if (cleaned == before)
            break;
    }
    static const QRegularExpression lineBreak(QStringLiteral("<br\\s*/?>"), QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression paragraphEnd(QStringLiteral("</p\\s*>"), QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression itemStart(QStringLiteral("<li\\s*>"), QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression itemEnd(QStringLiteral("</li\\s*>"), QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression anyTag(QStringLiteral("<[^>]+>"));
    cleaned.replace(lineBreak, QStringLiteral("\n"))
        .replace(paragraphEnd, QStringLiteral("\n\n"))
        .replace(itemStart, QStringLiteral("\u2022 "))
        .replace(itemEnd, QStringLiteral("\n"))
        .replace(anyTag, QString());
    return cleaned.trimmed();
}

} // namespace ThreeMFModelReader
