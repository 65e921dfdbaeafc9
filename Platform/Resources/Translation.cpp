#include "Resources/Translation.h"

#include <QCoreApplication>
#include <QTranslator>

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

} // namespace Translation
