#pragma once

#include <QString>
#include <QStringList>

// One exported object in a library export's manifest: the name of its copy in `Files` and its
// catalogue metadata.
struct ManifestObject {
    QString fileName;
    QString name;
    QString notes;
    QString printerName;
    QString material;
    QString source;
    QString license;
    bool isFavorite = false;
    qint64 rating = 0;
    qint64 printQualityRating = 0;
    QString printScaleRatio;
    QStringList aiTags;
    QString aiSummary;
    QStringList tags;

    bool operator==(const ManifestObject&) const = default;
};
