/*
 * Builds a print project's line and works out how far its printing has come. Values are not held
 * in members here: the accessors hand them to the Record base under the number of a Property
 * enumerator, and the two progress methods compute from the stored counts at each call. Reordering
 * the enum therefore changes which property an accessor addresses.
 */
#include "Store/PrintProjectItem.h"

#include "Store/CatalogSchema.h"
#include "Store/Object3D.h"
#include "Store/PrintProject.h"

PrintProjectItem::PrintProjectItem(MaterialiseTag tag) : Record(CatalogSchema::schema(), CatalogSchema::printProjectItem, tag) {}

PrintProjectItem::PrintProjectItem(qint64 quantity, qint64 printedCount)
    : Record(CatalogSchema::schema(), CatalogSchema::printProjectItem)
{
    setQuantity(quantity);
    setPrintedCount(printedCount);
    // Taken in UTC, so the stored moment does not depend on the computer's time zone.
    setAddedDate(QDateTime::currentDateTimeUtc());
}

bool PrintProjectItem::isComplete() const
{
    // Printing more than was asked still counts as complete, and so does a quantity of 0 with
    // nothing printed (0 >= 0).
    return printedCount() >= quantity();
}

qint64 PrintProjectItem::remainingQuantity() const
{
    const qint64 remaining = quantity() - printedCount();
    // Extra copies would make the difference negative: 3 wanted and 5 printed gives -2, returned
    // as 0.
    return remaining > 0 ? remaining : 0;
}

std::vector<PropertyMetadata> PrintProjectItem::schemaMetadata()
{
    return CatalogSchema::schema().metadata(CatalogSchema::printProjectItem);
}

qint64 PrintProjectItem::quantity() const { return integerValue(int(Property::quantity)); }
void PrintProjectItem::setQuantity(qint64 value) { setValue(int(Property::quantity), QVariant::fromValue<qint64>(value)); }
qint64 PrintProjectItem::printedCount() const { return integerValue(int(Property::printedCount)); }
void PrintProjectItem::setPrintedCount(qint64 value) { setValue(int(Property::printedCount), QVariant::fromValue<qint64>(value)); }
QDateTime PrintProjectItem::addedDate() const { return dateValue(int(Property::addedDate)); }
void PrintProjectItem::setAddedDate(const QDateTime& value) { setValue(int(Property::addedDate), value); }
Object3D* PrintProjectItem::object3D() const { return relatedRecordAs<Object3D>(int(Property::object3D)); }
void PrintProjectItem::setObject3D(Object3D* value) { setRelatedRecord(int(Property::object3D), value); }
PrintProject* PrintProjectItem::project() const { return relatedRecordAs<PrintProject>(int(Property::project)); }
void PrintProjectItem::setProject(PrintProject* value) { setRelatedRecord(int(Property::project), value); }
