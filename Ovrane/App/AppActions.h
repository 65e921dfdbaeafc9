#pragma once

#include <QList>
#include <QObject>

class CatalogUndo;
class CommandRouter;
class QAction;
class QMainWindow;
class QMenu;

// The application-wide menu commands, made once and placed in the menu bar of every main and
// object viewer window: new window, settings, close, quit; Undo and Redo with their live
// titles, each enabled only while it has something to undo or redo; "Ouvrir la fenêtre
// principale"; the manual (F1 and Ctrl+?) and About. Each window's bar also gets the menus the
// router's contributors add (the catalogue menus); the windows without a bar get the shortcuts
// of settings, close and quit.
class AppActions : public QObject {
    Q_OBJECT
public:
    AppActions(CatalogUndo& undo, CommandRouter& router, QObject* parent = nullptr);

    QAction* newWindow = nullptr;
    QAction* settings = nullptr;
    QAction* closeWindow = nullptr;
    QAction* quit = nullptr;
    QAction* undo = nullptr;
    QAction* redo = nullptr;
    QAction* openMainWindow = nullptr;
    QAction* livret = nullptr;
    QAction* about = nullptr;

    // Gives the window its menu bar.
    void installMenuBar(QMainWindow* window);
    // Gives a window without a menu bar (the manual, About, the settings) the shortcuts that
    // act wherever the user is: settings, close the window, quit.
    void installShortcuts(QWidget* window);
    // Puts the undo stack's current titles on the two items, and enables each only when it
    // would do something (the focused text field's typing, else the catalogue's steps).
    void refreshUndoItems();

private:
    // Follows the typing of the text field that has the focus (its undo and redo come and go
    // with it).
    void followFocusedEditor();

    CatalogUndo& m_undo;
    CommandRouter& m_router;
    QList<QMetaObject::Connection> m_editorConnections;
};
