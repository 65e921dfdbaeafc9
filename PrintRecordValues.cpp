/*
 * Copies a print record's values into a plain struct and writes the editable ones back; the spool
 * is held as a bare pointer that the struct does not own.
 */
#include "Catalog/PrintRecordValues.h"

#include "Store/PrintRecord.h"

PrintRecordValues PrintRecordValues::of(const PrintRecord& record)
{
    return PrintRecordValues{record.printerName(), record.filamentName(), record.qualityRating(), record.date(),
                             record.gramsUsed(),   record.durationMinutes(), record.spool()};
}

void PrintRecordValues::applyEditableValues(PrintRecord& record) const
{
    record.setPrinterName(printerName);
    record.setFilamentName(filamentName);
    record.setQualityRating(qualityRating);
    record.setDate(date);
}
