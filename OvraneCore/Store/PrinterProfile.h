#pragma once

#include "Persistence/Record.h"
#include "Geometry/MeshDimensions.h"
#include "Printing/PrintSettings.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <optional>
#include <vector>

class FilamentSpool;

// One of the user's printers, with the settings print estimates need; stands alone.
class PrinterProfile : public Record {
    Q_OBJECT

public:
    static constexpr const char* entityName = "PrinterProfile";

    enum class Property {
        name,
        profileIdentifier,
        creationDate,
        nozzleDiameter,
        layerHeight,
        bedWidth,
        bedDepth,
        bedHeight,
        printSpeed,
        travelSpeed,
        infillDensity,
        wallLoops,
        isDefault
    };

    // A new profile, in no context yet, with a fresh identifier. Nothing is validated.
    PrinterProfile(const QString& name, double nozzleDiameter, double layerHeight, double bedWidth, double bedDepth,
                   double bedHeight, double printSpeed, double travelSpeed, double infillDensity, qint64 wallLoops,
                   bool isDefault);

    // The store's constructor of a record it materialises.
    explicit PrinterProfile(MaterialiseTag tag);

    // The schema metadata table: one entry per property in declaration order, defaults evaluated now.
    static std::vector<PropertyMetadata> schemaMetadata();

    QString name() const;
    void setName(const QString& value);
    QString profileIdentifier() const;
    void setProfileIdentifier(const QString& value);
    QDateTime creationDate() const;
    void setCreationDate(const QDateTime& value);
    double nozzleDiameter() const;
    void setNozzleDiameter(double value);
    double layerHeight() const;
    void setLayerHeight(double value);
    double bedWidth() const;
    void setBedWidth(double value);
    double bedDepth() const;
    void setBedDepth(double value);
    double bedHeight() const;
    void setBedHeight(double value);
    double printSpeed() const;
    void setPrintSpeed(double value);
    double travelSpeed() const;
    void setTravelSpeed(double value);
    double infillDensity() const;
    void setInfillDensity(double value);
    qint64 wallLoops() const;
    void setWallLoops(qint64 value);
    bool isDefault() const;
    void setIsDefault(bool value);

    // The bed's width, depth and height (observed), in millimetres.
    MeshDimensions bedDimensions() const;

    // The profile's values and the spool's as print settings, copied as they are (nothing is
    // validated), read through the records' observed getters. Without a spool: the default
    // filament, no price and no currency. A spool price that is not strictly positive means
    // no price; the spool's currency is carried even then.
    PrintSettings printSettings(const FilamentSpool* spool = nullptr) const;
    // The first profile marked default, else the first of the list; none for an empty list.
    static PrinterProfile* defaultProfile(const QList<PrinterProfile*>& profiles);
};
