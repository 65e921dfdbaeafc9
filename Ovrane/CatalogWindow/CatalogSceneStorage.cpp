/*
 * Hands each window a scene and reads or writes that window's state under the scene's own keys.
 * The list of open scenes lives in the defaults and outlasts the run, while the set of claimed
 * ones lives in memory; a stored scene absent from the set is one still free to take. Values go
 * straight to and from the defaults, with no copy kept in the object.
 */
#include "CatalogWindow/CatalogSceneStorage.h"

#include "Defaults/UserDefaults.h"

#include <QSet>
#include <QUuid>

namespace {

// The scenes this run has given to windows, so two windows never share one.
QSet<QString>& claimed()
{
    static QSet<QString> scenes;
    return scenes;
}

} // namespace

CatalogSceneStorage::CatalogSceneStorage(UserDefaults& defaults, QString identifier)
    : m_defaults(&defaults), m_identifier(std::move(identifier))
{
}

QStringList CatalogSceneStorage::openScenes(UserDefaults& defaults)
{
    return defaults.value(QLatin1String(openScenesKey)).toStringList();
}

CatalogSceneStorage CatalogSceneStorage::claim(UserDefaults& defaults)
{
    QStringList open = openScenes(defaults);
    // Taking a stored scene leaves the stored list as it is. With A and B stored, two windows get
    // A and B in turn, and a third gets a new scene C, which makes the list A, B, C.
    for (const QString& scene : std::as_const(open)) {
        if (!claimed().contains(scene)) {
            claimed().insert(scene);
            return CatalogSceneStorage(defaults, scene);
        }
    }
    const QString scene = QUuid::createUuid().toString(QUuid::WithoutBraces);
    claimed().insert(scene);
    // Scenes of the last run that no window took are dropped with their keys.
    QStringList kept;
    for (const QString& old : std::as_const(open)) {
        if (claimed().contains(old))
            kept.append(old);
    }
    kept.append(scene);
    defaults.setValue(QLatin1String(openScenesKey), kept);
    return CatalogSceneStorage(defaults, scene);
}

int CatalogSceneStorage::unclaimedCount(UserDefaults& defaults)
{
    int count = 0;
    for (const QString& scene : openScenes(defaults))
        count += claimed().contains(scene) ? 0 : 1;
    return count;
}

bool CatalogSceneStorage::isRestored() const
{
    // One stored key is enough. The setters write these same keys, so ask before storing anything
    // in a new scene, or it will look restored.
    for (const char* name : {inspectorVisibleKey, sidebarVisibleKey, sidebarKey, searchKey})
        if (m_defaults->contains(key(name)))
            return true;
    return false;
}

QString CatalogSceneStorage::key(const char* name) const
{
    return QStringLiteral("scenes/%1/%2").arg(m_identifier, QLatin1String(name));
}

QString CatalogSceneStorage::sidebarSelection() const
{
    // A missing value and a stored empty text read the same.
    return m_defaults->stringValue(key(sidebarKey)).value_or(QString());
}

void CatalogSceneStorage::setSidebarSelection(const QString& json)
{
    m_defaults->setValue(key(sidebarKey), json);
}

QString CatalogSceneStorage::searchText() const
{
    return m_defaults->stringValue(key(searchKey)).value_or(QString());
}

void CatalogSceneStorage::setSearchText(const QString& text)
{
    m_defaults->setValue(key(searchKey), text);
}

bool CatalogSceneStorage::inspectorVisible() const
{
    // A scene that never stored this shows the inspector.
    return m_defaults->boolValue(key(inspectorVisibleKey)).value_or(true);
}

void CatalogSceneStorage::setInspectorVisible(bool visible)
{
    m_defaults->setValue(key(inspectorVisibleKey), visible);
}

bool CatalogSceneStorage::sidebarVisible() const
{
    return m_defaults->boolValue(key(sidebarVisibleKey)).value_or(true);
}

void CatalogSceneStorage::setSidebarVisible(bool visible)
{
    m_defaults->setValue(key(sidebarVisibleKey), visible);
}

void CatalogSceneStorage::release()
{
    // With A and B open, closing A removes it and its keys; closing B then changes nothing. The
    // identifier stays in the claimed set, so no later window of this run takes it.
    QStringList open = openScenes(*m_defaults);
    if (open.size() <= 1 || !open.contains(m_identifier))
        return; // the last window's scene stays for the next launch
    open.removeAll(m_identifier);
    m_defaults->setValue(QLatin1String(openScenesKey), open);
    for (const char* name : {sidebarKey, searchKey, inspectorVisibleKey, sidebarVisibleKey})
        m_defaults->remove(key(name));
}

void CatalogSceneStorage::resetClaims()
{
    // Only the memory of this run is cleared; the stored scenes stay and can be claimed again.
    claimed().clear();
}
