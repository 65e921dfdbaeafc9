#include "Text/NaturalOrder.h"

#include <QLocale>

namespace NaturalOrder {

namespace {

qsizetype runEnd(QStringView text, qsizetype start, bool digits)
{
    qsizetype end = start;
    while (end < text.size() && (text[end].isDigit() == digits))
        ++end;
    return end;
}

int compareDigits(QStringView a, QStringView b)
{
    // Leading zeros do not change the value; a longer run of significant digits is larger.
    while (a.size() > 1 && a.front() == u'0')
        a = a.mid(1);
    while (b.size() > 1 && b.front() == u'0')
        b = b.mid(1);
    if (a.size() != b.size())
        return a.size() < b.size() ? -1 : 1;
    // By value, not by code: "3" and "٣" (the same digit of another script) are equal here.
    for (qsizetype i = 0; i < a.size(); ++i)
        if (const int x = a[i].digitValue(), y = b[i].digitValue(); x != y)
            return x < y ? -1 : 1;
    return 0;
}

} // namespace

int compare(QStringView a, QStringView b, const QCollator& collator)
{
    qsizetype i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        const bool digitsA = a[i].isDigit(), digitsB = b[j].isDigit();
        const qsizetype endA = runEnd(a, i, digitsA), endB = runEnd(b, j, digitsB);
        int order = 0;
        if (digitsA && digitsB)
            order = compareDigits(a.mid(i, endA - i), b.mid(j, endB - j));
        else
            order = collator.compare(a.mid(i, endA - i), b.mid(j, endB - j));
        if (order != 0)
            return order;
        i = endA;
        j = endB;
    }
    if (i < a.size())
        return 1;
    if (j < b.size())
        return -1;
    // Equal by these rules ("a01" and "a1"): fall back to the whole texts, then to their code
    // points, so that only identical texts are equal and the order stays an ordering.
    if (const int order = collator.compare(a, b); order != 0)
        return order;
    return a.compare(b, Qt::CaseSensitive);
}

QCollator defaultCollator()
{
    QLocale locale;
    if (locale.language() == QLocale::C)
        locale = QLocale(QLocale::English, QLocale::UnitedStates);
    QCollator collator(locale);
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    return collator;
}

} // namespace NaturalOrder
