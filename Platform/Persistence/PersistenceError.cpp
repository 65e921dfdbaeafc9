/*
 * Turns a failure of the store into a text for the user and a rough verdict on the database file.
 * The text depends on the kind alone, with the technical message appended by description(), while
 * the verdict depends on the SQLite code alone.
 */
#include "Persistence/PersistenceError.h"

#include "Resources/PlatformResources.h"

#include <sqlite3.h>

QString PersistenceError::description() const
{
    QString text = summary();
    if (!message.isEmpty())
        text += QStringLiteral(" (") + message + QLatin1Char(')');
    return text;
}

QString PersistenceError::summary() const
{
    QString text;
    // There is no default case: a kind added to the enumeration needs its own text here, or the
    // summary stays empty.
    switch (kind) {
    case Kind::openFailed:
        text = PlatformResources::text("La base du catalogue ne peut pas être ouverte.");
        break;
    case Kind::unsupportedVersion:
        text = PlatformResources::text("La base du catalogue a été écrite par une version plus récente ou inconnue.");
        break;
    case Kind::schemaMismatch:
        text = PlatformResources::text("La base du catalogue ne correspond pas au schéma attendu.");
        break;
    case Kind::migrationFailed:
        text = PlatformResources::text("La migration de la base du catalogue a échoué.");
        break;
    case Kind::fetchFailed:
        text = PlatformResources::text("La lecture du catalogue a échoué.");
        break;
    case Kind::saveFailed:
        text = PlatformResources::text("L'enregistrement du catalogue a échoué.");
        break;
    case Kind::busy:
        text = PlatformResources::text("La base du catalogue est occupée par une autre opération.");
        break;
    case Kind::invalidRequest:
        text = PlatformResources::text("La demande adressée au catalogue n'est pas valide.");
        break;
    case Kind::cancelled:
        text = PlatformResources::text("La lecture du catalogue a été interrompue.");
        break;
    }
    return text;
}

PersistenceError::FileCondition PersistenceError::fileCondition() const
{
    // An extended result code keeps its primary code in the low byte, so masking covers the whole
    // family: SQLITE_IOERR_READ is 266, and 266 & 0xff gives 10, SQLITE_IOERR. A code of 0 falls
    // through to unknown.
    switch (sqliteCode & 0xff) {
    case SQLITE_FULL:
        return FileCondition::diskFull;
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB:
    case SQLITE_FORMAT:
        return FileCondition::damaged;
    case SQLITE_READONLY:
    case SQLITE_CANTOPEN:
    case SQLITE_PERM:
    case SQLITE_AUTH:
    case SQLITE_IOERR:
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        return FileCondition::notWritable;
    default:
        return FileCondition::unknown;
    }
}
