#include "Resources/AppResources.h"

#include <QCoreApplication>

namespace AppResources {

QString text(const char* french)
{
    return QCoreApplication::translate(translationContext, french);
}

} // namespace AppResources
