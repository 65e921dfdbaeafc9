#include "Printing/PrintRecordForm.h"

namespace {

bool isLineBreak(QChar c)
{
    return c == QLatin1Char('\n') || c == QLatin1Char('\r') || c == QChar(0x0B) || c == QChar(0x0C)
        || c == QChar(0x85) || c == QChar(0x2028) || c == QChar(0x2029);
}

// Trimmed of horizontal white space only: a line break is content.
bool holdsMoreThanBlanks(const QString& text)
{
    for (QChar c : text)
        if (!c.isSpace() || isLineBreak(c))
            return true;
    return false;
}

} // namespace

bool PrintRecordForm::canAdd() const
{
    return holdsMoreThanBlanks(printerName) && holdsMoreThanBlanks(filamentName);
}
