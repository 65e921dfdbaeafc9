/*
 * Turns the user's languages into a short list of codes, then returns the first of them whose
 * entry page exists. Existence is tested on ":/" resource paths, and a path becomes a "qrc:" URL
 * only once its page is found. The candidates depend only on the languages, so a different root
 * can be searched with the same list.
 */
#include "LivretRepository.h"

#include <QFile>

namespace LivretRepository {

const QStringList& supportedLanguages()
{
    static const QStringList languages{QStringLiteral("fr"), QStringLiteral("en"), QStringLiteral("de"), QStringLiteral("es"),
                                       QStringLiteral("it"), QStringLiteral("ja"), QStringLiteral("zh-Hans")};
    return languages;
}

namespace {

// The language code of a locale name ("pt_BR", "zh-Hant-TW" → "pt", "zh"); empty when none.
QString languageCode(const QString& name)
{
    const QLocale locale(name);
    // QLocale reads a name it does not know as the C locale, so C here means that no language was
    // recognised.
    if (locale.language() == QLocale::C || locale.language() == QLocale::AnyLanguage)
        return {};
    return QLocale::languageToCode(locale.language());
}

QUrl resourceURL(const QString& path)
{
    // ":/a/b" becomes "qrc:/a/b".
    QUrl url;
    url.setScheme(QStringLiteral("qrc"));
    url.setPath(path.mid(1));
    return url;
}

} // namespace

QStringList candidateLanguages(const QStringList& preferredLocalizations, const QLocale& locale)
{
    QString code;
    // Only the first preference counts: with "pt-BR" then "de-DE", the code is "pt", which the
    // manual lacks, and the result is English then French, not German. The locale below is
    // consulted only when this gives no code at all.
    if (!preferredLocalizations.isEmpty())
        code = languageCode(preferredLocalizations.first());
    if (code.isEmpty() && locale.language() != QLocale::C)
        code = QLocale::languageToCode(locale.language());
    if (code.isEmpty())
        code = QStringLiteral("fr");
    // The folder is named "zh-Hans" but QLocale gives the bare "zh", which the test below would
    // reject. Traditional Chinese is led to the same pages.
    if (code == QLatin1String("zh"))
        code = QStringLiteral("zh-Hans");
    QStringList candidates;
    if (supportedLanguages().contains(code))
        candidates.append(code);
    // The test avoids trying a language twice: "de" gives de, en, fr, while "fr" gives fr, en.
    for (const char* fallback : {"en", "fr"}) {
        if (!candidates.contains(QLatin1String(fallback)))
            candidates.append(QString::fromLatin1(fallback));
    }
    return candidates;
}

QStringList candidateLanguages(const QLocale& locale)
{
    // The preferences come from the application's default locale; the argument matters only if the
    // first of them names no language.
    return candidateLanguages(QLocale().uiLanguages(), locale);
}

std::optional<QUrl> indexURL(const QStringList& candidates, const QString& root)
{
    for (const QString& language : candidates) {
        const QString path = root + QLatin1Char('/') + language + QStringLiteral("/index.html");
        // A root may also be a folder on disk; the leading colon tells a compiled resource from
        // it.
        if (QFile::exists(path))
            return path.startsWith(QLatin1Char(':')) ? resourceURL(path) : QUrl::fromLocalFile(path);
    }
    return std::nullopt;
}

std::optional<QUrl> indexURL(const QLocale& locale)
{
    return indexURL(candidateLanguages(locale));
}

// The name comes without ".html". Unlike indexURL(), no other language is tried when the page is
// missing.
std::optional<QUrl> pageURL(const QString& name, const QString& language)
{
    const QString path = QString::fromLatin1(resourceRoot) + QLatin1Char('/') + language + QLatin1Char('/') + name + QStringLiteral(".html");
    if (!QFile::exists(path))
        return std::nullopt;
    return resourceURL(path);
}

QUrl rootURL()
{
    // The final slash makes this usable as a prefix: LivretNavigation::decide() compares a page's
    // path with it from the start.
    return resourceURL(QString::fromLatin1(resourceRoot) + QLatin1Char('/'));
}

} // namespace LivretRepository
