/*
 * Writes a tree of property list values as XML and reads such XML back. Writing recurses through
 * writeValue(); reading checks the input size and then hands the bytes to Reader, whose value()
 * calls itself for containers and text() for simple elements. The Reader methods share one
 * position in the XML stream, so each relies on where the last one stopped: value() starts on a
 * start element and, on success, leaves the stream on the matching end element. The first failure
 * is passed up unchanged and ends the read.
 */
#include "PropertyList/PropertyList.h"

#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <charconv>
#include <optional>

namespace {

// Picks the element by the type the value holds and recurses for dictionaries and arrays. An
// element written here needs a matching branch in Reader::value(), or the output cannot be read
// back.
void writeValue(QXmlStreamWriter& out, const PropertyListValue& value)
{
    if (const auto* dictionary = value.as<PropertyListValue::Dictionary>()) {
        out.writeStartElement(QStringLiteral("dict"));
        for (auto item = dictionary->cbegin(); item != dictionary->cend(); ++item) {
            // The key goes directly before its value, the pairing the reader insists on.
            out.writeTextElement(QStringLiteral("key"), item.key());
            writeValue(out, item.value());
        }
        out.writeEndElement();
    } else if (const auto* array = value.as<PropertyListValue::Array>()) {
        out.writeStartElement(QStringLiteral("array"));
        for (const PropertyListValue& element : *array)
            writeValue(out, element);
        out.writeEndElement();
    } else if (const auto* string = value.as<QString>()) {
        out.writeTextElement(QStringLiteral("string"), *string);
    } else if (const auto* data = value.as<QByteArray>()) {
        // Base64 is pure ASCII, so going through Latin-1 loses nothing.
        out.writeTextElement(QStringLiteral("data"), QString::fromLatin1(data->toBase64()));
    } else if (const auto* boolean = value.as<bool>()) {
        // The element name carries the value; the reader refuses any content inside it.
        out.writeEmptyElement(*boolean ? QStringLiteral("true") : QStringLiteral("false"));
    } else if (const auto* integer = value.as<qint64>()) {
        out.writeTextElement(QStringLiteral("integer"), QString::number(*integer));
    }
}

// Reads one document from start to end. The stream only moves forward, so a Reader serves for a
// single read() call.
class Reader {
public:
    explicit Reader(const QByteArray& bytes) : m_xml(bytes) { m_xml.setNamespaceProcessing(false); }

    Result<PropertyListValue, PropertyListError> read()
    {
        // nextElement() passes over the XML declaration, a DTD and comments, so the first element
        // found has to be the root.
        if (!nextElement() || m_xml.name() != QLatin1String("plist"))
            return failure(PropertyListError::Kind::notPropertyList, QStringLiteral("no plist root"));
        // For an empty <plist/> the next token is the end element, which gives false here.
        if (!nextElement())
            return failure(PropertyListError::Kind::notPropertyList, QStringLiteral("empty plist"));
        // The root value counts as depth 1, so a string inside 63 nested arrays sits at depth 64
        // and is still read, while one inside 64 arrays is refused.
        auto root = value(1);
        if (!root)
            return root;
        // After the value: the end of <plist>, then nothing but the end of the document.
        if (nextElement() || !m_xml.isEndElement() || m_xml.name() != QLatin1String("plist"))
            return failure(PropertyListError::Kind::notPropertyList, QStringLiteral("more than one value"));
        // Comments and white space may follow the root; another element or other text may not.
        while (!m_xml.atEnd()) {
            m_xml.readNext();
            if (m_xml.isStartElement() || (m_xml.isCharacters() && !m_xml.isWhitespace()))
                return failure(PropertyListError::Kind::notPropertyList, QStringLiteral("content after plist"));
        }
        // atEnd() is also true after a parse error, so leaving the loop does not yet mean the
        // document ended well.
        if (m_xml.hasError())
            return failure(PropertyListError::Kind::notPropertyList, m_xml.errorString());
        return root;
    }

private:
    // The parser's own message wins over `detail`, which is reported only when the XML itself
    // raised no error. Callers that have just seen hasError() can therefore pass an empty detail.
    Failure<PropertyListError> failure(PropertyListError::Kind kind, const QString& detail)
    {
        return fail(PropertyListError{kind, m_xml.hasError() ? m_xml.errorString() : detail});
    }

    // Moves to the next start or end element; false at an end element, an error or the end.
    // Text other than whitespace between elements is an error.
    bool nextElement()
    {
        // An error ends this loop as well, since atEnd() is then true; callers have to ask
        // hasError() to tell it from an end element.
        while (!m_xml.atEnd()) {
            switch (m_xml.readNext()) {
            case QXmlStreamReader::StartElement:
                return true;
            case QXmlStreamReader::EndElement:
                return false;
            case QXmlStreamReader::Characters:
                if (!m_xml.isWhitespace()) {
                    // Raising the error on the stream lets a container's loop, which sees only
                    // false, find out that it did not reach its own end element.
                    m_xml.raiseError(QStringLiteral("unexpected text"));
                    return false;
                }
                break;
            case QXmlStreamReader::Invalid:
                return false;
            default: // declaration, DTD, comments, processing instructions
                break;
            }
        }
        return false;
    }

    // The text of a simple element; an error when it holds an element.
    std::optional<QString> text()
    {
        // Leaves the stream on the element's end element, for <true/> too, so the next
        // nextElement() finds the sibling or the parent's end.
        const QString content = m_xml.readElementText(QXmlStreamReader::ErrorOnUnexpectedElement);
        if (m_xml.hasError())
            return std::nullopt;
        return content;
    }

