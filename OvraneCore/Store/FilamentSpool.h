#pragma once

#include "Persistence/Record.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <optional>
#include <vector>

class PrintRecord;

// A spool of filament the user owns: material, density, diameter, price, mass when new, and
// the print records whose filament came from it.
class FilamentSpool : public Record {
    Q_OBJECT

public:
    static constexpr const char* entityName = "FilamentSpool";

    enum class Property {
        name,
        spoolIdentifier,
        openedDate,
        materialName,
        densityGCm3,
        filamentDiameter,
        pricePerKilogram,
        priceCurrencyCode,
        netGrams,
        isArchived,
        printRecords
    };

    // A new spool, in no context yet, with a fresh identifier, opened now, not archived and
    // with no print records. Nothing is validated.
    FilamentSpool(const QString& name, const QString& materialName, double densityGCm3, double filamentDiameter,
                  double pricePerKilogram, const QString& priceCurrencyCode, double netGrams);

    // The store's constructor of a record it materialises.
    explicit FilamentSpool(MaterialiseTag tag);

    // The schema metadata table: one entry per property in declaration order, defaults evaluated now.
    static std::vector<PropertyMetadata> schemaMetadata();

    QString name() const;
    void setName(const QString& value);
    QString spoolIdentifier() const;
    void setSpoolIdentifier(const QString& value);
    QDateTime openedDate() const;
    void setOpenedDate(const QDateTime& value);
    QString materialName() const;
    void setMaterialName(const QString& value);
    double densityGCm3() const;
    void setDensityGCm3(double value);
    double filamentDiameter() const;
    void setFilamentDiameter(double value);
    double pricePerKilogram() const;
    void setPricePerKilogram(double value);
    QString priceCurrencyCode() const;
    void setPriceCurrencyCode(const QString& value);
    double netGrams() const;
    void setNetGrams(double value);
    bool isArchived() const;
    void setIsArchived(bool value);
    QList<PrintRecord*> printRecords() const;
    void setPrintRecords(const QList<PrintRecord*>& value);

    // The currency of the price: the stored code as it is, else the locale's, else "EUR".
    QString effectiveCurrencyCode() const;
    // The grams used by the spool's print records (negative masses count as they are).
    double usedGrams() const;
    // The grams left: never below 0.
    double remainingGrams() const;
    // The price of one gram, none without a price.
    std::optional<double> pricePerGram() const;
    // The locale's currency code, or "EUR" when the locale has none.
    static QString defaultCurrencyCode();
};
