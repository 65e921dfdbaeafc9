/*
 * Cuts the header out of the leading bytes, decodes it and builds the record from the first word
 * of each line. Property names gather in `pending` until the next element line, or the end of the
 * header, closes the element they belong to, so line order decides which element owns a property.
 */
#include "Formats/PLYDetailsReader.h"

#include "Text/NumberText.h"
#include "Text/TextDecoding.h"

#include <string_view>

namespace PLYDetailsReader {
namespace {

std::int64_t elementCount(const QString& word)
{
    const QByteArray ascii = word.toUtf8();
    // A count that does not convert becomes 0, and the element is still listed.
    return NumberText::toInteger<std::int64_t>(std::string_view(ascii.constData(), std::size_t(ascii.size()))).value_or(0);
}

} // namespace

std::optional<PLYDetails> read(QByteArrayView content)
{
    const QByteArrayView window = content.first(std::min(content.size(), maxHeaderByteCount));
    const qsizetype end = window.indexOf(QByteArrayView("end_header"));
    if (end < 0)
        return std::nullopt;
    // Stopping before "end_header" keeps the bytes of a binary body away from the decoder.
    const QString header = TextDecoding::decodeUndeclared(window.first(end));
    const QList<QStringView> lines = QStringView(header).split(QLatin1Char('\n'));
    // A split gives at least one piece even for an empty header, so first() is valid here.
    if (lines.first().trimmed() != QLatin1String("ply"))
        return std::nullopt;

    PLYDetails details;
    std::optional<PLYDetails::Element> current;
    QStringList pending;
    const auto closeCurrent = [&] {
        if (current) {
            current->properties = pending;
            details.elements.push_back(std::move(*current));
            current.reset();
        }
        // Cleared even when no element is open, so properties ahead of the first element are
        // dropped.
        pending.clear();
    };
    for (const QStringView line : lines) {
        const QList<QStringView> words = line.trimmed().split(QLatin1Char(' '), Qt::SkipEmptyParts);
        if (words.isEmpty())
            continue;
        const QStringView first = words.first();
        if (first == QLatin1String("format") && words.size() >= 3) {
            details.encoding = words[1].toString();
            details.version = words[2].toString();
        } else if (first == QLatin1String("comment") || first == QLatin1String("obj_info")) {
            // Joining the words again turns runs of spaces into one: "comment made   by hand" is
            // kept as "made by hand".
            QStringList text;
            for (qsizetype i = 1; i < words.size(); ++i)
                text.append(words[i].toString());
            if (!text.isEmpty())
                details.comments.append(text.join(QLatin1Char(' ')));
        } else if (first == QLatin1String("element") && words.size() >= 3) {
            // Must come before emplace, which would destroy the open element before it was stored.
            closeCurrent();
            current.emplace(words[1].toString(), elementCount(words[2].toString()));
        } else if (first == QLatin1String("property") && words.size() >= 2) {
            // The name is the last word in both forms: "property float x" gives "x", "property
            // list uchar int vertex_indices" gives "vertex_indices".
            pending.append(words.last().toString());
        }
    }
    // No element line follows the last element, so it is stored here.
    closeCurrent();
    if (details.encoding.isEmpty())
        return std::nullopt;
    return details;
}

} // namespace PLYDetailsReader
