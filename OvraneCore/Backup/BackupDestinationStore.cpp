/*
 * Keeps the backup destination in memory and in the user defaults, and signals when a part of it
 * changes. The stored kind picks the path: the private folder needs no check, while a chosen
 * folder passes through resolveFolder(), which turns the bookmark into a URL or clears the URL and
 * sets a problem text. directory() depends on that URL, so clearing it is what makes a folder
 * unusable; the kind stays, and reconnect() can try again. The setters emit only on a real change.
 */
#include "Backup/BackupDestinationStore.h"

#include "Bookmarks/Bookmark.h"
#include "Defaults/UserDefaults.h"
#include "Logging/Log.h"
#include "Paths/StandardPaths.h"

#include "Resources/CoreResources.h"

#include <QCoreApplication>
#include <QDir>

namespace {

QString thisComputer()
{
    return CoreResources::text("Cet ordinateur");
}

QString unknownFolder()
{
    return CoreResources::text("Le dossier des sauvegardes n'est plus connu. Choisissez-le à nouveau.");
}

QString unreachableFolder()
{
    return CoreResources::text("Le dossier des sauvegardes est introuvable. Le volume est peut-être débranché.");
}

} // namespace

QString BackupDestinationStore::defaultPrivateDirectory()
{
    return StandardPaths::dataDirectory() + QStringLiteral("/Sauvegardes");
}

// Any other stored kind, or none, leaves m_kind empty, which directory() treats like the private
// folder. Signals emitted by resolveFolder() here come before anyone can connect, so the owner
// reads the initial state through the getters.
BackupDestinationStore::BackupDestinationStore(UserDefaults& defaults, const std::optional<QString>& privateDirectory,
                                               const MountTable& mounts, QObject* parent)
    : QObject(parent), m_defaults(defaults), m_privateDirectory(privateDirectory), m_mounts(mounts), m_displayName(thisComputer())
{
    const QString kind = m_defaults.stringValue(QString::fromLatin1(kindKey)).value_or(QString());
    if (kind == QLatin1String("appPrivate")) {
        m_kind = Kind::appPrivate;
    } else if (kind == QLatin1String("folder")) {
        m_kind = Kind::folder;
        resolveFolder();
    }
}

BackupDestinationStore::~BackupDestinationStore() = default;

std::optional<QString> BackupDestinationStore::directory() const
{
    // Until the user chooses, copies go to this computer: every caller finds the same default.
    if (!m_kind)
        return m_privateDirectory;
    if (*m_kind == Kind::appPrivate)
        return m_privateDirectory;
    if (!m_folderURL)
        return std::nullopt;
    // The bookmark points at the folder the user picked, and the subfolder is added only here: a
    // choice of /mnt/disk gives /mnt/disk/Ovrane. The path is built without checking that it
    // exists.
    return m_folderURL->toLocalFile() + QStringLiteral("/Ovrane");
}

// Compares filesystem identifiers without resolving the bookmark again. After a failure the URL is
// gone, so further calls return false early until reconnect() or a new choice restores it.
bool BackupDestinationStore::checkReachable()
{
    if (m_kind != Kind::folder)
        return directory().has_value();
    if (!m_folderURL)
        return false;
    const auto bookmark = m_defaults.value(QString::fromLatin1(bookmarkKey)).toByteArray();
    const auto recorded = Bookmark::filesystemIdentifier(bookmark);
    const auto current = Bookmark::currentFilesystemIdentifier(m_folderURL->toLocalFile(), m_mounts);
    // An unreadable current identifier fails at once. A bookmark with no recorded identifier, or
    // an empty one, cannot be compared and passes; recorded "A" against current "B" fails.
    if (!current || (recorded && !recorded->isEmpty() && *recorded != *current)) {
        OVRANE_LOG_ERROR("backup") << "Dossier de sauvegarde hors de son volume";
        setFolderURL(std::nullopt);
        setProblem(unreachableFolder());
        return false;
    }
    return true;
}

