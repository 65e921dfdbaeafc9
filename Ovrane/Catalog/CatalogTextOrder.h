#pragma once

#include <QCollator>
#include <QString>

// The text orders of the catalogue, for the user's locale (the language-neutral order when no
// language is set): names as people read them (numbers by value, letter case ignored), and
// tag names with letter case ignored.
class CatalogTextOrder {
public:
    CatalogTextOrder();

    // Numeric and case-insensitive: "Pièce 2" before "pièce 10".
    const QCollator& standard() const { return m_standard; }
    // Case-insensitive, digits as text.
    const QCollator& caseInsensitive() const { return m_caseInsensitive; }

private:
    QCollator m_standard;
    QCollator m_caseInsensitive;
};
