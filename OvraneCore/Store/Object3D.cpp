/*
 * Keeps a model's values in the Record base class and not in C++ members: each accessor hands over
 * its Property enumerator as a number. Those numbers have to mean the same properties in the
 * schema that the constructors pass to Record, so the enumeration and CatalogSchema must change
 * together. The methods at the end build on the getters to work out the file format, choose
 * between two bookmarks and tell where the file lies. They read the record afresh on each call, so
 * a property set just before already counts.
 */
#include "Store/Object3D.h"

#include "Bookmarks/Bookmark.h"
#include "Cloud/CloudFolder.h"
#include "Defaults/UserDefaults.h"
#include "Store/CatalogSchema.h"
#include "Store/Library.h"
#include "Store/PrintProjectItem.h"
#include "Store/PrintRecord.h"

#include <algorithm>

// With the scale of 0 to 5, a value of 7 becomes 5, -2 becomes 0 and 3 stays 3.
qint64 Object3D::clampedRating(qint64 value)
{
    return std::clamp(value, lowestRating, highestRating);
}

// Sets no property, unlike the constructor below. A creation date set here would stand for the
// moment of loading and not for the one the record was made with.
Object3D::Object3D(MaterialiseTag tag) : Record(CatalogSchema::schema(), CatalogSchema::object3D, tag) {}

// The arguments go through the setters in the body because the values belong to Record, which has
// to be constructed first.
Object3D::Object3D(const QString& name, const std::optional<QUrl>& fileURL, const QString& fileExtension, qint64 fileSize,
                   const QString& sourceFolderName, const std::optional<QByteArray>& bookmarkData,
                   const std::optional<QDateTime>& fileCreationDate, const std::optional<QDateTime>& fileModificationDate)
    : Record(CatalogSchema::schema(), CatalogSchema::object3D)
{
    setName(name);
    setFileURL(fileURL);
    setFileExtension(fileExtension);
    setFileSize(fileSize);
    // This is the moment the record is made, in UTC so that it does not depend on the computer's
    // time zone. The dates of the file itself come from the arguments and may be absent.
    setCreationDate(QDateTime::currentDateTimeUtc());
    setSourceFolderName(sourceFolderName);
    setBookmarkData(bookmarkData);
    setFileCreationDate(fileCreationDate);
    setFileModificationDate(fileModificationDate);
}

// Asks for the same entity that both constructors name, so the table describes exactly the
// properties these records use.
std::vector<PropertyMetadata> Object3D::schemaMetadata()
{
    return CatalogSchema::schema().metadata(CatalogSchema::object3D);
}

