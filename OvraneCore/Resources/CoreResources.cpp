#include "Resources/CoreResources.h"

#include <QCoreApplication>
#include <QFile>
#include <QTranslator>

#include <mutex>

namespace CoreResources {

QString text(const char* french)
{
    return QCoreApplication::translate(translationContext, french);
}

QString text(const char* french, int count)
{
    return QCoreApplication::translate(translationContext, french, nullptr, count);
}

void installTranslation(const QLocale& locale)
{
    static std::once_flag once;
    std::call_once(once, [&locale] {
        auto* translator = new QTranslator(QCoreApplication::instance());
        if (translator->load(locale, QStringLiteral("ovranecore"), QStringLiteral("_"), QStringLiteral(":/OvraneCore/translations")))
            QCoreApplication::installTranslator(translator);
        else
            delete translator;
    });
}

} // namespace CoreResources
