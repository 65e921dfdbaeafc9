#pragma once

#include <QLocale>
#include <QString>

// The one translation helper of every module. A French text is its own localisation key in
// its module's context ("Platform", "OvraneCore", "Ovrane"): the source text is the key and
// the default, so a key without a translation shows the French text.
namespace Translation {

// Looks the French text up for the current locale; fill values in with QString::arg.
QString text(const char* context, const char* french);
// The same, for a text with a count: the translation may choose a plural form.
QString text(const char* context, const char* french, int count);

// Installs the translation "<baseName>_<language>.qm" found in the Qt resource folder, if one
// exists for the locale. Returns whether one was installed.
bool install(const QLocale& locale, const QString& baseName, const QString& resourceFolder);

// Installs Qt's own translation of its dialogs and key names ("qtbase_<language>.qm" from the
// folder where Qt's translations are installed, a package of the distribution), so a file
// dialog or a shortcut's name speaks the application's language; in French, the file-type
// texts that package lacks are added. Returns whether the package's translation was found.
bool installQtTranslations(const QLocale& locale);

} // namespace Translation
