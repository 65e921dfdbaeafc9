/*
 * Builds sidebar selections, writes them as JSON text and reads them back, and gives them equality
 * and a hash. The kind steers all of it: it picks the member name from the table and decides which
 * of the three value fields is written, compared or hashed. Reading ends in the same factories
 * that callers use, so the fields that don't belong to the kind keep their defaults.
 */
#include "Catalog/SidebarSelection.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <array>

namespace {

// Indexed by the numeric value of Kind in both directions: caseName() looks a name up, and
// fromJsonString() casts the index back. A new kind needs its name at the same position, otherwise
// the lookup gives a wrong name or runs past the end. The names are also the stored format, so
// renaming one makes existing texts unreadable.
constexpr std::array<const char*, 9> caseNames{"all",      "recent", "favorites", "library",           "fileType",
                                               "tag",      "orphaned", "missingFiles", "probableDuplicates"};

const QString valueKey = QStringLiteral("_0");

} // namespace

SidebarSelection SidebarSelection::library(const PersistentIdentifier& identifier)
{
    SidebarSelection selection(Kind::library);
    selection.m_library = identifier;
    return selection;
}

SidebarSelection SidebarSelection::fileType(ModelFileFormat format)
{
    SidebarSelection selection(Kind::fileType);
    selection.m_format = format;
    return selection;
}

SidebarSelection SidebarSelection::tag(const QString& text)
{
    SidebarSelection selection(Kind::tag);
    selection.m_tag = text;
    return selection;
}

QString SidebarSelection::caseName() const { return QString::fromLatin1(caseNames[size_t(m_kind)]); }

QString SidebarSelection::jsonString() const
{
    QJsonObject value;
    switch (m_kind) {
    case Kind::library:
        value.insert(valueKey, m_library.toText());
        break;
    case Kind::fileType:
        value.insert(valueKey, m_format.rawValue());
        break;
    case Kind::tag:
        value.insert(valueKey, m_tag);
        break;
    // Kinds without a value keep the empty object, which gives {"recent":{}} for example.
    default:
        break;
    }
    QJsonObject root;
    root.insert(caseName(), value);
    return QString::fromUtf8(QJsonDocument(root).toJson(QJsonDocument::Compact));
}

std::optional<SidebarSelection> SidebarSelection::fromJsonString(const QString& text)
{
    if (text.isEmpty())
        return std::nullopt;
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    const QJsonObject root = document.object();
    std::optional<Kind> found;
    QJsonValue value;
    // The scan goes on after a match so that a second known name is noticed. Names outside the
    // table are passed over.
    for (size_t i = 0; i < caseNames.size(); ++i) {
        const auto member = root.constFind(QLatin1String(caseNames[i]));
        if (member == root.constEnd())
            continue;
        if (found)
            return std::nullopt; // two cases
        found = Kind(i);
        value = *member;
    }
    if (!found || !value.isObject())
        return std::nullopt;
    // A missing _0 gives an undefined value, which fails the isString() tests below. Kinds without
    // a value never look at it, so {"all":{"_0":1}} still reads as all.
    const QJsonValue carried = value.toObject().value(valueKey);
    switch (*found) {
    case Kind::library: {
        if (!carried.isString())
            return std::nullopt;
        const std::optional<PersistentIdentifier> identifier = PersistentIdentifier::fromText(carried.toString());
        if (!identifier)
            return std::nullopt;
        return library(*identifier);
    }
    case Kind::fileType: {
        if (!carried.isString())
            return std::nullopt;
        const std::optional<ModelFileFormat> format = ModelFileFormat::fromRawValue(carried.toString());
        if (!format)
            return std::nullopt;
        return fileType(*format);
    }
    case Kind::tag:
        if (!carried.isString())
            return std::nullopt;
        return tag(carried.toString());
    default:
        return SidebarSelection(*found);
    }
}

bool operator==(const SidebarSelection& a, const SidebarSelection& b)
{
    if (a.m_kind != b.m_kind)
        return false;
    switch (a.m_kind) {
    case SidebarSelection::Kind::library:
        return a.m_library == b.m_library;
    case SidebarSelection::Kind::fileType:
        return a.m_format == b.m_format;
    case SidebarSelection::Kind::tag:
        return a.m_tag == b.m_tag;
    default:
        return true;
    }
}

size_t qHash(const SidebarSelection& selection, size_t seed)
{
    // Mixing in the position keeps a tag and a format with the same text, such as 3mf, from
    // sharing a hash merely because their texts match.
    const int position = int(selection.kind());
    switch (selection.kind()) {
    case SidebarSelection::Kind::library:
        return qHashMulti(seed, position, selection.libraryIdentifier());
    case SidebarSelection::Kind::fileType:
        return qHashMulti(seed, position, selection.format().rawValue());
    case SidebarSelection::Kind::tag:
        return qHashMulti(seed, position, selection.tagText());
    default:
        return qHashMulti(seed, position);
    }
}
