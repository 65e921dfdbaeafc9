/*
 * Collects the objects, build items and metadata of one model part from XML events, and holds the
 * number parsing shared by the XML path and the byte scanner. startElement and endElement keep
 * currentObject_ on the open object, which addVertex, addTriangle and component elements fill. A
 * false answer means the parse must stop, because of a spent budget or a cancellation; elements
 * lacking what they need are skipped and answer true. Counts go to the shared budget, so they run
 * on across the parts of a package.
 */
#include "ThreeMF/ThreeMFXMLDelegate.h"

#include "ThreeMF/ThreeMFReader.h"

#include <charconv>

namespace OvraneQuickLook {

namespace {

// Copies an ASCII attribute text into a small buffer for from_chars; anything else (or too
// long to be a number) answers an empty view.
std::string_view asciiText(QStringView text, char (&buffer)[64])
{
    // At most 63 characters pass. The returned view points into the caller's buffer, which must
    // outlive it.
    if (text.isEmpty() || text.size() >= qsizetype(sizeof buffer))
        return {};
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (c >= 128)
            return {};
        buffer[i] = static_cast<char>(c);
    }
    return {buffer, static_cast<size_t>(text.size())};
}

// A leading '+' (which from_chars does not take) dropped when a digit or point follows it.
std::string_view numberText(std::string_view s)
{
    // "+5" becomes "5", while "+-5" and "++5" keep their sign so that from_chars refuses them.
    if (s.size() > 1 && s.front() == '+' && s[1] != '-' && s[1] != '+')
        s.remove_prefix(1);
    return s;
}

// The whole text must be the number: "12" passes, but "12mm", " 12" and an out-of-range value give
// nothing, and so does "1.5" read as an integer. from_chars ignores the locale, so the decimal
// mark is always a point.
template <class T>
std::optional<T> parseNumber(std::string_view text)
{
    const std::string_view s = numberText(text);
    if (s.empty())
        return std::nullopt;
    T value{};
    const auto [end, error] = std::from_chars(s.data(), s.data() + s.size(), value);
    if (error != std::errc() || end != s.data() + s.size())
        return std::nullopt;
    return value;
}

template <class T>
std::optional<T> parseNumber(QStringView text)
{
    char buffer[64] = {};
    return parseNumber<T>(asciiText(text, buffer));
}

// Element names match in any case; attribute names are looked up exactly as written.
bool is(QStringView name, QLatin1StringView expected)
{
    return name.compare(expected, Qt::CaseInsensitive) == 0;
}

} // namespace

std::optional<float> parseFloat(QStringView text)
{
    return parseNumber<float>(text);
}

std::optional<int64_t> parseInteger(QStringView text)
{
    return parseNumber<int64_t>(text);
}

std::optional<float> parseFloat(std::string_view text)
{
    return parseNumber<float>(text);
}

std::optional<int64_t> parseInteger(std::string_view text)
{
    return parseNumber<int64_t>(text);
}

bool ThreeMFXMLDelegate::addVertex(std::optional<float> x, std::optional<float> y, std::optional<float> z)
{
    // Tested before the budget is touched, so a skipped element is not counted.
    if (!currentObject_ || !x || !y || !z)
        return true;
    // Counted before storing: with a limit of 10, the eleventh vertex marks the budget exhausted
    // and is not kept.
    if (++budget->vertexCount > budget->limits.maxVertexCount) {
        budget->isExhausted = true;
        return false;
    }
    // Either count can exhaust the budget, so this is tested even while the vertex count is within
    // its limit.
    if (budget->isExhausted)
        return false;
    // Polled once every 65536 vertices to keep the cost low. isExhausted stays unset here, so
    // parseModel, which asks the flag again, reports a cancellation and not a size error.
    if (budget->vertexCount % 65536 == 0 && isCancelled(budget->cancellation))
        return false;
    currentObject_->vertices.push_back({*x, *y, *z});
    return true;
}

// Follows the same steps as addVertex, without the cancellation poll. Indices stay relative to
// their own object until appendObject shifts them.
bool ThreeMFXMLDelegate::addTriangle(std::optional<int64_t> v1, std::optional<int64_t> v2, std::optional<int64_t> v3)
{
    if (!currentObject_ || !v1 || !v2 || !v3)
        return true;
    if (++budget->triangleCount > budget->limits.maxTriangleCount) {
        budget->isExhausted = true;
        return false;
    }
    if (budget->isExhausted)
        return false;
    currentObject_->triangles.push_back({*v1, *v2, *v3});
    return true;
}

