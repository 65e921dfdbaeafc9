/*
 * Turns a scan fault into one line for the user: a reason chosen by kind, set behind the line and
 * column.
 */
#include "Xml/XmlScanError.h"

#include "Resources/PlatformResources.h"

QString XmlScanError::description() const
{
    // Stands for malformed, whose case changes nothing.
    const char* reason = "document XML mal formé";
    switch (kind) {
    case Kind::malformed:
        break;
    case Kind::invalidCharacter:
        reason = "caractère invalide";
        break;
    case Kind::unsupportedEncoding:
        reason = "encodage non pris en charge";
        break;
    case Kind::documentType:
        reason = "les déclarations de type de document ne sont pas acceptées";
        break;
    case Kind::undeclaredEntity:
        reason = "entité non déclarée";
        break;
    case Kind::mismatchedTag:
        reason = "la balise fermante ne correspond pas à l'élément ouvert";
        break;
    case Kind::tooDeep:
        reason = "éléments imbriqués trop profondément";
        break;
    case Kind::unexpectedEnd:
        reason = "fin de document inattendue";
        break;
    case Kind::noRootElement:
        reason = "aucun élément racine";
        break;
    }
    // Each arg() fills the lowest-numbered marker left, so line, column and reason must come in
    // this order. The reason is looked up by itself, then inserted.
    return PlatformResources::text("Ligne %1, colonne %2 : %3")
        .arg(line)
        .arg(column)
        .arg(PlatformResources::text(reason));
}
