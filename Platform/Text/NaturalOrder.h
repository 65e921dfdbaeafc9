#pragma once

#include <QCollator>
#include <QStringView>

// File-list order as people expect it: runs of digits compare by value ("plate_2" before
// "plate_10") and the text between them through the collator, whatever the collator's own
// numeric mode does (it is ignored under the C locale).
namespace NaturalOrder {

// Negative, zero or positive like QCollator::compare.
int compare(QStringView a, QStringView b, const QCollator& collator);

// A case-insensitive collator of the user's locale, or of a real language under the C locale.
QCollator defaultCollator();

} // namespace NaturalOrder
