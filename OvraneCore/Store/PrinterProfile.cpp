/*
 * Keeps a printer's settings as stored properties and turns them into the inputs of a print
 * estimate. The constructor fills the record through its setters; later printSettings reads the
 * values back, adds the bed as one size, and takes the filament's figures from a spool or from
 * defaults. Choosing the default printer is a search over a list the caller supplies, so no shared
 * state remembers the choice.
 */
#include "Store/PrinterProfile.h"

#include "Store/FilamentSpool.h"

#include "Store/CatalogSchema.h"

// Used when the store brings back an existing profile. Unlike the constructor below it sets no
// creation date, which would otherwise replace the stored one.
PrinterProfile::PrinterProfile(MaterialiseTag tag) : Record(CatalogSchema::schema(), CatalogSchema::printerProfile, tag) {}

PrinterProfile::PrinterProfile(const QString& name, double nozzleDiameter, double layerHeight, double bedWidth,
                               double bedDepth, double bedHeight, double printSpeed, double travelSpeed,
                               double infillDensity, qint64 wallLoops, bool isDefault)
    : Record(CatalogSchema::schema(), CatalogSchema::printerProfile)
{
    // The identifier is not among the values set here, so a new profile keeps the one it has once
    // the base is constructed.
    setName(name);
    // UTC keeps creation dates comparable between computers in different time zones.
    setCreationDate(QDateTime::currentDateTimeUtc());
    setNozzleDiameter(nozzleDiameter);
    setLayerHeight(layerHeight);
    setBedWidth(bedWidth);
    setBedDepth(bedDepth);
    setBedHeight(bedHeight);
    setPrintSpeed(printSpeed);
    setTravelSpeed(travelSpeed);
    setInfillDensity(infillDensity);
    setWallLoops(wallLoops);
    setIsDefault(isDefault);
}

// Gathers the three stored lengths into the type used for mesh sizes, so a bed and a model can be
// compared side by side. The result is a copy: changing it does not change the profile.
MeshDimensions PrinterProfile::bedDimensions() const
{
    MeshDimensions dimensions;
    dimensions.width = bedWidth();
    dimensions.depth = bedDepth();
    dimensions.height = bedHeight();
    return dimensions;
}

PrinterProfile* PrinterProfile::defaultProfile(const QList<PrinterProfile*>& profiles)
{
    // The list's order decides when several profiles are marked: with A unmarked and B and C both
    // marked, B is returned. The entries must not be null, as they are dereferenced without a
    // test.
    for (PrinterProfile* profile : profiles) {
        if (profile->isDefault())
            return profile;
    }
    // Reached when no profile is marked. The first one stands in, so a caller gets null only for
    // an empty list and has to handle that case.
    return profiles.isEmpty() ? nullptr : profiles.first();
}

std::vector<PropertyMetadata> PrinterProfile::schemaMetadata()
{
    return CatalogSchema::schema().metadata(CatalogSchema::printerProfile);
}

QString PrinterProfile::name() const { return stringValue(int(Property::name)); }
void PrinterProfile::setName(const QString& value) { setValue(int(Property::name), value); }
QString PrinterProfile::profileIdentifier() const { return stringValue(int(Property::profileIdentifier)); }
void PrinterProfile::setProfileIdentifier(const QString& value) { setValue(int(Property::profileIdentifier), value); }
QDateTime PrinterProfile::creationDate() const { return dateValue(int(Property::creationDate)); }
void PrinterProfile::setCreationDate(const QDateTime& value) { setValue(int(Property::creationDate), value); }
double PrinterProfile::nozzleDiameter() const { return realValue(int(Property::nozzleDiameter)); }
void PrinterProfile::setNozzleDiameter(double value) { setValue(int(Property::nozzleDiameter), value); }
double PrinterProfile::layerHeight() const { return realValue(int(Property::layerHeight)); }
void PrinterProfile::setLayerHeight(double value) { setValue(int(Property::layerHeight), value); }
double PrinterProfile::bedWidth() const { return realValue(int(Property::bedWidth)); }
void PrinterProfile::setBedWidth(double value) { setValue(int(Property::bedWidth), value); }
double PrinterProfile::bedDepth() const { return realValue(int(Property::bedDepth)); }
void PrinterProfile::setBedDepth(double value) { setValue(int(Property::bedDepth), value); }
double PrinterProfile::bedHeight() const { return realValue(int(Property::bedHeight)); }
void PrinterProfile::setBedHeight(double value) { setValue(int(Property::bedHeight), value); }
double PrinterProfile::printSpeed() const { return realValue(int(Property::printSpeed)); }
void PrinterProfile::setPrintSpeed(double value) { setValue(int(Property::printSpeed), value); }
double PrinterProfile::travelSpeed() const { return realValue(int(Property::travelSpeed)); }
void PrinterProfile::setTravelSpeed(double value) { setValue(int(Property::travelSpeed), value); }
double PrinterProfile::infillDensity() const { return realValue(int(Property::infillDensity)); }
void PrinterProfile::setInfillDensity(double value) { setValue(int(Property::infillDensity), value); }
qint64 PrinterProfile::wallLoops() const { return integerValue(int(Property::wallLoops)); }
void PrinterProfile::setWallLoops(qint64 value) { setValue(int(Property::wallLoops), QVariant::fromValue<qint64>(value)); }
bool PrinterProfile::isDefault() const { return booleanValue(int(Property::isDefault)); }
// Changes this profile alone. Marking a new default leaves the mark on the old one, so the caller
// clears that first; otherwise defaultProfile goes by list order.
void PrinterProfile::setIsDefault(bool value) { setValue(int(Property::isDefault), value); }

// Builds a fresh value from the current properties. Later edits to the profile or the spool do not
// reach settings already returned, so a caller asks again after a change.
PrintSettings PrinterProfile::printSettings(const FilamentSpool* spool) const
{
    PrintSettings settings;
    settings.nozzleDiameter = nozzleDiameter();
    settings.layerHeight = layerHeight();
    settings.printSpeed = printSpeed();
    settings.travelSpeed = travelSpeed();
    settings.infillDensity = infillDensity();
    settings.wallLoops = wallLoops();
    settings.bed = bedDimensions();
    // The spool is only read during the call and no pointer to it is kept in the result.
    if (spool) {
        settings.densityGCm3 = spool->densityGCm3();
        settings.filamentDiameter = spool->filamentDiameter();
        // Read once, so the value tested is the value stored. With a price of 0 or -5 the
        // assignment is skipped and the field keeps the initial state PrintSettings gives it.
        const double price = spool->pricePerKilogram();
        if (price > 0) // false for NaN too
            settings.pricePerKilogram = price;
        settings.priceCurrencyCode = spool->effectiveCurrencyCode();
    } else {
        // Density and diameter need usable numbers even without a spool. Price and currency are
        // left untouched in this branch, which is how the result says that no cost is known.
        settings.densityGCm3 = PrintSettings::defaultDensityGCm3;
        settings.filamentDiameter = PrintSettings::defaultFilamentDiameter;
    }
    return settings;
}