QString Object3D::name() const { return stringValue(int(Property::name)); }
void Object3D::setName(const QString& value) { setValue(int(Property::name), value); }
std::optional<QUrl> Object3D::fileURL() const { return optionalValue<QUrl>(int(Property::fileURL)); }
// Properties that may be absent are written through optionalVariant and read through
// optionalValue. The type named in the getter has to stay the one the setter takes.
void Object3D::setFileURL(const std::optional<QUrl>& value) { setValue(int(Property::fileURL), optionalVariant(value)); }
QString Object3D::fileExtension() const { return stringValue(int(Property::fileExtension)); }
void Object3D::setFileExtension(const QString& value) { setValue(int(Property::fileExtension), value); }
qint64 Object3D::fileSize() const { return integerValue(int(Property::fileSize)); }
// The 64-bit type is spelled out so that the variant holds a qint64. A file of 3,000,000,000 bytes
// would not fit a 32-bit int, which ends at 2,147,483,647.
void Object3D::setFileSize(qint64 value) { setValue(int(Property::fileSize), QVariant::fromValue<qint64>(value)); }
QDateTime Object3D::creationDate() const { return dateValue(int(Property::creationDate)); }
void Object3D::setCreationDate(const QDateTime& value) { setValue(int(Property::creationDate), value); }
std::optional<QDateTime> Object3D::fileCreationDate() const { return optionalValue<QDateTime>(int(Property::fileCreationDate)); }
void Object3D::setFileCreationDate(const std::optional<QDateTime>& value) { setValue(int(Property::fileCreationDate), optionalVariant(value)); }
std::optional<QDateTime> Object3D::fileModificationDate() const { return optionalValue<QDateTime>(int(Property::fileModificationDate)); }
void Object3D::setFileModificationDate(const std::optional<QDateTime>& value) { setValue(int(Property::fileModificationDate), optionalVariant(value)); }
QString Object3D::notes() const { return stringValue(int(Property::notes)); }
void Object3D::setNotes(const QString& value) { setValue(int(Property::notes), value); }
QString Object3D::sourceFolderName() const { return stringValue(int(Property::sourceFolderName)); }
void Object3D::setSourceFolderName(const QString& value) { setValue(int(Property::sourceFolderName), value); }
std::optional<QByteArray> Object3D::bookmarkData() const { return optionalValue<QByteArray>(int(Property::bookmarkData)); }
void Object3D::setBookmarkData(const std::optional<QByteArray>& value) { setValue(int(Property::bookmarkData), optionalVariant(value)); }
std::optional<QByteArray> Object3D::thumbnailData() const { return optionalValue<QByteArray>(int(Property::thumbnailData)); }
void Object3D::setThumbnailData(const std::optional<QByteArray>& value) { setValue(int(Property::thumbnailData), optionalVariant(value)); }
QString Object3D::printerName() const { return stringValue(int(Property::printerName)); }
void Object3D::setPrinterName(const QString& value) { setValue(int(Property::printerName), value); }
QString Object3D::material() const { return stringValue(int(Property::material)); }
void Object3D::setMaterial(const QString& value) { setValue(int(Property::material), value); }
QString Object3D::source() const { return stringValue(int(Property::source)); }
void Object3D::setSource(const QString& value) { setValue(int(Property::source), value); }
QString Object3D::license() const { return stringValue(int(Property::license)); }
void Object3D::setLicense(const QString& value) { setValue(int(Property::license), value); }
bool Object3D::isFavorite() const { return booleanValue(int(Property::isFavorite)); }
void Object3D::setIsFavorite(bool value) { setValue(int(Property::isFavorite), value); }
// Links to other records use their own pair of Record calls, which work on lists of typed record
// pointers, in place of the plain value calls.
QList<PrintRecord*> Object3D::printRecords() const { return relatedRecordsAs<PrintRecord>(int(Property::printRecords)); }
void Object3D::setPrintRecords(const QList<PrintRecord*>& value) { setRelatedRecordsFrom(int(Property::printRecords), value); }
QList<Library*> Object3D::libraries() const { return relatedRecordsAs<Library>(int(Property::libraries)); }
void Object3D::setLibraries(const QList<Library*>& value) { setRelatedRecordsFrom(int(Property::libraries), value); }
QString Object3D::searchIdentifier() const { return stringValue(int(Property::searchIdentifier)); }
void Object3D::setSearchIdentifier(const QString& value) { setValue(int(Property::searchIdentifier), value); }
QStringList Object3D::aiTags() const { return stringListValue(int(Property::aiTags)); }
void Object3D::setAiTags(const QStringList& value) { setValue(int(Property::aiTags), value); }
QStringList Object3D::tags() const { return stringListValue(int(Property::tags)); }
void Object3D::setTags(const QStringList& value) { setValue(int(Property::tags), value); }
QString Object3D::aiSummary() const { return stringValue(int(Property::aiSummary)); }
void Object3D::setAiSummary(const QString& value) { setValue(int(Property::aiSummary), value); }
qint64 Object3D::rating() const { return integerValue(int(Property::rating)); }
// Passes the number on unchanged. A caller whose value may lie outside the scale brings it through
// clampedRating first, and the same holds for the print quality below.
void Object3D::setRating(qint64 value) { setValue(int(Property::rating), QVariant::fromValue<qint64>(value)); }
qint64 Object3D::printQualityRating() const { return integerValue(int(Property::printQualityRating)); }
void Object3D::setPrintQualityRating(qint64 value) { setValue(int(Property::printQualityRating), QVariant::fromValue<qint64>(value)); }
QString Object3D::printScaleRatio() const { return stringValue(int(Property::printScaleRatio)); }
void Object3D::setPrintScaleRatio(const QString& value) { setValue(int(Property::printScaleRatio), value); }
// Reads the stored flag and does not look at the disk. Whether the file can be reached at this
// moment is answered by reachable() on the result of fileAccess().
bool Object3D::isMissing() const { return booleanValue(int(Property::isMissing)); }
void Object3D::setIsMissing(bool value) { setValue(int(Property::isMissing), value); }
QString Object3D::meshFingerprint() const { return stringValue(int(Property::meshFingerprint)); }
void Object3D::setMeshFingerprint(const QString& value) { setValue(int(Property::meshFingerprint), value); }
qint64 Object3D::meshFingerprintVersion() const { return integerValue(int(Property::meshFingerprintVersion)); }
void Object3D::setMeshFingerprintVersion(qint64 value) { setValue(int(Property::meshFingerprintVersion), QVariant::fromValue<qint64>(value)); }
std::optional<QByteArray> Object3D::shapeDescriptor() const { return optionalValue<QByteArray>(int(Property::shapeDescriptor)); }
void Object3D::setShapeDescriptor(const std::optional<QByteArray>& value) { setValue(int(Property::shapeDescriptor), optionalVariant(value)); }
qint64 Object3D::meshGeometryVersion() const { return integerValue(int(Property::meshGeometryVersion)); }
// This number decides whether the measures below count: storedPrintGeometry and meshMetricsMatch
// ignore them unless it equals currentMeshGeometryVersion. The setters of the single measures
// leave it alone, so code that stores measures by hand has to set it too.
void Object3D::setMeshGeometryVersion(qint64 value) { setValue(int(Property::meshGeometryVersion), QVariant::fromValue<qint64>(value)); }
double Object3D::meshWidthMM() const { return realValue(int(Property::meshWidthMM)); }
void Object3D::setMeshWidthMM(double value) { setValue(int(Property::meshWidthMM), value); }
double Object3D::meshDepthMM() const { return realValue(int(Property::meshDepthMM)); }
void Object3D::setMeshDepthMM(double value) { setValue(int(Property::meshDepthMM), value); }
double Object3D::meshHeightMM() const { return realValue(int(Property::meshHeightMM)); }
void Object3D::setMeshHeightMM(double value) { setValue(int(Property::meshHeightMM), value); }
double Object3D::meshVolumeMM3() const { return realValue(int(Property::meshVolumeMM3)); }
void Object3D::setMeshVolumeMM3(double value) { setValue(int(Property::meshVolumeMM3), value); }
double Object3D::meshSurfaceAreaMM2() const { return realValue(int(Property::meshSurfaceAreaMM2)); }
void Object3D::setMeshSurfaceAreaMM2(double value) { setValue(int(Property::meshSurfaceAreaMM2), value); }
double Object3D::meshOverhangAreaMM2() const { return realValue(int(Property::meshOverhangAreaMM2)); }
void Object3D::setMeshOverhangAreaMM2(double value) { setValue(int(Property::meshOverhangAreaMM2), value); }
// For this and the next two properties, none means that no topology is known, which differs from a
// finding. A count of 0 says that the edges were examined and no boundary edge was found.
std::optional<qint64> Object3D::meshBoundaryEdgeCount() const { return optionalValue<qint64>(int(Property::meshBoundaryEdgeCount)); }
void Object3D::setMeshBoundaryEdgeCount(const std::optional<qint64>& value) { setValue(int(Property::meshBoundaryEdgeCount), optionalVariant(value)); }
std::optional<qint64> Object3D::meshNonManifoldEdgeCount() const { return optionalValue<qint64>(int(Property::meshNonManifoldEdgeCount)); }
void Object3D::setMeshNonManifoldEdgeCount(const std::optional<qint64>& value) { setValue(int(Property::meshNonManifoldEdgeCount), optionalVariant(value)); }
std::optional<bool> Object3D::meshOutwardOrientation() const { return optionalValue<bool>(int(Property::meshOutwardOrientation)); }
void Object3D::setMeshOutwardOrientation(const std::optional<bool>& value) { setValue(int(Property::meshOutwardOrientation), optionalVariant(value)); }
QList<PrintProjectItem*> Object3D::projectItems() const { return relatedRecordsAs<PrintProjectItem>(int(Property::projectItems)); }
void Object3D::setProjectItems(const QList<PrintProjectItem*>& value) { setRelatedRecordsFrom(int(Property::projectItems), value); }
std::optional<QUrl> Object3D::originalFileURL() const { return optionalValue<QUrl>(int(Property::originalFileURL)); }
void Object3D::setOriginalFileURL(const std::optional<QUrl>& value) { setValue(int(Property::originalFileURL), optionalVariant(value)); }
bool Object3D::isStoredOnCloud() const { return booleanValue(int(Property::isStoredOnCloud)); }
// Changing the flag also changes which bookmark activeBookmarkData picks and what
// isAlreadyInCloudFolder answers. It touches neither bookmark, so the cloud bookmark has to be set
// separately.
void Object3D::setIsStoredOnCloud(bool value) { setValue(int(Property::isStoredOnCloud), value); }
std::optional<QByteArray> Object3D::cloudBookmarkData() const { return optionalValue<QByteArray>(int(Property::cloudBookmarkData)); }
void Object3D::setCloudBookmarkData(const std::optional<QByteArray>& value) { setValue(int(Property::cloudBookmarkData), optionalVariant(value)); }

