#pragma once

#include <QDateTime>
#include <QString>

class FilamentSpool;
class PrintRecord;

// What a print record holds besides its object: the four values the print history edits, and
// what a deleted record needs to come back whole (grams, duration, spool).
struct PrintRecordValues {
    QString printerName;
    QString filamentName;
    qint64 qualityRating = 0;
    QDateTime date;
    double gramsUsed = 0;
    qint64 durationMinutes = 0;
    FilamentSpool* spool = nullptr;

    static PrintRecordValues of(const PrintRecord& record);
    // Sets the four edited values (not grams, duration or spool).
    void applyEditableValues(PrintRecord& record) const;
};
