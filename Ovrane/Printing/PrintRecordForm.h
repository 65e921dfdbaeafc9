#pragma once

#include "Store/PrintRecord.h"

#include <QDateTime>
#include <QString>

// The four fields of the print-record form, shared by the new-print sheet and the edit sheet.
// Nothing is written anywhere until a sheet's button acts.
struct PrintRecordForm {
    QString printerName;
    QString filamentName;
    int qualityRating = int(PrintRecord::defaultQuality);
    QDateTime date = QDateTime::currentDateTime();

    // Empty names, the default quality, now.
    void reset() { *this = PrintRecordForm(); }
    // "Ajouter" needs both names to hold more than spaces and tabs (a line break counts).
    bool canAdd() const;
};
