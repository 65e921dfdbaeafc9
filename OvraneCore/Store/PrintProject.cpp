#include "Store/PrintProject.h"

#include "Store/CatalogSchema.h"

#include <algorithm>
#include "Store/PrintProjectItem.h"

PrintProject::PrintProject(MaterialiseTag tag) : Record(CatalogSchema::schema(), CatalogSchema::printProject, tag) {}

PrintProject::PrintProject(const QString& name, const QString& notes)
    : Record(CatalogSchema::schema(), CatalogSchema::printProject)
{
    setName(name);
    setNotes(notes);
    setCreationDate(QDateTime::currentDateTimeUtc());
}

qint64 PrintProject::totalQuantity() const
{
    qint64 total = 0;
    for (const PrintProjectItem* item : items())
        total += std::max<qint64>(item->quantity(), 0);
    return total;
}

qint64 PrintProject::printedQuantity() const
{
    qint64 printed = 0;
    for (const PrintProjectItem* item : items()) {
        const qint64 quantity = item->quantity();
        if (quantity < 0)
            continue;
        printed += std::min(quantity, std::max<qint64>(item->printedCount(), 0));
    }
    return printed;
}

bool PrintProject::isComplete() const
{
    const qint64 total = totalQuantity();
    return total > 0 && printedQuantity() >= total;
}

std::optional<double> PrintProject::progress() const
{
    const qint64 total = totalQuantity();
    if (total <= 0)
        return std::nullopt;
    return double(printedQuantity()) / double(total);
}

std::vector<PropertyMetadata> PrintProject::schemaMetadata()
{
    return CatalogSchema::schema().metadata(CatalogSchema::printProject);
}

QString PrintProject::name() const { return stringValue(int(Property::name)); }
void PrintProject::setName(const QString& value) { setValue(int(Property::name), value); }
QString PrintProject::notes() const { return stringValue(int(Property::notes)); }
void PrintProject::setNotes(const QString& value) { setValue(int(Property::notes), value); }
QDateTime PrintProject::creationDate() const { return dateValue(int(Property::creationDate)); }
void PrintProject::setCreationDate(const QDateTime& value) { setValue(int(Property::creationDate), value); }
QString PrintProject::projectIdentifier() const { return stringValue(int(Property::projectIdentifier)); }
void PrintProject::setProjectIdentifier(const QString& value) { setValue(int(Property::projectIdentifier), value); }
QList<PrintProjectItem*> PrintProject::items() const { return relatedRecordsAs<PrintProjectItem>(int(Property::items)); }
void PrintProject::setItems(const QList<PrintProjectItem*>& value) { setRelatedRecordsFrom(int(Property::items), value); }
