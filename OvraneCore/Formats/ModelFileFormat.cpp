/*
 * Gives each model format its stored name, display name, MIME type and mesh analysis support,
 * mostly from one constant table. Lookups by format index the table directly, while lookups by
 * text scan its stored names. File extensions go through the same scan after lower-casing, so the
 * stored names double as extensions.
 */
#include "Formats/ModelFileFormat.h"

#include "Resources/CoreResources.h"

#include <QMimeDatabase>

namespace {

struct FormatRow {
    ModelFileFormat::Case value;
    // Lower case and Latin-1, since fromFileExtension lower-cases its input before comparing.
    const char* rawValue;
    const char* displayName;
    bool meshAnalysis;
};

// Row order must follow the values of ModelFileFormat::Case, because row() uses the value as an
// index; a row out of place would give a format another's names.
constexpr FormatRow rows[] = {
    {ModelFileFormat::usdz, "usdz", "USDZ", true},
    {ModelFileFormat::stl, "stl", "STL", true},
    {ModelFileFormat::obj, "obj", "OBJ", true},
    {ModelFileFormat::ply, "ply", "PLY", true},
    {ModelFileFormat::fbx, "fbx", "FBX", false},
    {ModelFileFormat::dae, "dae", "DAE (Collada)", true},
    {ModelFileFormat::abc, "abc", "Alembic", true},
    {ModelFileFormat::gltf, "gltf", "glTF", true},
    {ModelFileFormat::glb, "glb", "glTF binaire", true},
    {ModelFileFormat::threeMF, "3mf", "3MF", true},
    {ModelFileFormat::other, "other", OVRANE_TEXT("Autre"), false},
};

// The list behind allCases() and supportedExtensions(). A format added to the table must be added
// here too, or both will omit it.
constexpr std::array<ModelFileFormat, 11> cases = {
    ModelFileFormat::usdz, ModelFileFormat::stl, ModelFileFormat::obj, ModelFileFormat::ply,
    ModelFileFormat::fbx, ModelFileFormat::dae, ModelFileFormat::abc, ModelFileFormat::gltf,
    ModelFileFormat::glb, ModelFileFormat::threeMF, ModelFileFormat::other,
};

const FormatRow& row(ModelFileFormat format)
{
    return rows[static_cast<ModelFileFormat::Case>(format)];
}

} // namespace

// The comparison is exact and case-sensitive: "obj" is found, "OBJ" is not.
std::optional<ModelFileFormat> ModelFileFormat::fromRawValue(const QString& rawValue)
{
    for (const FormatRow& r : rows)
        if (rawValue == QLatin1String(r.rawValue))
            return ModelFileFormat(r.value);
    return std::nullopt;
}

// "OBJ" becomes "obj" and is found; an unknown or empty extension gives other, so this lookup does
// not fail.
ModelFileFormat ModelFileFormat::fromFileExtension(const QString& extension)
{
    return fromRawValue(extension.toLower()).value_or(ModelFileFormat::other);
}

std::span<const ModelFileFormat> ModelFileFormat::allCases()
{
    return cases;
}

const QSet<QString>& ModelFileFormat::supportedExtensions()
{
    // Built once; a function-local static is initialised safely under concurrent first use.
    static const QSet<QString> extensions = [] {
        QSet<QString> set;
        // The name "other" is a stored value, not a file extension, so it stays out of the set.
        for (const ModelFileFormat format : cases)
            if (format != ModelFileFormat::other)
                set.insert(format.rawValue());
        return set;
    }();
    return extensions;
}

QString ModelFileFormat::rawValue() const
{
    return QString::fromLatin1(row(*this).rawValue);
}

QString ModelFileFormat::displayName() const
{
    // This name is text to be looked up in the resources; the remaining names are used as written
    // in the table.
    if (m_case == other)
        return CoreResources::text(row(*this).displayName);
    return QString::fromUtf8(row(*this).displayName);
}

std::optional<QMimeType> ModelFileFormat::contentType() const
{
    if (m_case == other)
        return std::nullopt;
    static const QMimeDatabase database;
    // Matching by extension alone means the made-up name, such as "model.obj", need not exist on
    // disk.
    const QMimeType type = database.mimeTypeForFile(QStringLiteral("model.") + rawValue(), QMimeDatabase::MatchExtension);
    // The default type is Qt's answer for an unrecognised extension, so it is reported as none.
    if (!type.isValid() || type.isDefault())
        return std::nullopt;
    return type;
}

bool ModelFileFormat::supportsMeshAnalysis() const
{
    return row(*this).meshAnalysis;
}

QString ModelFileFormat::DecodingError::description() const
{
    return CoreResources::text("Format de fichier inconnu : « %1 ».").arg(value);
}

// Stricter than fromFileExtension: an unknown name is an error carrying that name, not other. A
// value that is not a string gives an error with an empty name.
Result<ModelFileFormat, ModelFileFormat::DecodingError> ModelFileFormat::fromJson(const QJsonValue& value)
{
    if (!value.isString())
        return fail(DecodingError{QString()});
    if (auto format = fromRawValue(value.toString()))
        return *format;
    return fail(DecodingError{value.toString()});
}
