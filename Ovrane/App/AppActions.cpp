/*
 * Creates one set of actions and shares it among the windows' menu bars and shortcut lists, so a
 * title or enabled state set once shows in all of them. Undo and Redo are handed to CatalogUndo,
 * which also supplies their titles and state. refreshUndoItems reads these again whenever the
 * stack signals a change, the focus moves, the focused editor reports a change or the edit menu is
 * about to open.
 */
#include "App/AppActions.h"

#include "Resources/AppResources.h"
#include "Shared/CatalogUndo.h"
#include "Shared/CommandRouter.h"

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QTextDocument>
#include <QTextEdit>

namespace {

// Keeps the platform's bindings first, since Qt shows the first shortcut in the menu, and appends
// the given key only when it is missing. If the platform has no binding at all, the given key
// becomes the only one.
QList<QKeySequence> withKey(QKeySequence::StandardKey standard, QKeyCombination key)
{
    QList<QKeySequence> keys = QKeySequence::keyBindings(standard);
    if (!keys.contains(QKeySequence(key)))
        keys.append(QKeySequence(key));
    return keys;
}

} // namespace

AppActions::AppActions(CatalogUndo& undoStack, CommandRouter& router, QObject* parent)
    : QObject(parent)
    , m_undo(undoStack)
    , m_router(router)
{
    using AppResources::text;
    newWindow = new QAction(text("Nouvelle fenêtre"), this);
    newWindow->setShortcut(QKeySequence::New);
    settings = new QAction(text("Réglages…"), this);
    settings->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Comma));
    // On macOS, Qt moves actions with such a role into the application menu. Setting it outright
    // avoids relying on Qt's guess from the title, which is translated here.
    settings->setMenuRole(QAction::PreferencesRole);
    closeWindow = new QAction(text("Fermer la fenêtre"), this);
    // The desktop's own keys, and Ctrl+W and Ctrl+Q wherever its theme leaves them out.
    closeWindow->setShortcuts(withKey(QKeySequence::Close, Qt::CTRL | Qt::Key_W));
    quit = new QAction(text("Quitter Ovrane"), this);
    quit->setShortcuts(withKey(QKeySequence::Quit, Qt::CTRL | Qt::Key_Q));
    quit->setMenuRole(QAction::QuitRole);
    // Undo and Redo are made without a title; the followFocusedEditor call that ends this
    // constructor gives them their first one.
    undo = new QAction(this);
    undo->setShortcut(QKeySequence::Undo);
    redo = new QAction(this);
    redo->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z));
    openMainWindow = new QAction(text("Ouvrir la fenêtre principale"), this);
    livret = new QAction(text("Livret de Ovrane"), this);
    livret->setShortcuts({QKeySequence(Qt::Key_F1), QKeySequence(Qt::CTRL | Qt::Key_Question)});
    about = new QAction(text("À propos de Ovrane"), this);
    about->setMenuRole(QAction::AboutRole);

    connect(undo, &QAction::triggered, &m_undo, &CatalogUndo::undo);
    connect(redo, &QAction::triggered, &m_undo, &CatalogUndo::redo);
    connect(closeWindow, &QAction::triggered, this, [] {
        // There is no active window while another application has the focus, and then nothing is
        // closed.
        if (QWidget* window = QApplication::activeWindow())
            window->close();
    });
    // The titles and the enabled state follow the stack, and the focus (a text field keeps
    // plain titles and is enabled by its own typing).
    for (auto signal : {&CatalogUndo::undoActionNameChanged, &CatalogUndo::redoActionNameChanged})
        connect(&m_undo, signal, this, &AppActions::refreshUndoItems);
    for (auto signal : {&CatalogUndo::canUndoChanged, &CatalogUndo::canRedoChanged})
        connect(&m_undo, signal, this, &AppActions::refreshUndoItems);
    connect(qApp, &QApplication::focusChanged, this, &AppActions::followFocusedEditor);
    // Called once by hand so that titles, enabled state and editor connections are right before
    // the first focus change.
    followFocusedEditor();
}

// Takes no arguments and reads all four values afresh, so signals with different parameters can
// share it, and repeated or out-of-order calls end in the same state.
void AppActions::refreshUndoItems()
{
    undo->setText(m_undo.undoMenuTitle());
    redo->setText(m_undo.redoMenuTitle());
    undo->setEnabled(m_undo.canUndoNow());
    redo->setEnabled(m_undo.canRedoNow());
}

void AppActions::followFocusedEditor()
{
    // Drops the previous editor's connections first; otherwise they would pile up with each focus
    // change, and fields without the focus would still trigger refreshes. If that editor has been
    // destroyed meanwhile, its connection is already void and disconnect just returns false.
    for (const QMetaObject::Connection& connection : std::as_const(m_editorConnections))
        disconnect(connection);
    m_editorConnections.clear();
    QWidget* editor = CatalogUndo::focusedTextEditor();
    QTextDocument* document = nullptr;
    // QLineEdit has no signal for undo becoming available, so each text change stands in for it.
    // The two multi-line editors do have such signals, on their document. With no editor focused,
    // all three casts give null and nothing is connected.
    if (auto* line = qobject_cast<QLineEdit*>(editor))
        m_editorConnections.append(connect(line, &QLineEdit::textChanged, this, &AppActions::refreshUndoItems));
    else if (auto* text = qobject_cast<QTextEdit*>(editor))
        document = text->document();
    else if (auto* plain = qobject_cast<QPlainTextEdit*>(editor))
        document = plain->document();
    if (document) {
        m_editorConnections.append(connect(document, &QTextDocument::undoAvailable, this, &AppActions::refreshUndoItems));
        m_editorConnections.append(connect(document, &QTextDocument::redoAvailable, this, &AppActions::refreshUndoItems));
    }
    // Needed even when no editor was found: leaving a text field must bring the catalogue's titles
    // back.
    refreshUndoItems();
}

void AppActions::installShortcuts(QWidget* window)
{
    // The same actions as in the menus: a shortcut reaches them from any window that holds them.
    window->addActions({settings, closeWindow, quit});
}

// The bar and its menus belong to the window and go with it, while the actions belong to this
// object and outlive them. That is why closing one window leaves the other windows' menus intact.
void AppActions::installMenuBar(QMainWindow* window)
{
    using AppResources::text;
    auto* bar = new QMenuBar(window);
    QMenu* file = bar->addMenu(text("Fichier"));
    file->addAction(newWindow);
    file->addSeparator();
    file->addAction(settings);
    file->addSeparator();
    file->addAction(closeWindow);
    file->addAction(quit);
    QMenu* edit = bar->addMenu(text("Édition"));
    edit->addAction(undo);
    edit->addAction(redo);
    connect(edit, &QMenu::aboutToShow, this, &AppActions::refreshUndoItems);
    // Menus appear in the order they are added, so this call's position puts the contributed ones
    // between the edit and window menus.
    m_router.contributeMenus(bar, window);
    QMenu* windows = bar->addMenu(text("Fenêtre"));
    windows->addAction(openMainWindow);
    windows->addSeparator();
    QMenu* help = bar->addMenu(text("Aide"));
    help->addAction(livret);
    help->addSeparator();
    help->addAction(about);
    window->setMenuBar(bar);
}
