#pragma once

#include <QLocale>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <optional>

// Where the manual's pages are: compiled into the program under ":/OvraneLivret/Livret/<language>",
// one folder per language with its entry page "index.html". Picks the reader's language, falling
// back to English, then French.
namespace LivretRepository {

inline constexpr const char* resourceRoot = ":/OvraneLivret/Livret";

const QStringList& supportedLanguages();
// The languages to try, best first: the first preferred localization's language when there is
// one, else the locale's, else French ("zh" is read as "zh-Hans"), kept only when the manual
// has it; then English, then French.
QStringList candidateLanguages(const QStringList& preferredLocalizations, const QLocale& locale);
// The same with the user's interface languages as the preferred localizations.
QStringList candidateLanguages(const QLocale& locale);
// The first candidate's entry page that exists (a "qrc:" URL), or nothing.
std::optional<QUrl> indexURL(const QLocale& locale);
std::optional<QUrl> indexURL(const QStringList& candidates, const QString& root = QString::fromLatin1(resourceRoot));
// Any page of one language, or nothing.
std::optional<QUrl> pageURL(const QString& name, const QString& language);

// The folder that holds the manual, as a URL prefix ("qrc:/OvraneLivret/Livret/").
QUrl rootURL();

} // namespace LivretRepository
