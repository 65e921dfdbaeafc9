#include "Resources/Translation.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

namespace {

// The texts of Qt's file-type column (the file-system model's "Type" of a folder, a drive, a
// link) that the distribution's French package of Qt 6.4 lacks: without them a save dialog
// lists a folder as "Folder". Files take their type's description from the MIME database,
// already in the user's language.
class FileTypeTexts : public QTranslator {
public:
    using QTranslator::QTranslator;

    bool isEmpty() const override { return false; }

    QString translate(const char* context, const char* source, const char* disambiguation, int n) const override
    {
        Q_UNUSED(disambiguation)
        Q_UNUSED(n)
        if (qstrcmp(context, "QAbstractFileIconProvider") != 0)
            return {};
        static const struct {
            const char* english;
            const char* french;
        } texts[] = {
            {"Folder", "Dossier"}, {"File Folder", "Dossier"}, {"Drive", "Lecteur"},
            {"Shortcut", "Raccourci"}, {"Alias", "Alias"},     {"Unknown", "Inconnu"},
        };
        for (const auto& text : texts) {
            if (qstrcmp(source, text.english) == 0)
                return QString::fromUtf8(text.french);
        }
        return {};
    }
};

} // namespace

namespace Translation {

QString text(const char* context, const char* french)
{
    return QCoreApplication::translate(context, french);
}

QString text(const char* context, const char* french, int count)
{
    return QCoreApplication::translate(context, french, nullptr, count);
}

bool install(const QLocale& locale, const QString& baseName, const QString& resourceFolder)
{
    auto* translator = new QTranslator(QCoreApplication::instance());
    if (translator->load(locale, baseName, QStringLiteral("_"), resourceFolder))
        return QCoreApplication::installTranslator(translator);
    delete translator;
    return false;
}

bool installQtTranslations(const QLocale& locale)
{
    const bool installed = install(locale, QStringLiteral("qtbase"), QLibraryInfo::path(QLibraryInfo::TranslationsPath));
    if (locale.language() == QLocale::French)
        QCoreApplication::installTranslator(new FileTypeTexts(QCoreApplication::instance()));
    return installed;
}

} // namespace Translation