    // Reads the value whose start element is current, through its end element.
    Result<PropertyListValue, PropertyListError> value(int depth)
    {
        // Checked on entry, before anything is read, so the limit also bounds the recursion of
        // this method.
        if (depth > PropertyList::maximumDepth)
            return failure(PropertyListError::Kind::tooDeep, QStringLiteral("nesting too deep"));
        // Value elements take no attributes. A nested plist element gets past this test but
        // matches none of the names below, so it is refused there.
        if (!m_xml.attributes().isEmpty() && m_xml.name() != QLatin1String("plist"))
            return failure(PropertyListError::Kind::notPropertyList, QStringLiteral("attribute"));
        // A view into the stream's current token, good only until the stream moves. Code that
        // needs the name after reading on must take what it needs first.
        const QStringView name = m_xml.name();
        if (name == QLatin1String("dict")) {
            PropertyListValue::Dictionary dictionary;
            // Each turn takes a key and the value after it. The loop ends at the end of the dict
            // or at an error, and the check after it tells the two apart.
            while (nextElement()) {
                if (m_xml.name() != QLatin1String("key"))
                    return failure(PropertyListError::Kind::notPropertyList, QStringLiteral("dict entry without key"));
                const std::optional<QString> key = text();
                if (!key)
                    return failure(PropertyListError::Kind::notPropertyList, QStringLiteral("bad key"));
                // Tested before the value is read; insert() would silently replace the earlier
                // entry.
                if (dictionary.contains(*key))
                    return failure(PropertyListError::Kind::notPropertyList, QStringLiteral("duplicate key"));
                // False when the dict ends right after a key.
                if (!nextElement())
                    return failure(PropertyListError::Kind::notPropertyList, QStringLiteral("key without value"));
                // Two keys in a row fail inside this call, where "key" is an unknown element.
                auto item = value(depth + 1);
                // Handed on as it is, so a tooDeep from far below reaches the caller with its kind
                // intact.
                if (!item)
                    return item;
                dictionary.insert(*key, std::move(*item));
            }
            if (m_xml.hasError())
                return failure(PropertyListError::Kind::notPropertyList, {});
            return PropertyListValue(std::move(dictionary));
        }
        if (name == QLatin1String("array")) {
            PropertyListValue::Array array;
            while (nextElement()) {
                auto element = value(depth + 1);
                if (!element)
                    return element;
                array.push_back(std::move(*element));
            }
            // As for a dict, the loop also stops at an error, and a partly filled array must not
            // be returned.
            if (m_xml.hasError())
                return failure(PropertyListError::Kind::notPropertyList, {});
            return PropertyListValue(std::move(array));
        }
        if (name == QLatin1String("true") || name == QLatin1String("false")) {
            // Taken before text() moves the stream and the name view with it.
            const bool flag = name == QLatin1String("true");
            const std::optional<QString> content = text();
            // <true/> and <true></true> pass; even a single space between the tags is content and
            // fails.
            if (!content || !content->isEmpty())
                return failure(PropertyListError::Kind::notPropertyList, QStringLiteral("content in a Boolean"));
            return PropertyListValue(flag);
        }
        // Copied because text() moves the stream, while the name is still compared and reported
        // below.
        const QString kind = name.toString();
        const std::optional<QString> content = text();
        if (!content)
            return failure(PropertyListError::Kind::notPropertyList, QStringLiteral("element in ") + kind);
        if (kind == QLatin1String("string"))
            return PropertyListValue(*content);
        if (kind == QLatin1String("data")) {
            QByteArray base64 = content->toLatin1();
            // Base64 is often wrapped and indented in property lists, and the strict decoding
            // below would stop at the white space.
            base64.removeIf([](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; });
            auto decoded = QByteArray::fromBase64Encoding(base64, QByteArray::AbortOnBase64DecodingErrors);
            if (!decoded)
                return failure(PropertyListError::Kind::notPropertyList, QStringLiteral("bad Base64"));
            return PropertyListValue(std::move(*decoded));
        }
        if (kind == QLatin1String("integer")) {
            // from_chars() skips no leading white space, so it is trimmed first.
            const QByteArray digits = content->trimmed().toLatin1();
            qint64 number = 0;
            const char* end = digits.constData() + digits.size();
            const auto parsed = std::from_chars(digits.constData(), end, number);
            // "12x" parses as 12 but stops before the end, 9223372036854775808 is out of range for
            // qint64, and "+5" fails because from_chars() takes no plus sign; each is refused.
            if (digits.isEmpty() || parsed.ec != std::errc() || parsed.ptr != end)
                return failure(PropertyListError::Kind::notPropertyList, QStringLiteral("bad integer"));
            return PropertyListValue(number);
        }
        return failure(PropertyListError::Kind::notPropertyList, QStringLiteral("unknown element ") + kind);
    }

    // The reading position the methods share; name() and attributes() describe its current token.
    QXmlStreamReader m_xml;
};

} // namespace

// The indentation adds white space between elements only, which nextElement() skips, so formatted
// output reads back to the same values.
QByteArray PropertyList::write(const PropertyListValue& root)
{
    QByteArray bytes;
    QXmlStreamWriter out(&bytes);
    out.setAutoFormatting(true);
    out.setAutoFormattingIndent(-1); // tabs
    out.writeStartDocument();
    out.writeStartElement(QStringLiteral("plist"));
    out.writeAttribute(QStringLiteral("version"), QStringLiteral("1.0"));
    writeValue(out, root);
    out.writeEndElement();
    out.writeEndDocument();
    return bytes;
}

// Refuses oversized input before any parsing. The limit itself is allowed: 67,108,864 bytes are
// still read, one more is tooLarge.
Result<PropertyListValue, PropertyListError> PropertyList::read(const QByteArray& bytes)
{
    if (bytes.size() > maximumInputSize)
        return fail(PropertyListError{PropertyListError::Kind::tooLarge, {}});
    return Reader(bytes).read();
}
