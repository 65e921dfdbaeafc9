#include "Commands/ObjectContextMenu.h"

#include "Catalog/LibraryViewModel.h"
#include "Commands/CatalogWindowCommandsBuilder.h"
#include "Resources/AppResources.h"
#include "Store/Library.h"
#include "Store/Object3D.h"

#include <QMenu>
#include <QPointer>

namespace ObjectContextMenu {

void populate(QMenu& menu, LibraryViewModel& state, const CatalogCommandHooks& hooks, Object3D* clicked)
{
    using AppResources::text;
    if (!clicked)
        return;
    const QList<Object3D*> targets = state.selection().actionTargets(clicked);
    const qsizetype count = targets.size();
    const auto addItem = [&menu](const QString& title, const std::function<void()>& action) {
        QAction* item = menu.addAction(title);
        QObject::connect(item, &QAction::triggered, &menu, action);
        return item;
    };

    if (count <= 1) {
        QAction* open = addItem(text("Ouvrir dans une fenêtre indépendante"), [open = hooks.openInIndependentWindow, clicked] {
            if (open)
                open(clicked);
        });
        open->setEnabled(bool(hooks.openInIndependentWindow));
        menu.addSeparator();
    }

    QMenu* addTo = menu.addMenu(text("Ajouter à…"));
    for (Library* library : state.snapshot().libraries())
        QObject::connect(addTo->addAction(library->name()), &QAction::triggered, &menu,
                         [add = hooks.addObjects, targets, library] {
                             if (add)
                                 add(targets, library);
                         });
    if (!state.snapshot().libraries().isEmpty())
        addTo->addSeparator();
    QObject::connect(addTo->addAction(text("Nouvelle bibliothèque…")), &QAction::triggered, &menu,
                     [begin = hooks.beginNewLibrary, targets] {
                         if (begin)
                             begin(targets);
                     });

    const QList<Library*> common = hooks.commonLibraries ? hooks.commonLibraries(targets) : QList<Library*>{};
    if (!common.isEmpty()) {
        QMenu* removeFrom = menu.addMenu(text("Retirer de…"));
        for (Library* library : common)
            QObject::connect(removeFrom->addAction(library->name()), &QAction::triggered, &menu,
                             [remove = hooks.removeObjects, targets, library] {
                                 if (remove)
                                     remove(targets, library);
                             });
    }

    if (count <= 1) {
        if (CatalogWindowCommandsBuilder::isKnownMissing(state, *clicked))
            addItem(text("Réparer l'emplacement…"), [relocate = hooks.relocateMissingFile, clicked] {
                if (relocate)
                    relocate(clicked);
            });
        else
            addItem(text("Afficher dans le gestionnaire de fichiers"), [reveal = hooks.revealInFileManager, clicked] {
                if (reveal)
                    reveal(clicked);
            });
    }

    addItem(hooks.slicerMenuTitle ? hooks.slicerMenuTitle() : text("Envoyer vers le trancheur…"),
            [send = hooks.sendToSlicer, targets] {
                if (send)
                    send(targets);
            });
    menu.addSeparator();

    const QString removal = count < 2 ? text("Retirer du catalogue…") : text("Retirer du catalogue (%1)…").arg(count);
    QPointer<LibraryViewModel> guarded(&state);
    QAction* remove = addItem(removal, [guarded, targets] {
        if (guarded && !targets.isEmpty())
            guarded->status().setObjectsPendingRemoval(targets);
    });
    remove->setObjectName(QStringLiteral("contextMenu.removeFromCatalog"));
}

} // namespace ObjectContextMenu