// Each way out sets both the URL and the problem, so an old error never outlives a successful
// resolution. A failure keeps the stored bookmark, which lets a later call succeed once the volume
// is back.
void BackupDestinationStore::resolveFolder()
{
    const QVariant stored = m_defaults.value(QString::fromLatin1(bookmarkKey));
    if (!stored.isValid() || stored.toByteArray().isEmpty()) {
        setFolderURL(std::nullopt);
        setProblem(unknownFolder());
        return;
    }
    const QByteArray bookmark = stored.toByteArray();
    auto resolved = Bookmark::resolve(bookmark, m_mounts);
    const auto recorded = Bookmark::filesystemIdentifier(bookmark);
    std::optional<QString> current;
    if (resolved)
        current = Bookmark::currentFilesystemIdentifier(resolved->url.toLocalFile(), m_mounts);
    // The empty mount point of an unplugged disk resolves by path but lies on another filesystem.
    if (!resolved || !current || (recorded && !recorded->isEmpty() && *recorded != *current)) {
        // resolved.error() exists only when the resolution failed; a folder that resolved but was
        // rejected by the identifier test is logged with a fixed text instead.
        OVRANE_LOG_ERROR("backup") << "Signet de sauvegarde irrésolu :"
                                   << (resolved ? QStringLiteral("autre volume") : resolved.error().description());
        setFolderURL(std::nullopt);
        setProblem(unreachableFolder());
        return;
    }
    // If the renewal fails, the old bookmark stays stored and the folder is still used, since it
    // has just resolved.
    if (resolved->isStale) {
        // Only a folder on its own filesystem gets here, so a new bookmark keeps that filesystem.
        if (auto renewed = Bookmark::create(resolved->url, m_mounts))
            m_defaults.setValue(QString::fromLatin1(bookmarkKey), *renewed);
    }
    setFolderURL(resolved->url);
    const auto name = m_defaults.stringValue(QString::fromLatin1(nameKey));
    setDisplayName(name ? *name : resolved->url.fileName());
    setProblem(std::nullopt);
}

// The bookmark is made before anything is stored, so a failure leaves the previous destination
// untouched. True means that the choice was stored; the resolution that follows can still report a
// problem.
bool BackupDestinationStore::chooseFolder(const QUrl& url)
{
    auto bookmark = Bookmark::create(url, m_mounts);
    if (!bookmark)
        return false;
    const QString name = QDir(url.toLocalFile()).dirName();
    m_defaults.setValue(QString::fromLatin1(bookmarkKey), *bookmark);
    m_defaults.setValue(QString::fromLatin1(nameKey), name);
    m_defaults.setValue(QString::fromLatin1(kindKey), QStringLiteral("folder"));
    setKind(Kind::folder);
    setDisplayName(name);
    setProblem(std::nullopt);
    // Reads back the bookmark just stored, so a new choice passes the same filesystem test as one
    // loaded at startup, and m_folderURL is set in one place.
    resolveFolder();
    return true;
}

// Removes the bookmark and name as well, so returning to a folder takes a new chooseFolder() call,
// not reconnect().
void BackupDestinationStore::chooseThisComputer()
{
    setKind(Kind::appPrivate);
    setFolderURL(std::nullopt);
    setProblem(std::nullopt);
    setDisplayName(thisComputer());
    m_defaults.setValue(QString::fromLatin1(kindKey), QStringLiteral("appPrivate"));
    m_defaults.remove(QString::fromLatin1(bookmarkKey));
    m_defaults.remove(QString::fromLatin1(nameKey));
}

void BackupDestinationStore::reconnect()
{
    if (m_kind != Kind::folder)
        return;
    resolveFolder();
}

// The value is stored before the signal goes out, so a slot that calls the getter sees the new
// one. The other setters follow the same order.
void BackupDestinationStore::setKind(std::optional<Kind> kind)
{
    if (m_kind == kind)
        return;
    m_kind = kind;
    emit kindChanged();
}

void BackupDestinationStore::setFolderURL(std::optional<QUrl> url)
{
    if (m_folderURL == url)
        return;
    m_folderURL = std::move(url);
    emit folderURLChanged();
}

void BackupDestinationStore::setDisplayName(const QString& name)
{
    if (m_displayName == name)
        return;
    m_displayName = name;
    emit displayNameChanged();
}

void BackupDestinationStore::setProblem(std::optional<QString> problem)
{
    if (m_problem == problem)
        return;
    m_problem = std::move(problem);
    emit problemChanged();
}
