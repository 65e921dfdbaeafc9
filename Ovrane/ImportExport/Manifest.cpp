#include "ImportExport/Manifest.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTimeZone>

#include <cmath>

namespace {

QJsonArray stringArray(const QStringList& list) { return QJsonArray::fromStringList(list); }

ImportExportError invalid(const QString& where, const QString& what)
{
    return ImportExportError{ImportExportError::Kind::invalidManifest, QStringLiteral("%1 : %2").arg(where, what)};
}

// Reads the required fields of one JSON object; the first fault is kept and later reads do
// nothing, so a decoder reads its fields in a row and checks once.
class Fields {
public:
    Fields(const QJsonValue& value, QString where) : m_where(std::move(where))
    {
        if (!value.isObject())
            m_error = invalid(m_where, QStringLiteral("objet attendu"));
        else
            m_object = value.toObject();
    }

    QJsonValue take(const char* key)
    {
        if (m_error)
            return {};
        const auto found = m_object.constFind(QLatin1String(key));
        if (found == m_object.constEnd()) {
            m_error = invalid(place(key), QStringLiteral("clé manquante"));
            return {};
        }
        return *found;
    }
    QString string(const char* key)
    {
        const QJsonValue value = take(key);
        if (!m_error && !value.isString())
            m_error = invalid(place(key), QStringLiteral("texte attendu"));
        return value.toString();
    }
    bool boolean(const char* key)
    {
        const QJsonValue value = take(key);
        if (!m_error && !value.isBool())
            m_error = invalid(place(key), QStringLiteral("booléen attendu"));
        return value.toBool();
    }
    qint64 integer(const char* key)
    {
        const QJsonValue value = take(key);
        const double number = value.toDouble();
        if (!m_error && (!value.isDouble() || std::trunc(number) != number || std::abs(number) > 9.0e15))
            m_error = invalid(place(key), QStringLiteral("entier attendu"));
        return m_error ? 0 : qint64(number);
    }
    QStringList strings(const char* key)
    {
        const QJsonValue value = take(key);
        QStringList list;
        if (m_error)
            return list;
        if (!value.isArray()) {
            m_error = invalid(place(key), QStringLiteral("liste attendue"));
            return list;
        }
        for (const QJsonValue& item : value.toArray()) {
            if (!item.isString()) {
                m_error = invalid(place(key), QStringLiteral("liste de textes attendue"));
                return {};
            }
            list.append(item.toString());
        }
        return list;
    }
    QJsonArray array(const char* key)
    {
        const QJsonValue value = take(key);
        if (!m_error && !value.isArray())
            m_error = invalid(place(key), QStringLiteral("liste attendue"));
        return value.toArray();
    }
    QDateTime date(const char* key)
    {
        const QString text = string(key);
        if (m_error)
            return {};
        static const QRegularExpression pattern(QStringLiteral("^\\d{4}-\\d{2}-\\d{2}T\\d{2}:\\d{2}:\\d{2}Z$"));
        QDateTime date = pattern.match(text).hasMatch() ? QDateTime::fromString(text, Qt::ISODate) : QDateTime();
        if (!date.isValid())
            m_error = invalid(place(key), QStringLiteral("date ISO 8601 attendue"));
        return date.toUTC();
    }

    QString place(const char* key) const { return m_where.isEmpty() ? QLatin1String(key) : m_where + QLatin1Char('.') + QLatin1String(key); }
    const std::optional<ImportExportError>& error() const { return m_error; }

private:
    QJsonObject m_object;
    QString m_where;
    std::optional<ImportExportError> m_error;
};

} // namespace

QString Manifest::dateText(const QDateTime& date)
{
    return date.toUTC().toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss'Z'"));
}

QByteArray Manifest::encode() const
{
    QJsonArray libraryArray;
    for (const ManifestLibrary& library : libraries)
        libraryArray.append(QJsonObject{{QStringLiteral("name"), library.name},
                                        {QStringLiteral("objectFileNames"), stringArray(library.objectFileNames)}});
    QJsonArray objectArray;
    for (const ManifestObject& object : objects) {
        objectArray.append(QJsonObject{
            {QStringLiteral("fileName"), object.fileName},
            {QStringLiteral("name"), object.name},
            {QStringLiteral("notes"), object.notes},
            {QStringLiteral("printerName"), object.printerName},
            {QStringLiteral("material"), object.material},
            {QStringLiteral("source"), object.source},
            {QStringLiteral("license"), object.license},
            {QStringLiteral("isFavorite"), object.isFavorite},
            {QStringLiteral("rating"), object.rating},
            {QStringLiteral("printQualityRating"), object.printQualityRating},
            {QStringLiteral("printScaleRatio"), object.printScaleRatio},
            {QStringLiteral("aiTags"), stringArray(object.aiTags)},
            {QStringLiteral("aiSummary"), object.aiSummary},
            {QStringLiteral("tags"), stringArray(object.tags)},
        });
    }
    // QJsonObject keeps its keys sorted, so the text comes out with sorted keys.
    const QJsonObject root{{QStringLiteral("formatVersion"), formatVersion},
                           {QStringLiteral("exportDate"), dateText(exportDate)},
                           {QStringLiteral("libraries"), libraryArray},
                           {QStringLiteral("objects"), objectArray}};
    return QJsonDocument(root).toJson(QJsonDocument::Indented);
}

Result<Manifest, ImportExportError> Manifest::decode(const QByteArray& json)
{
    QJsonParseError parseError{};
    const QJsonDocument document = QJsonDocument::fromJson(json, &parseError);
    if (parseError.error != QJsonParseError::NoError)
        return fail(invalid(QStringLiteral("octet %1").arg(parseError.offset), parseError.errorString()));
    Fields root(document.isObject() ? QJsonValue(document.object()) : QJsonValue(), QString());
    Manifest manifest;
    manifest.formatVersion = root.integer("formatVersion");
    manifest.exportDate = root.date("exportDate");
    const QJsonArray libraries = root.array("libraries");
    const QJsonArray objects = root.array("objects");
    if (root.error())
        return fail(*root.error());
    for (qsizetype i = 0; i < libraries.size(); ++i) {
        Fields fields(libraries[i], QStringLiteral("libraries[%1]").arg(i));
        ManifestLibrary library;
        library.name = fields.string("name");
        library.objectFileNames = fields.strings("objectFileNames");
        if (fields.error())
            return fail(*fields.error());
        manifest.libraries.append(std::move(library));
    }
    for (qsizetype i = 0; i < objects.size(); ++i) {
        Fields fields(objects[i], QStringLiteral("objects[%1]").arg(i));
        ManifestObject object;
        object.fileName = fields.string("fileName");
        object.name = fields.string("name");
        object.notes = fields.string("notes");
        object.printerName = fields.string("printerName");
        object.material = fields.string("material");
        object.source = fields.string("source");
        object.license = fields.string("license");
        object.isFavorite = fields.boolean("isFavorite");
        object.rating = fields.integer("rating");
        object.printQualityRating = fields.integer("printQualityRating");
        object.printScaleRatio = fields.string("printScaleRatio");
        object.aiTags = fields.strings("aiTags");
        object.aiSummary = fields.string("aiSummary");
        object.tags = fields.strings("tags");
        if (fields.error())
            return fail(*fields.error());
        manifest.objects.append(std::move(object));
    }
    return manifest;
}
