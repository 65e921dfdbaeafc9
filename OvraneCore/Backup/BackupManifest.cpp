#include "Backup/BackupManifest.h"

#include "Resources/CoreResources.h"

#include <QCoreApplication>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QTimeZone>

#include <cmath>

const QString BackupManifest::currentFormat = QStringLiteral("fr.ovrane.Ovrane.catalog-backup");

namespace {

// Writing ---------------------------------------------------------------------------------

struct Writer {
    QString badKey; // the first key whose number is not finite

    QJsonValue number(const char* key, double value)
    {
        if (!std::isfinite(value) && badKey.isEmpty())
            badKey = QString::fromLatin1(key);
        return value;
    }
};

QJsonArray stringArray(const QStringList& list)
{
    QJsonArray array;
    for (const QString& text : list)
        array.append(text);
    return array;
}

QJsonObject encodePrint(const BackupManifest::PrintRecordRecord& r, Writer& w)
{
    QJsonObject o;
    o.insert(QLatin1String("printerName"), r.printerName);
    o.insert(QLatin1String("qualityRating"), r.qualityRating);
    o.insert(QLatin1String("filamentName"), r.filamentName);
    o.insert(QLatin1String("date"), BackupManifest::dateText(r.date));
    o.insert(QLatin1String("gramsUsed"), w.number("gramsUsed", r.gramsUsed));
    o.insert(QLatin1String("durationMinutes"), r.durationMinutes);
    if (r.spoolIdentifier)
        o.insert(QLatin1String("spoolIdentifier"), *r.spoolIdentifier);
    return o;
}

QJsonObject encodeObject(const BackupManifest::ObjectRecord& r, Writer& w)
{
    QJsonObject o;
    o.insert(QLatin1String("searchIdentifier"), r.searchIdentifier);
    o.insert(QLatin1String("name"), r.name);
    o.insert(QLatin1String("fileExtension"), r.fileExtension);
    o.insert(QLatin1String("fileSize"), r.fileSize);
    o.insert(QLatin1String("creationDate"), BackupManifest::dateText(r.creationDate));
    if (r.fileCreationDate)
        o.insert(QLatin1String("fileCreationDate"), BackupManifest::dateText(*r.fileCreationDate));
    if (r.fileModificationDate)
        o.insert(QLatin1String("fileModificationDate"), BackupManifest::dateText(*r.fileModificationDate));
    o.insert(QLatin1String("notes"), r.notes);
    o.insert(QLatin1String("sourceFolderName"), r.sourceFolderName);
    o.insert(QLatin1String("printerName"), r.printerName);
    o.insert(QLatin1String("material"), r.material);
    o.insert(QLatin1String("source"), r.source);
    o.insert(QLatin1String("license"), r.license);
    o.insert(QLatin1String("isFavorite"), r.isFavorite);
    o.insert(QLatin1String("tags"), stringArray(r.tags));
    o.insert(QLatin1String("aiTags"), stringArray(r.aiTags));
    o.insert(QLatin1String("aiSummary"), r.aiSummary);
    o.insert(QLatin1String("rating"), r.rating);
    o.insert(QLatin1String("printQualityRating"), r.printQualityRating);
    o.insert(QLatin1String("printScaleRatio"), r.printScaleRatio);
    o.insert(QLatin1String("isMissing"), r.isMissing);
    if (r.fileURL)
        o.insert(QLatin1String("fileURL"), QString::fromUtf8(r.fileURL->toEncoded()));
    if (r.originalFileURL)
        o.insert(QLatin1String("originalFileURL"), QString::fromUtf8(r.originalFileURL->toEncoded()));
    o.insert(QLatin1String("isStoredOnCloud"), r.isStoredOnCloud);
    if (r.bookmarkData)
        o.insert(QLatin1String("bookmarkData"), QString::fromLatin1(r.bookmarkData->toBase64()));
    if (r.cloudBookmarkData)
        o.insert(QLatin1String("cloudBookmarkData"), QString::fromLatin1(r.cloudBookmarkData->toBase64()));
    if (r.thumbnail)
        o.insert(QLatin1String("thumbnail"), r.thumbnail->value);
    QJsonArray prints;
    for (const auto& print : r.printRecords)
        prints.append(encodePrint(print, w));
    o.insert(QLatin1String("printRecords"), prints);
    o.insert(QLatin1String("meshFingerprint"), r.meshFingerprint);
    o.insert(QLatin1String("meshFingerprintVersion"), r.meshFingerprintVersion);
    return o;
}

QJsonObject encodeLibrary(const BackupManifest::LibraryRecord& r)
{
    QJsonObject o;
    o.insert(QLatin1String("libraryIdentifier"), r.libraryIdentifier);
    o.insert(QLatin1String("name"), r.name);
    o.insert(QLatin1String("iconName"), r.iconName);
    o.insert(QLatin1String("creationDate"), BackupManifest::dateText(r.creationDate));
    o.insert(QLatin1String("objectIdentifiers"), stringArray(r.objectIdentifiers));
    return o;
}

QJsonObject encodeProfile(const BackupManifest::PrinterProfileRecord& r, Writer& w)
{
    QJsonObject o;
    o.insert(QLatin1String("profileIdentifier"), r.profileIdentifier);
    o.insert(QLatin1String("name"), r.name);
    o.insert(QLatin1String("creationDate"), BackupManifest::dateText(r.creationDate));
    o.insert(QLatin1String("nozzleDiameter"), w.number("nozzleDiameter", r.nozzleDiameter));
    o.insert(QLatin1String("layerHeight"), w.number("layerHeight", r.layerHeight));
    o.insert(QLatin1String("bedWidth"), w.number("bedWidth", r.bedWidth));
    o.insert(QLatin1String("bedDepth"), w.number("bedDepth", r.bedDepth));
    o.insert(QLatin1String("bedHeight"), w.number("bedHeight", r.bedHeight));
    o.insert(QLatin1String("printSpeed"), w.number("printSpeed", r.printSpeed));
    o.insert(QLatin1String("travelSpeed"), w.number("travelSpeed", r.travelSpeed));
    o.insert(QLatin1String("isDefault"), r.isDefault);
    return o;
}

QJsonObject encodeSpool(const BackupManifest::FilamentSpoolRecord& r, Writer& w)
{
    QJsonObject o;
    o.insert(QLatin1String("spoolIdentifier"), r.spoolIdentifier);
    o.insert(QLatin1String("name"), r.name);
    o.insert(QLatin1String("materialName"), r.materialName);
    o.insert(QLatin1String("densityGCm3"), w.number("densityGCm3", r.densityGCm3));
    o.insert(QLatin1String("filamentDiameter"), w.number("filamentDiameter", r.filamentDiameter));
    o.insert(QLatin1String("pricePerKilogram"), w.number("pricePerKilogram", r.pricePerKilogram));
    o.insert(QLatin1String("priceCurrencyCode"), r.priceCurrencyCode);
    o.insert(QLatin1String("netGrams"), w.number("netGrams", r.netGrams));
    o.insert(QLatin1String("openedDate"), BackupManifest::dateText(r.openedDate));
    o.insert(QLatin1String("isArchived"), r.isArchived);
    return o;
}

QJsonObject encodeProject(const BackupManifest::PrintProjectRecord& r)
{
    QJsonObject o;
    o.insert(QLatin1String("projectIdentifier"), r.projectIdentifier);
    o.insert(QLatin1String("name"), r.name);
    o.insert(QLatin1String("notes"), r.notes);
    o.insert(QLatin1String("creationDate"), BackupManifest::dateText(r.creationDate));
    QJsonArray items;
    for (const auto& item : r.items) {
        QJsonObject i;
        i.insert(QLatin1String("objectIdentifier"), item.objectIdentifier);
        i.insert(QLatin1String("quantity"), item.quantity);
        i.insert(QLatin1String("printedCount"), item.printedCount);
        i.insert(QLatin1String("addedDate"), BackupManifest::dateText(item.addedDate));
        items.append(i);
    }
    o.insert(QLatin1String("items"), items);
    return o;
}

// Reading ---------------------------------------------------------------------------------

struct Reader {
    QDateTime now; // the default of the dates that default to the moment of reading