bool ThreeMFXMLDelegate::startElement(QStringView name, const QXmlStreamAttributes& attributes)
{
    if (is(name, QLatin1StringView("vertex"))) {
        if (!currentObject_)
            return true;
        return addVertex(parseFloat(attributes.value(QLatin1StringView("x"))), parseFloat(attributes.value(QLatin1StringView("y"))),
                         parseFloat(attributes.value(QLatin1StringView("z"))));
    } else if (is(name, QLatin1StringView("triangle"))) {
        if (!currentObject_)
            return true;
        return addTriangle(parseInteger(attributes.value(QLatin1StringView("v1"))),
                           parseInteger(attributes.value(QLatin1StringView("v2"))),
                           parseInteger(attributes.value(QLatin1StringView("v3"))));
    } else if (is(name, QLatin1StringView("object"))) {
        if (!attributes.hasAttribute(QLatin1StringView("id")))
            return true;
        const QString id = attributes.value(QLatin1StringView("id")).toString();
        currentObjectID = id;
        // An id seen again starts from an empty object, so the last definition wins. The pointer
        // leads into the container and could dangle after another insert, which is why it is set
        // again straight after each one.
        objects.insert(id, Object{});
        currentObject_ = &objects[id];
        const QStringView objectName = attributes.value(QLatin1StringView("name"));
        if (!objectName.isEmpty())
            metadata.insert(QStringLiteral("Objet ") + id, objectName.toString());
    } else if (is(name, QLatin1StringView("component"))) {
        if (!currentObject_ || !attributes.hasAttribute(QLatin1StringView("objectid")))
            return true;
        Component component;
        component.objectID = attributes.value(QLatin1StringView("objectid")).toString();
        // The prefixed form wins over the bare one. With neither, path stays unset and the
        // resolver looks in the part that holds this component.
        if (attributes.hasAttribute(QLatin1StringView("p:path")))
            component.path = attributes.value(QLatin1StringView("p:path")).toString();
        else if (attributes.hasAttribute(QLatin1StringView("path")))
            component.path = attributes.value(QLatin1StringView("path")).toString();
        component.transform = ThreeMFReader::parseTransform(attributes.hasAttribute(QLatin1StringView("transform"))
                                                 ? std::optional(attributes.value(QLatin1StringView("transform")))
                                                 : std::nullopt);
        currentObject_->components.push_back(std::move(component));
    } else if (is(name, QLatin1StringView("item"))) {
        if (!attributes.hasAttribute(QLatin1StringView("objectid")))
            return true;
        BuildItem item;
        item.objectID = attributes.value(QLatin1StringView("objectid")).toString();
        item.transform = ThreeMFReader::parseTransform(attributes.hasAttribute(QLatin1StringView("transform"))
                                                           ? std::optional(attributes.value(QLatin1StringView("transform")))
                                                           : std::nullopt);
        // Without a path, the resolver looks for the item's object in the main part.
        if (attributes.hasAttribute(QLatin1StringView("p:path")))
            item.path = attributes.value(QLatin1StringView("p:path")).toString();
        buildItems.push_back(std::move(item));
    } else if (is(name, QLatin1StringView("model"))) {
        unitScale = ThreeMFReader::unitScale(attributes.hasAttribute(QLatin1StringView("unit"))
                                                 ? std::optional(attributes.value(QLatin1StringView("unit")).toString())
                                                 : std::nullopt);
    } else if (is(name, QLatin1StringView("metadata"))) {
        // A set metadataName also serves as the flag that text is being collected; characters
        // ignores text while it is unset.
        metadataName = attributes.hasAttribute(QLatin1StringView("name"))
            ? attributes.value(QLatin1StringView("name")).toString()
            : QStringLiteral("Métadonnée");
        metadataText.clear();
    }
    return true;
}

void ThreeMFXMLDelegate::characters(QStringView text)
{
    // The reader may deliver one text in several pieces, so they are appended and trimmed only at
    // the end tag.
    if (metadataName)
        metadataText += text;
}

void ThreeMFXMLDelegate::endElement(QStringView name)
{
    if (is(name, QLatin1StringView("object"))) {
        // With the pointer cleared, vertices, triangles and components found between objects are
        // skipped.
        currentObjectID.reset();
        currentObject_ = nullptr;
    } else if (is(name, QLatin1StringView("metadata")) && metadataName) {
        const QString text = metadataText.trimmed();
        // Blank text leaves no entry. A name repeated within the part keeps its last non-blank
        // text.
        if (!text.isEmpty())
            metadata.insert(*metadataName, text);
        metadataName.reset();
        metadataText.clear();
    }
}

} // namespace OvraneQuickLook
