/*
 * Implements the spool record on top of Record, which holds the values; the accessors only
 * translate a Property into an index. Used and remaining mass are not stored but worked out from
 * the linked print records on each call, so they follow changes to those records. Price helpers
 * treat a missing price or currency as a case of its own.
 */
#include "Store/FilamentSpool.h"

#include "Store/CatalogSchema.h"

#include <QLocale>
#include "Store/PrintRecord.h"

// Sets no fields, unlike the constructor below; the factory in the catalogue schema uses it.
FilamentSpool::FilamentSpool(MaterialiseTag tag) : Record(CatalogSchema::schema(), CatalogSchema::filamentSpool, tag) {}

// The identifier, the archived flag and the print records are not set here: they come from the
// defaults declared in filamentSpoolProperties().
FilamentSpool::FilamentSpool(const QString& name, const QString& materialName, double densityGCm3,
                             double filamentDiameter, double pricePerKilogram, const QString& priceCurrencyCode,
                             double netGrams)
    : Record(CatalogSchema::schema(), CatalogSchema::filamentSpool)
{
    setName(name);
    setOpenedDate(QDateTime::currentDateTimeUtc());
    setMaterialName(materialName);
    setDensityGCm3(densityGCm3);
    setFilamentDiameter(filamentDiameter);
    setPricePerKilogram(pricePerKilogram);
    setPriceCurrencyCode(priceCurrencyCode);
    setNetGrams(netGrams);
}

QString FilamentSpool::defaultCurrencyCode()
{
    const QString code = QLocale().currencySymbol(QLocale::CurrencyIsoCode);
    return code.isEmpty() ? QStringLiteral("EUR") : code;
}

// Only an empty stored code falls back, so the currency shown for such a spool changes with the
// locale. The amount is not converted.
QString FilamentSpool::effectiveCurrencyCode() const
{
    const QString code = priceCurrencyCode();
    return code.isEmpty() ? defaultCurrencyCode() : code;
}

// Sums only records still linked to the spool. Deleting an object cascades to its print records,
// so their grams drop out of this sum and remainingGrams() rises.
double FilamentSpool::usedGrams() const
{
    double sum = 0;
    for (const PrintRecord* record : printRecords())
        sum += record->gramsUsed();
    return sum;
}

// With 1000 g net, 250 g used leaves 750; 1200 g used would give -200 and is returned as 0.
double FilamentSpool::remainingGrams() const
{
    const double remaining = netGrams() - usedGrams();
    return remaining > 0 ? remaining : 0; // also 0 for NaN
}

std::optional<double> FilamentSpool::pricePerGram() const
{
    const double price = pricePerKilogram();
    // Written as a negated comparison so that NaN is refused along with 0 and negative prices. A
    // price of 25 per kilogram gives 0.025 per gram.
    if (!(price > 0))
        return std::nullopt;
    return price / 1000;
}

std::vector<PropertyMetadata> FilamentSpool::schemaMetadata()
{
    return CatalogSchema::schema().metadata(CatalogSchema::filamentSpool);
}

// The casts below rely on Property having the same order as filamentSpoolProperties(), and each
// accessor must use the getter that fits the declared type.
QString FilamentSpool::name() const { return stringValue(int(Property::name)); }
void FilamentSpool::setName(const QString& value) { setValue(int(Property::name), value); }
QString FilamentSpool::spoolIdentifier() const { return stringValue(int(Property::spoolIdentifier)); }
void FilamentSpool::setSpoolIdentifier(const QString& value) { setValue(int(Property::spoolIdentifier), value); }
QDateTime FilamentSpool::openedDate() const { return dateValue(int(Property::openedDate)); }
void FilamentSpool::setOpenedDate(const QDateTime& value) { setValue(int(Property::openedDate), value); }
QString FilamentSpool::materialName() const { return stringValue(int(Property::materialName)); }
void FilamentSpool::setMaterialName(const QString& value) { setValue(int(Property::materialName), value); }
double FilamentSpool::densityGCm3() const { return realValue(int(Property::densityGCm3)); }
void FilamentSpool::setDensityGCm3(double value) { setValue(int(Property::densityGCm3), value); }
double FilamentSpool::filamentDiameter() const { return realValue(int(Property::filamentDiameter)); }
void FilamentSpool::setFilamentDiameter(double value) { setValue(int(Property::filamentDiameter), value); }
double FilamentSpool::pricePerKilogram() const { return realValue(int(Property::pricePerKilogram)); }
void FilamentSpool::setPricePerKilogram(double value) { setValue(int(Property::pricePerKilogram), value); }
QString FilamentSpool::priceCurrencyCode() const { return stringValue(int(Property::priceCurrencyCode)); }
void FilamentSpool::setPriceCurrencyCode(const QString& value) { setValue(int(Property::priceCurrencyCode), value); }
double FilamentSpool::netGrams() const { return realValue(int(Property::netGrams)); }
void FilamentSpool::setNetGrams(double value) { setValue(int(Property::netGrams), value); }
bool FilamentSpool::isArchived() const { return booleanValue(int(Property::isArchived)); }
void FilamentSpool::setIsArchived(bool value) { setValue(int(Property::isArchived), value); }
QList<PrintRecord*> FilamentSpool::printRecords() const { return relatedRecordsAs<PrintRecord>(int(Property::printRecords)); }
void FilamentSpool::setPrintRecords(const QList<PrintRecord*>& value) { setRelatedRecordsFrom(int(Property::printRecords), value); }
