#pragma once

#include "Commands/CatalogMenuState.h"

#include <QList>
#include <QMetaObject>
#include <QObject>
#include <QPointer>

#include <array>
#include <map>

class CatalogCommandsSource;
class CommandRouter;
class PanelVisibility;
class PreviewCameraCommands;
class QAction;
class QActionGroup;
class QMainWindow;
class QMenu;
class QMenuBar;

// The catalogue's items of the menu bar: the import and library items of "Fichier", the
// removal item of "Édition", the menus "Présentation" and "Objet". One set of actions serves
// the bar of every main and object viewer window; their titles, checkmarks and enabled states
// follow what the focused window publishes through the router (its catalogue commands, its
// preview's camera commands, its inspector visibility) whenever it is published, withdrawn or
// changes, and every action reads that again when it runs. Submenus whose rows depend on the window are refilled when they open.
class CatalogMenuCommands : public QObject {
    Q_OBJECT
public:
    explicit CatalogMenuCommands(CommandRouter& router, QObject* parent = nullptr);
    ~CatalogMenuCommands() override;

    // Makes the application's set and registers it with the router, so every window's bar
    // gets the menus (call once, before the first window opens).
    static CatalogMenuCommands* install(CommandRouter& router);

    // Places the menus in a window's bar (after the shell's "Fichier" and "Édition").
    void contribute(QMenuBar* bar);

    QAction* action(CatalogMenuItem item) const { return m_actions[std::size_t(item)]; }
    // The rows of the sort and rating pickers, in menu order.
    const QList<QAction*>& sortRows() const { return m_sortRows; }
    const QList<QAction*>& ratingRows() const { return m_ratingRows; }

    // The state for what the active window publishes now.
    CatalogMenuState currentState() const;
    // Puts the current state on the actions.
    void refresh();

private:
    struct Targets {
        CatalogCommandsSource* catalog = nullptr;
        PreviewCameraCommands* preview = nullptr;
        PanelVisibility* inspector = nullptr;
    };
    Targets targets() const;
    void follow();
    void scheduleRefresh();
    QAction* make(CatalogMenuItem item);
    QMenu* submenu(QMenu* parent, CatalogMenuItem item);
    void fillSubmenu(QMenu* menu, CatalogMenuItem item);
    void triggered(CatalogMenuItem item, bool checked);

    CommandRouter& m_router;
    std::array<QAction*, catalogMenuItemCount> m_actions{};
    QList<QAction*> m_sortRows;
    QList<QAction*> m_ratingRows;
    QActionGroup* m_sortGroup = nullptr;
    QActionGroup* m_ratingGroup = nullptr;
    // Each window's submenus, by item, so their enabled state follows the active window.
    std::multimap<CatalogMenuItem, QPointer<QMenu>> m_submenus;
    QList<QMetaObject::Connection> m_followed;
    bool m_refreshPending = false;
};
