#pragma once

#include <QLocale>
#include <QString>

// Every French text of the core module is its own localisation key: the source text is the
// key and the default. Translations are compiled into the program as Qt resources
// (":/OvraneCore/translations/ovranecore_<locale>.qm"), so they can never be missing at run
// time; a key without a translation shows the French text.
namespace CoreResources {

inline constexpr const char* translationContext = "OvraneCore";

// Looks the French text up for the current locale; fill values in with QString::arg.
QString text(const char* french);
// The same, for a text with a count: the translation may choose a plural form.
QString text(const char* french, int count);

// Installs the compiled-in translation of the locale's language, if one exists. Safe to call
// more than once and from any thread; the first call wins.
void installTranslation(const QLocale& locale = QLocale());

} // namespace CoreResources

// Marks a French text for extraction where it is defined apart from its lookup.
#define OVRANE_TEXT(french) french
