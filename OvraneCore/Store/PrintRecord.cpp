/*
 * Stores the facts of one finished print through the Record base and offers the clamp for its
 * quality scale. The public constructor writes its six values through the setters, while the
 * object and the spool are relations to be attached afterwards. Accessors address a property by
 * its enumerator's number, so the enum's order has to stay in step with the schema.
 */
#include "Store/PrintRecord.h"

#include "Store/CatalogSchema.h"
#include "Store/FilamentSpool.h"
#include "Store/Object3D.h"

#include <algorithm>

// Brings 0 up to 1 and 7 down to 5, and leaves 3 as it is. Neither the constructor nor
// setQualityRating calls it, so a caller holding a rating from outside the scale clamps it before
// storing.
qint64 PrintRecord::clampedQuality(qint64 value)
{
    return std::clamp(value, lowestQuality, highestQuality);
}

// Sets no field itself: the tag goes to the base, and no value here overrides what the store
// holds.
PrintRecord::PrintRecord(MaterialiseTag tag) : Record(CatalogSchema::schema(), CatalogSchema::printRecord, tag) {}

PrintRecord::PrintRecord(const QString& printerName, qint64 qualityRating, const QString& filamentName,
                         const QDateTime& date, double gramsUsed, qint64 durationMinutes)
    : Record(CatalogSchema::schema(), CatalogSchema::printRecord)
{
    setPrinterName(printerName);
    setQualityRating(qualityRating);
    setFilamentName(filamentName);
    setDate(date);
    setGramsUsed(gramsUsed);
    setDurationMinutes(durationMinutes);
}

std::vector<PropertyMetadata> PrintRecord::schemaMetadata()
{
    return CatalogSchema::schema().metadata(CatalogSchema::printRecord);
}

QString PrintRecord::printerName() const { return stringValue(int(Property::printerName)); }
void PrintRecord::setPrinterName(const QString& value) { setValue(int(Property::printerName), value); }
qint64 PrintRecord::qualityRating() const { return integerValue(int(Property::qualityRating)); }
// Stored as given, without going through clampedQuality.
void PrintRecord::setQualityRating(qint64 value) { setValue(int(Property::qualityRating), QVariant::fromValue<qint64>(value)); }
QString PrintRecord::filamentName() const { return stringValue(int(Property::filamentName)); }
// Plain text kept apart from the spool relation: setting one does not update the other, so a
// caller that wants them to agree sets both.
void PrintRecord::setFilamentName(const QString& value) { setValue(int(Property::filamentName), value); }
QDateTime PrintRecord::date() const { return dateValue(int(Property::date)); }
void PrintRecord::setDate(const QDateTime& value) { setValue(int(Property::date), value); }
Object3D* PrintRecord::object3D() const { return relatedRecordAs<Object3D>(int(Property::object3D)); }
// Goes through the base's relation call instead of setValue, because the property refers to
// another record and not to a plain value.
void PrintRecord::setObject3D(Object3D* value) { setRelatedRecord(int(Property::object3D), value); }
double PrintRecord::gramsUsed() const { return realValue(int(Property::gramsUsed)); }
void PrintRecord::setGramsUsed(double value) { setValue(int(Property::gramsUsed), value); }
qint64 PrintRecord::durationMinutes() const { return integerValue(int(Property::durationMinutes)); }
void PrintRecord::setDurationMinutes(qint64 value) { setValue(int(Property::durationMinutes), QVariant::fromValue<qint64>(value)); }
FilamentSpool* PrintRecord::spool() const { return relatedRecordAs<FilamentSpool>(int(Property::spool)); }
void PrintRecord::setSpool(FilamentSpool* value) { setRelatedRecord(int(Property::spool), value); }
