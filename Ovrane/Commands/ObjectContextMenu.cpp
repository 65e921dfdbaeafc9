/*
 * Fills a context menu whose entries act through two channels: catalogue edits go straight to the
 * state, while what needs the window, such as naming a new library or repairing a location, leaves
 * as a signal of its requests. The targets are worked out once and captured by value, so a later
 * change of selection does not alter what an open menu acts on. The state and the requests are
 * held through QPointer and tested when an entry is triggered.
 */
#include "Commands/ObjectContextMenu.h"

#include "Catalog/CatalogEdits.h"
#include "Catalog/LibraryViewModel.h"
#include "Commands/CatalogWindowCommandsBuilder.h"
#include "Commands/CatalogWindowRequests.h"
#include "Resources/AppResources.h"
#include "Store/Library.h"
#include "Store/Object3D.h"

#include <QMenu>
#include <QPointer>

namespace ObjectContextMenu {

void populate(QMenu& menu, LibraryViewModel& state, CatalogWindowRequests& requests, Object3D* clicked)
{
    using AppResources::text;
    // Without a clicked object the menu stays empty.
    if (!clicked)
        return;
    const QList<Object3D*> targets = state.selection().actionTargets(clicked);
    const qsizetype count = targets.size();
    QPointer<LibraryViewModel> guarded(&state);
    QPointer<CatalogWindowRequests> window(&requests);
    const auto addItem = [&menu](QMenu& parent, const QString& title, const std::function<void()>& action) {
        QAction* item = parent.addAction(title);
        // The menu is the connection's context even for entries of a submenu, so none of these
        // actions stays connected after the menu is destroyed.
        QObject::connect(item, &QAction::triggered, &menu, action);
        return item;
    };
    // An item that asks the window, for as long as it lives.
    const auto asking = [window](auto ask) {
        return [window, ask] {
            if (window)
                ask(*window);
        };
    };
    // An item that edits the state, for as long as it lives.
    const auto editing = [guarded](auto edit) {
        return [guarded, edit] {
            if (guarded)
                edit(guarded->edits());
        };
    };

    if (count <= 1) {
        QAction* open = addItem(menu, text("Ouvrir dans une fenêtre indépendante"),
                                asking([clicked](CatalogWindowRequests& r) { emit r.independentWindowRequested(clicked); }));
        // When the window does not offer independent windows, the entry stays visible but
        // disabled.
        open->setEnabled(requests.offers(CatalogWindowRequests::independentWindow));
        menu.addSeparator();
    }

    QMenu* addTo = menu.addMenu(text("Ajouter à…"));
    for (Library* library : state.snapshot().libraries())
        addItem(*addTo, library->name(),
                editing([targets, library](CatalogEdits& edits) { edits.addObjects(targets, library); }));
    if (!state.snapshot().libraries().isEmpty())
        addTo->addSeparator();
    addItem(*addTo, text("Nouvelle bibliothèque…"),
            asking([targets](CatalogWindowRequests& r) { emit r.newLibraryRequested(targets); }));

    // Only libraries common to the targets are listed; with none, the submenu is not created at
    // all.
    if (const QList<Library*> common = state.edits().commonLibraries(targets); !common.isEmpty()) {
        QMenu* removeFrom = menu.addMenu(text("Retirer de…"));
        for (Library* library : common)
            addItem(*removeFrom, library->name(),
                    editing([targets, library](CatalogEdits& edits) { edits.removeObjects(targets, library); }));
    }

    // Repairing and revealing concern a single file, so they are left out for several targets. A
    // file known to be missing gets the repair entry in place of the reveal entry, never both.
    if (count <= 1) {
        if (CatalogWindowCommandsBuilder::isKnownMissing(state, *clicked))
            addItem(menu, text("Réparer l'emplacement…"),
                    asking([clicked](CatalogWindowRequests& r) { emit r.repairRequested(clicked); }));
        else
            addItem(menu, text("Afficher dans le gestionnaire de fichiers"), [guarded, clicked] {
                if (guarded)
                    CatalogWindowCommandsBuilder::revealInFileManager(*guarded, clicked);
            });
    }

    const QString slicerTitle = requests.slicerMenuTitle();
    addItem(menu, slicerTitle.isEmpty() ? text("Envoyer vers le trancheur…") : slicerTitle,
            asking([targets](CatalogWindowRequests& r) { emit r.slicerRequested(targets); }));
    menu.addSeparator();

    // Three targets give "Retirer du catalogue (3)…"; a single one gives the title without a
    // number.
    const QString removal = count < 2 ? text("Retirer du catalogue…") : text("Retirer du catalogue (%1)…").arg(count);
    QAction* remove = addItem(menu, removal, [guarded, targets] {
        if (guarded && !targets.isEmpty())
            guarded->status().setObjectsPendingRemoval(targets);
    });
    // The title varies with the count; this name does not, so code can find the entry by it.
    remove->setObjectName(QStringLiteral("contextMenu.removeFromCatalog"));
}

} // namespace ObjectContextMenu
