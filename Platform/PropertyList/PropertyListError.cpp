#include "PropertyList/PropertyListError.h"

#include <QCoreApplication>

QString PropertyListError::description() const
{
    switch (kind) {
    case Kind::tooLarge:
        return QCoreApplication::translate("Platform", "La liste de propriétés est trop volumineuse.");
    case Kind::tooDeep:
    case Kind::notPropertyList:
    case Kind::wrongKind:
        break;
    }
    return QCoreApplication::translate("Platform", "La liste de propriétés n'est pas lisible.");
}
