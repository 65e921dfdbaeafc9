#include "Catalog/CatalogTextOrder.h"

#include <QLocale>

namespace {

QLocale orderingLocale()
{
    // The C locale would compare code points; the language-neutral order stands in for it.
    QLocale locale;
    if (locale.language() == QLocale::C)
        locale = QLocale(QLocale::English, QLocale::UnitedStates);
    return locale;
}

} // namespace

CatalogTextOrder::CatalogTextOrder() : m_standard(orderingLocale()), m_caseInsensitive(orderingLocale())
{
    m_standard.setCaseSensitivity(Qt::CaseInsensitive);
    m_standard.setNumericMode(true);
    m_caseInsensitive.setCaseSensitivity(Qt::CaseInsensitive);
}
