/*
 * Translates a persistence error into a problem the user can understand, and words it for the
 * banner. fromError picks the kind, then title and detail each choose their French text from that
 * kind alone, apart from the temporary flag given to detail. A kind added to the enum needs a
 * title here and, unless the general sentence suits it, a cause in detail.
 */
#include "Store/StoreProblem.h"

#include "Resources/CoreResources.h"

StoreProblem StoreProblem::fromError(const PersistenceError& error)
{
    // The file's condition is examined before the error's own kind, so a full disk is reported as
    // such even if the kind says unsupportedVersion.
    switch (error.fileCondition()) {
    case PersistenceError::FileCondition::diskFull:
        return {Kind::diskFull};
    case PersistenceError::FileCondition::damaged:
        return {Kind::damaged};
    case PersistenceError::FileCondition::notWritable:
        return {Kind::notWritable};
    case PersistenceError::FileCondition::unknown:
        break;
    }
    // No SQLite error behind it: the file opened but is no store this program can use.
    if (error.kind == PersistenceError::Kind::unsupportedVersion)
        return {Kind::newerVersion};
    // Whatever has neither a known file condition nor a version mismatch is told as damage;
    // fromError never returns Kind::none.
    return {Kind::damaged};
}

QString StoreProblem::title() const
{
    switch (kind) {
    case Kind::none:
        return {};
    case Kind::cloudUnavailable:
        return CoreResources::text("Synchronisation cloud indisponible");
    case Kind::damaged:
        return CoreResources::text("Le fichier du catalogue est endommagé");
    case Kind::notWritable:
        return CoreResources::text("Le fichier du catalogue ne peut pas être écrit");
    case Kind::diskFull:
        return CoreResources::text("Le disque est plein");
    case Kind::newerVersion:
        return CoreResources::text("Le catalogue vient d'une version plus récente d'Ovrane");
    }
    // The switch has no default, which lets a compiler warn when a new kind is left without a
    // title. This return covers a value outside the enum.
    return {};
}

QString StoreProblem::detail(bool isTemporary) const
{
    // These two kinds do not blame the store file, so no cause is given and only the fate of the
    // session's changes is told.
    if (kind == Kind::cloudUnavailable || kind == Kind::none)
        return isTemporary ? CoreResources::text("Base temporaire : rien de cette session ne sera enregistré.")
                           : CoreResources::text("Les modifications de cette session restent uniquement sur cet ordinateur.");
    QString cause;
    switch (kind) {
    case Kind::damaged:
        cause = CoreResources::text("Ovrane ne peut pas le lire ; il est laissé tel quel.");
        break;
    case Kind::notWritable:
        cause = CoreResources::text("Le fichier ou son dossier est en lecture seule ou inaccessible ; il est laissé tel quel.");
        break;
    case Kind::diskFull:
        cause = CoreResources::text("Libérez de l'espace disque, puis relancez Ovrane ; le catalogue est laissé tel quel.");
        break;
    // newerVersion arrives here: its title already gives the cause, so only the file's fate is
    // added.
    default:
        cause = CoreResources::text("Il est laissé tel quel.");
        break;
    }
    // isTemporary is not consulted for file problems: the session is described as temporary
    // whatever the caller passed.
    return cause + QLatin1Char(' ')
           + CoreResources::text("Base temporaire : rien de cette session ne sera enregistré.");
}