    static QString text(const QJsonObject& o, const char* key, const QString& fallback = {})
    {
        const QJsonValue v = o.value(QLatin1String(key));
        return v.isString() ? v.toString() : fallback;
    }
    static qint64 integer(const QJsonObject& o, const char* key, qint64 fallback = 0)
    {
        const QJsonValue v = o.value(QLatin1String(key));
        if (!v.isDouble())
            return fallback;
        const double d = v.toDouble();
        if (!std::isfinite(d) || std::trunc(d) != d)
            return fallback;
        return v.toInteger(fallback);
    }
    static double number(const QJsonObject& o, const char* key, double fallback = 0)
    {
        const QJsonValue v = o.value(QLatin1String(key));
        return v.isDouble() ? v.toDouble() : fallback;
    }
    static bool boolean(const QJsonObject& o, const char* key)
    {
        const QJsonValue v = o.value(QLatin1String(key));
        return v.isBool() && v.toBool();
    }
    static std::optional<QDateTime> optionalDate(const QJsonObject& o, const char* key)
    {
        const QJsonValue v = o.value(QLatin1String(key));
        return v.isString() ? BackupManifest::parseDate(v.toString()) : std::nullopt;
    }
    static QDateTime date(const QJsonObject& o, const char* key, const QDateTime& fallback)
    {
        return optionalDate(o, key).value_or(fallback);
    }
    static std::optional<QUrl> url(const QJsonObject& o, const char* key)
    {
        const QJsonValue v = o.value(QLatin1String(key));
        if (!v.isString())
            return std::nullopt;
        const QUrl url(v.toString(), QUrl::StrictMode);
        if (!url.isValid() || url.isRelative())
            return std::nullopt;
        return url;
    }
    static std::optional<QByteArray> bytes(const QJsonObject& o, const char* key)
    {
        const QJsonValue v = o.value(QLatin1String(key));
        if (!v.isString())
            return std::nullopt;
        const QString text = v.toString();
        for (QChar c : text) // the standard alphabet only, no line breaks
            if (!(c.isLetterOrNumber() && c.unicode() < 128) && c != QLatin1Char('+') && c != QLatin1Char('/')
                && c != QLatin1Char('='))
                return std::nullopt;
        auto decoded = QByteArray::fromBase64Encoding(text.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
        if (!decoded)
            return std::nullopt;
        return *decoded;
    }
    static std::optional<BlobDigest> digest(const QJsonObject& o, const char* key)
    {
        const QJsonValue v = o.value(QLatin1String(key));
        return v.isString() ? BlobDigest::fromText(v.toString()) : std::nullopt;
    }
    // A list of texts, or the empty list when any element is not text.
    static QStringList strings(const QJsonObject& o, const char* key)
    {
        const QJsonValue v = o.value(QLatin1String(key));
        if (!v.isArray())
            return {};
        QStringList list;
        const QJsonArray array = v.toArray();
        list.reserve(array.size());
        for (const QJsonValue& element : array) {
            if (!element.isString())
                return {};
            list.append(element.toString());
        }
        return list;
    }
    // The record's required text key.
    static std::optional<QString> required(const QJsonValue& record, const char* key)
    {
        if (!record.isObject())
            return std::nullopt;
        const QJsonValue v = record.toObject().value(QLatin1String(key));
        if (!v.isString())
            return std::nullopt;
        return v.toString();
    }

    std::optional<BackupManifest::PrintRecordRecord> print(const QJsonValue& value) const
    {
        if (!value.isObject())
            return std::nullopt;
        const QJsonObject o = value.toObject();
        BackupManifest::PrintRecordRecord r;
        r.printerName = text(o, "printerName");
        r.qualityRating = integer(o, "qualityRating", PrintRecord::defaultQuality);
        r.filamentName = text(o, "filamentName");
        r.date = date(o, "date", BackupManifest::distantPast());
        r.gramsUsed = number(o, "gramsUsed");
        r.durationMinutes = integer(o, "durationMinutes");
        if (const QJsonValue spool = o.value(QLatin1String("spoolIdentifier")); spool.isString())
            r.spoolIdentifier = spool.toString();
        return r;
    }

    std::optional<BackupManifest::ObjectRecord> object(const QJsonValue& value) const
    {
        auto identifier = required(value, "searchIdentifier");
        if (!identifier)
            return std::nullopt;
        const QJsonObject o = value.toObject();
        BackupManifest::ObjectRecord r;
        r.searchIdentifier = *identifier;
        r.name = text(o, "name");
        r.fileExtension = text(o, "fileExtension");
        r.fileSize = integer(o, "fileSize");
        r.creationDate = date(o, "creationDate", now);
        r.fileCreationDate = optionalDate(o, "fileCreationDate");
        r.fileModificationDate = optionalDate(o, "fileModificationDate");
        r.notes = text(o, "notes");
        r.sourceFolderName = text(o, "sourceFolderName");
        r.printerName = text(o, "printerName");
        r.material = text(o, "material");
        r.source = text(o, "source");
        r.license = text(o, "license");
        r.isFavorite = boolean(o, "isFavorite");
        r.tags = strings(o, "tags");
        r.aiTags = strings(o, "aiTags");
        r.aiSummary = text(o, "aiSummary");
        r.rating = integer(o, "rating");
        r.printQualityRating = integer(o, "printQualityRating");
        r.printScaleRatio = text(o, "printScaleRatio");
        r.isMissing = boolean(o, "isMissing");
        r.fileURL = url(o, "fileURL");
        r.originalFileURL = url(o, "originalFileURL");
        r.isStoredOnCloud = boolean(o, "isStoredOnCloud");
        r.bookmarkData = bytes(o, "bookmarkData");
        r.cloudBookmarkData = bytes(o, "cloudBookmarkData");
        r.thumbnail = digest(o, "thumbnail");
        if (const QJsonValue prints = o.value(QLatin1String("printRecords")); prints.isArray()) {
            for (const QJsonValue& element : prints.toArray()) {
                auto print = this->print(element);
                if (!print) {
                    r.printRecords.clear();
                    break;
                }
                r.printRecords.append(*print);
            }
        }
        r.meshFingerprint = text(o, "meshFingerprint");
        r.meshFingerprintVersion = integer(o, "meshFingerprintVersion");
        return r;
    }

    std::optional<BackupManifest::LibraryRecord> library(const QJsonValue& value) const
    {
        auto identifier = required(value, "libraryIdentifier");
        if (!identifier)
            return std::nullopt;
        const QJsonObject o = value.toObject();
        BackupManifest::LibraryRecord r;
        r.libraryIdentifier = *identifier;
        r.name = text(o, "name");
        r.iconName = text(o, "iconName", QString::fromLatin1(Library::defaultIconName));
        r.creationDate = date(o, "creationDate", now);
        r.objectIdentifiers = strings(o, "objectIdentifiers");
        return r;
    }

    std::optional<BackupManifest::TagRecord> tag(const QJsonValue& value) const
    {
        auto name = required(value, "name");
        if (!name)
            return std::nullopt;
        return BackupManifest::TagRecord{*name, text(value.toObject(), "colorHex", QString::fromLatin1(Tag::defaultColorHex))};
    }

    std::optional<BackupManifest::PrinterProfileRecord> profile(const QJsonValue& value) const
    {
        auto identifier = required(value, "profileIdentifier");
        if (!identifier)
            return std::nullopt;
        const QJsonObject o = value.toObject();
        BackupManifest::PrinterProfileRecord r;
        r.profileIdentifier = *identifier;
        r.name = text(o, "name");
        r.creationDate = date(o, "creationDate", now);
        r.nozzleDiameter = number(o, "nozzleDiameter", 0.4);
        r.layerHeight = number(o, "layerHeight", 0.2);
        r.bedWidth = number(o, "bedWidth", 220);
        r.bedDepth = number(o, "bedDepth", 220);
        r.bedHeight = number(o, "bedHeight", 250);
        r.printSpeed = number(o, "printSpeed", 60);
        r.travelSpeed = number(o, "travelSpeed", 150);
        r.isDefault = boolean(o, "isDefault");
        return r;
    }

    std::optional<BackupManifest::FilamentSpoolRecord> spool(const QJsonValue& value) const
    {
        auto identifier = required(value, "spoolIdentifier");
        if (!identifier)
            return std::nullopt;
        const QJsonObject o = value.toObject();
        BackupManifest::FilamentSpoolRecord r;
        r.spoolIdentifier = *identifier;
        r.name = text(o, "name");
        r.materialName = text(o, "materialName", QStringLiteral("PLA"));
        r.densityGCm3 = number(o, "densityGCm3", 1.24);
        r.filamentDiameter = number(o, "filamentDiameter", 1.75);
        r.pricePerKilogram = number(o, "pricePerKilogram");
        r.priceCurrencyCode = text(o, "priceCurrencyCode");
        r.netGrams = number(o, "netGrams", 1000);
        r.openedDate = date(o, "openedDate", now);
        r.isArchived = boolean(o, "isArchived");
        return r;
    }

    std::optional<BackupManifest::PrintProjectRecord> project(const QJsonValue& value) const
    {
        auto identifier = required(value, "projectIdentifier");
        if (!identifier)
            return std::nullopt;
        const QJsonObject o = value.toObject();
        BackupManifest::PrintProjectRecord r;
        r.projectIdentifier = *identifier;
        r.name = text(o, "name");
        r.notes = text(o, "notes");
        r.creationDate = date(o, "creationDate", now);
        if (const QJsonValue items = o.value(QLatin1String("items")); items.isArray()) {
            for (const QJsonValue& element : items.toArray()) {
                auto objectIdentifier = required(element, "objectIdentifier");
                if (!objectIdentifier) {
                    r.items.clear();
                    break;
                }
                const QJsonObject i = element.toObject();
                r.items.append({*objectIdentifier, integer(i, "quantity", 1), integer(i, "printedCount"),
                                date(i, "addedDate", now)});
            }
        }
        return r;
    }

    // A list of records; nil when the value is no list or one record is unreadable. An absent
    // key (or null) is the empty list.
    template <class T, class F>
    static std::optional<QList<T>> list(const QJsonObject& document, const char* key, F&& readOne)
    {
        const QJsonValue v = document.value(QLatin1String(key));
        if (v.isUndefined() || v.isNull())
            return QList<T>{};
        if (!v.isArray())
            return std::nullopt;
        const QJsonArray array = v.toArray();
        QList<T> records;
        records.reserve(array.size());
        for (const QJsonValue& element : array) {
            auto record = readOne(element);
            if (!record)
                return std::nullopt;
            records.append(std::move(*record));
        }
        return records;
    }
};

} // namespace

QString BackupManifest::EncodingError::description() const
{
    return CoreResources::text("la valeur « %1 » n'est pas un nombre fini.").arg(key);
}

BackupManifest::BackupManifest(const QDateTime& createdAt, BackupReason reason, const QString& appVersion,
                               QList<ObjectRecord> objects, QList<LibraryRecord> libraries, QList<TagRecord> tags,
                               QList<PrinterProfileRecord> printerProfiles, QList<FilamentSpoolRecord> spools,
                               QList<PrintProjectRecord> projects)
    : createdAt(createdAt), reason(reason), appVersion(appVersion), objects(std::move(objects)),
      libraries(std::move(libraries)), tags(std::move(tags)), printerProfiles(std::move(printerProfiles)),
      spools(std::move(spools)), projects(std::move(projects))
{
    counts = computedCounts();
}

BackupManifest::Counts BackupManifest::computedCounts() const
{
    Counts c;
    c.objects = objects.size();
    c.libraries = libraries.size();
    c.tags = tags.size();
    c.printerProfiles = printerProfiles.size();
    c.spools = spools.size();
    c.projects = projects.size();
    for (const ObjectRecord& object : objects) {
        c.printRecords += object.printRecords.size();
        if (object.thumbnail)
            ++c.thumbnails;
    }
    return c;
}

QSet<BlobDigest> BackupManifest::thumbnailDigests() const
{
    QSet<BlobDigest> digests;
    for (const ObjectRecord& object : objects)
        if (object.thumbnail)
            digests.insert(*object.thumbnail);
    return digests;
}

QDateTime BackupManifest::distantPast()
{
    return QDateTime(QDate(1, 1, 1), QTime(0, 0), Qt::UTC);
}

QString BackupManifest::dateText(const QDateTime& date)
{
    const QDateTime utc = (date.isValid() ? date : distantPast()).toUTC();
    const QDate d = utc.date();
    const QTime t = utc.time();
    return QStringLiteral("%1-%2-%3T%4:%5:%6.%7Z")
        .arg(d.year(), 4, 10, QLatin1Char('0'))
        .arg(d.month(), 2, 10, QLatin1Char('0'))
        .arg(d.day(), 2, 10, QLatin1Char('0'))
        .arg(t.hour(), 2, 10, QLatin1Char('0'))
        .arg(t.minute(), 2, 10, QLatin1Char('0'))
        .arg(t.second(), 2, 10, QLatin1Char('0'))
        .arg(t.msec(), 3, 10, QLatin1Char('0'));
}

std::optional<QDateTime> BackupManifest::parseDate(const QString& text)
{
    // YYYY-MM-DDThh:mm:ss[.sss]Z, digits read without the locale.
    const qsizetype n = text.size();
    if (n != 20 && n != 24)
        return std::nullopt;
    auto digits = [&text](qsizetype from, qsizetype count, int& out) {
        out = 0;
        for (qsizetype i = from; i < from + count; ++i) {
            const char16_t c = text.at(i).unicode();
            if (c < '0' || c > '9')
                return false;
            out = out * 10 + (c - '0');
        }
        return true;
    };
    auto is = [&text](qsizetype at, char c) { return text.at(at) == QLatin1Char(c); };
    int year, month, day, hour, minute, second, millisecond = 0;
    if (!digits(0, 4, year) || !is(4, '-') || !digits(5, 2, month) || !is(7, '-') || !digits(8, 2, day) || !is(10, 'T')
        || !digits(11, 2, hour) || !is(13, ':') || !digits(14, 2, minute) || !is(16, ':') || !digits(17, 2, second))
        return std::nullopt;
    if (n == 24 && (!is(19, '.') || !digits(20, 3, millisecond) || !is(23, 'Z')))
        return std::nullopt;
    if (n == 20 && !is(19, 'Z'))
        return std::nullopt;
    const QDate date(year, month, day);
    const QTime time(hour, minute, second, millisecond);
    if (!date.isValid() || !time.isValid())
        return std::nullopt;
    return QDateTime(date, time, Qt::UTC);
}

Result<QByteArray, BackupManifest::EncodingError> BackupManifest::encoded(const CancellationToken& cancel) const
{
    Writer writer;
    QJsonObject document;
    document.insert(QLatin1String("format"), format);
    document.insert(QLatin1String("formatVersion"), formatVersion);
    document.insert(QLatin1String("createdAt"), dateText(createdAt));
    document.insert(QLatin1String("reason"), BackupReasons::rawValue(reason));
    document.insert(QLatin1String("appVersion"), appVersion);
    QJsonObject c;
    c.insert(QLatin1String("objects"), counts.objects);
    c.insert(QLatin1String("libraries"), counts.libraries);
    c.insert(QLatin1String("tags"), counts.tags);
    c.insert(QLatin1String("printRecords"), counts.printRecords);
    c.insert(QLatin1String("thumbnails"), counts.thumbnails);
    c.insert(QLatin1String("printerProfiles"), counts.printerProfiles);
    c.insert(QLatin1String("spools"), counts.spools);
    c.insert(QLatin1String("projects"), counts.projects);
    document.insert(QLatin1String("counts"), c);
    // The objects, the bulk of a large catalogue, are written one by one below, between
    // looks at the cancellation; the document holds an empty list in their place.
    document.insert(QLatin1String("objects"), QJsonArray());
    {
        QJsonArray array;
        for (const auto& r : libraries)
            array.append(encodeLibrary(r));
        document.insert(QLatin1String("libraries"), array);
    }
    {
        QJsonArray array;
        for (const auto& r : tags)
            array.append(QJsonObject{{QLatin1String("name"), r.name}, {QLatin1String("colorHex"), r.colorHex}});
        document.insert(QLatin1String("tags"), array);
    }
    {
        QJsonArray array;
        for (const auto& r : printerProfiles)
            array.append(encodeProfile(r, writer));
        document.insert(QLatin1String("printerProfiles"), array);
    }
    {
        QJsonArray array;
        for (const auto& r : spools)
            array.append(encodeSpool(r, writer));
        document.insert(QLatin1String("spools"), array);
    }
    {
        QJsonArray array;
        for (const auto& r : projects)
            array.append(encodeProject(r));
        document.insert(QLatin1String("projects"), array);
    }
    if (!writer.badKey.isEmpty())
        return fail(EncodingError{writer.badKey});
    // QJsonObject keeps its keys sorted, so every level is written in key order.
    QByteArray text = QJsonDocument(document).toJson(QJsonDocument::Indented);

    // The list of objects as the whole document would have it, indented: each object is an
    // element of a list at the second level. A string never holds a raw line feed (JSON
    // escapes it), so every line of an object's text takes the element's indentation.
    QByteArray list = "[\n";
    constexpr qsizetype objectsBetweenLooks = 256;
    for (qsizetype i = 0; i < objects.size(); ++i) {
        if (i % objectsBetweenLooks == 0 && cancel.isCancelled())
            return fail(EncodingError{QString(), true});
        const QByteArray object = QJsonDocument(encodeObject(objects[i], writer)).toJson(QJsonDocument::Indented);
        if (!writer.badKey.isEmpty())
            return fail(EncodingError{writer.badKey});
        for (qsizetype from = 0; from < object.size();) {
            const qsizetype end = object.indexOf('\n', from);
            list += "        ";
            list += QByteArrayView(object).sliced(from, end + 1 - from);
            from = end + 1;
        }
        if (i + 1 < objects.size())
            list.insert(list.size() - 1, ',');
    }
    list += "    ]";
    // The top level's key is the only one indented by exactly one level: the counts' key of
    // the same name lies deeper.
    static const QByteArray emptyList = "\n    \"objects\": [\n    ]";
    const qsizetype at = text.indexOf(emptyList);
    Q_ASSERT(at >= 0);
    text.replace(at + emptyList.size() - 7, 7, list);
    return text;
}

Result<BackupManifest, BackupError> BackupManifest::decode(QByteArrayView bytes)
{
    if (bytes.size() > maximumFileSize)
        return fail(BackupError::unreadable());
    QJsonParseError error{};
    const QJsonDocument json = QJsonDocument::fromJson(bytes.toByteArray(), &error);
    if (error.error != QJsonParseError::NoError || !json.isObject())
        return fail(BackupError::unreadable());
    const QJsonObject document = json.object();

    BackupManifest manifest;
    manifest.format = Reader::text(document, "format");
    manifest.formatVersion = Reader::integer(document, "formatVersion", 0);
    if (manifest.format != currentFormat)
        return fail(BackupError::notABackup());
    if (manifest.formatVersion > currentFormatVersion)
        return fail(BackupError::futureFormat(manifest.formatVersion, currentFormatVersion));

    Reader reader{QDateTime::currentDateTimeUtc()};
    manifest.createdAt = Reader::date(document, "createdAt", distantPast());
    manifest.reason = BackupReasons::fromRawValue(Reader::text(document, "reason")).value_or(BackupReason::manual);
    manifest.appVersion = Reader::text(document, "appVersion");

    auto objects = Reader::list<ObjectRecord>(document, "objects", [&reader](const QJsonValue& v) { return reader.object(v); });
    auto libraries = Reader::list<LibraryRecord>(document, "libraries", [&reader](const QJsonValue& v) { return reader.library(v); });
    auto tags = Reader::list<TagRecord>(document, "tags", [&reader](const QJsonValue& v) { return reader.tag(v); });
    if (!objects || !libraries || !tags)
        return fail(BackupError::unreadable());
    manifest.objects = std::move(*objects);
    manifest.libraries = std::move(*libraries);
    manifest.tags = std::move(*tags);
    manifest.printerProfiles = Reader::list<PrinterProfileRecord>(document, "printerProfiles", [&reader](const QJsonValue& v) {
                                   return reader.profile(v);
                               }).value_or(QList<PrinterProfileRecord>{});
    manifest.spools = Reader::list<FilamentSpoolRecord>(document, "spools", [&reader](const QJsonValue& v) {
                          return reader.spool(v);
                      }).value_or(QList<FilamentSpoolRecord>{});
    manifest.projects = Reader::list<PrintProjectRecord>(document, "projects", [&reader](const QJsonValue& v) {
                            return reader.project(v);
                        }).value_or(QList<PrintProjectRecord>{});

    if (const QJsonValue c = document.value(QLatin1String("counts")); c.isObject()) {
        const QJsonObject o = c.toObject();
        manifest.counts = {Reader::integer(o, "objects"),    Reader::integer(o, "libraries"),
                           Reader::integer(o, "tags"),       Reader::integer(o, "printRecords"),
                           Reader::integer(o, "thumbnails"), Reader::integer(o, "printerProfiles"),
                           Reader::integer(o, "spools"),     Reader::integer(o, "projects")};
    } else {
        manifest.counts = manifest.computedCounts();
    }
    return manifest;
}

Result<BackupManifest, BackupError> BackupManifest::read(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() > maximumFileSize)
        return fail(BackupError::unreadable());
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return fail(BackupError::unreadable());
    return decode(bytes);
}