// Worked out from the extension on each call and not stored, so a change of extension changes the
// format at once.
ModelFileFormat Object3D::fileFormat() const { return ModelFileFormat::fromFileExtension(fileExtension()); }

std::optional<QByteArray> Object3D::activeBookmarkData() const
{
    // The flag and the cloud bookmark are both needed. With the flag set but no cloud bookmark,
    // control falls through to the record's own one; with the flag off, a cloud bookmark still
    // stored is ignored.
    if (isStoredOnCloud()) {
        if (std::optional<QByteArray> cloud = cloudBookmarkData())
            return cloud;
    }
    return bookmarkData();
}

// The result holds copies of the values as they are now, so later changes to the record do not
// reach it. With an empty function and false, resolving it makes no fresh bookmark, because there
// is nobody to receive one.
Object3D::FileAccess Object3D::fileAccess() const { return FileAccess{fileURL(), activeBookmarkData(), {}, false}; }

std::optional<bool> Object3D::isAlreadyInCloudFolder() const
{
    // The configured folder is read at each call, so the answer follows a change in the settings.
    return isAlreadyInCloudFolder(CloudFolder::configuredPath(UserDefaults::standard()));
}

// Judges by where the bookmark leads when it resolves, and otherwise by the recorded location. The
// early exits matter in their order, since false and none mean different things to the caller.
std::optional<bool> Object3D::isAlreadyInCloudFolder(const QString& cloudFolder) const
{
    // Tested before the URL, so an object stored by the catalogue gives false even when it has no
    // file URL.
    if (isStoredOnCloud())
        return false;
    const std::optional<QUrl> url = fileURL();
    // The URL is required even when a bookmark exists: a record with only a bookmark gives none.
    if (!url)
        return std::nullopt;
    // The local-file test comes first because toLocalFile gives an empty path for other URLs, and
    // an empty path should not reach the folder comparison.
    const auto inCloud = [&](const QUrl& file) { return file.isLocalFile() && CloudFolder::contains(cloudFolder, file.toLocalFile()); };
    // The flag is known to be off here, so this is the record's own bookmark.
    const std::optional<QByteArray> bookmark = activeBookmarkData();
    if (!bookmark)
        return inCloud(*url);
    // Only the location is used. A stale bookmark is neither renewed nor treated differently,
    // which lets this method stay const and leave the record unchanged.
    auto resolved = Bookmark::resolve(*bookmark);
    if (!resolved)
        return inCloud(*url);
    // The location found now wins over the recorded one. If the record says /models/a.stl and the
    // bookmark leads to /cloud/a.stl, the second path is compared with the cloud folder.
    return inCloud(resolved->url);
}
