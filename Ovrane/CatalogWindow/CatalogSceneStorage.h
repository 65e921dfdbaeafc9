#pragma once

#include "Defaults/StoredSetting.h"
#include <QString>
#include <QStringList>

class UserDefaults;

// A catalogue window's own stored state, kept in the defaults under "scenes/<id>/" and given
// back to the window that takes the same scene at the next launch: the sidebar selection as
// JSON (`navigation.sidebar`), the search text (`navigation.search`), whether the inspector
// shows (`navigation.inspectorVisible`, true by default) and whether the sidebar column shows
// (`navigation.sidebarVisible`, true by default).
//
// `scenes/open` lists the scenes of the windows open at the end of the last run, oldest first.
// The windows of a new run take those scenes in order (`claim`); once they are all taken,
// new windows get new scenes. A closed window's scene is forgotten, except the last one's,
// which the next launch restores.
class CatalogSceneStorage {
public:
    static constexpr const char* sidebarKey = StoredSettings::sceneSidebar.key;
    static constexpr const char* searchKey = StoredSettings::sceneSearch.key;
    static constexpr const char* inspectorVisibleKey = StoredSettings::sceneInspectorVisible.key;
    static constexpr const char* sidebarVisibleKey = StoredSettings::sceneSidebarVisible.key;
    static constexpr const char* openScenesKey = StoredSettings::openScenes.key;

    // The scene of a new window: the next one left by the last run, else a new one.
    static CatalogSceneStorage claim(UserDefaults& defaults);
    CatalogSceneStorage(UserDefaults& defaults, QString identifier);

    const QString& identifier() const { return m_identifier; }
    // Whether the scene comes from the last run.
    bool isRestored() const;

    QString sidebarSelection() const;
    void setSidebarSelection(const QString& json);
    QString searchText() const;
    void setSearchText(const QString& text);
    bool inspectorVisible() const;
    void setInspectorVisible(bool visible);
    bool sidebarVisible() const;
    void setSidebarVisible(bool visible);

    // How many scenes of the last run no window of this run has taken yet.
    static int unclaimedCount(UserDefaults& defaults);
    // Called when the window closes.
    void release();
    // Forgets which scenes this run has taken (tests simulate a relaunch with it).
    static void resetClaims();

private:
    QString key(const char* name) const;
    static QStringList openScenes(UserDefaults& defaults);

    UserDefaults* m_defaults;
    QString m_identifier;
};
