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

class FilamentSpool;
class Object3D;

// One print of a catalogue object: when, on which printer, with which filament and spool, how
// good it came out, how many grams it used and how long it took.
class PrintRecord : public Record {
    Q_OBJECT

public:
    static constexpr const char* entityName = "PrintRecord";

    enum class Property {
        printerName,
        qualityRating,
        filamentName,
        date,
        object3D,
        gramsUsed,
        durationMinutes,
        spool
    };

    // How good a print came out: 1 to 5, 3 when nobody said. The scale every place that makes,
    // shows or reads a print record keeps to.
    static constexpr qint64 lowestQuality = 1;
    static constexpr qint64 highestQuality = 5;
    static constexpr qint64 defaultQuality = 3;
    // A value brought within the scale.
    static qint64 clampedQuality(qint64 value);

    // A new record, in no context yet, with no object and no spool. Nothing is validated.
    PrintRecord(const QString& printerName, qint64 qualityRating, const QString& filamentName, const QDateTime& date,
                double gramsUsed, qint64 durationMinutes);

    // The store's constructor of a record it materialises.
    explicit PrintRecord(MaterialiseTag tag);

    // The schema metadata table: one entry per property in declaration order, defaults evaluated now.
    static std::vector<PropertyMetadata> schemaMetadata();

    QString printerName() const;
    void setPrinterName(const QString& value);
    qint64 qualityRating() const;
    void setQualityRating(qint64 value);
    QString filamentName() const;
    void setFilamentName(const QString& value);
    QDateTime date() const;
    void setDate(const QDateTime& value);
    Object3D* object3D() const;
    void setObject3D(Object3D* value);
    double gramsUsed() const;
    void setGramsUsed(double value);
    qint64 durationMinutes() const;
    void setDurationMinutes(qint64 value);
    FilamentSpool* spool() const;
    void setSpool(FilamentSpool* value);
};
