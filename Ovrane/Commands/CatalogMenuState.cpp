/*
 * Works out the title, enabled state and checkmark of each catalogue menu item from the values a
 * window publishes, without touching an action. make() goes menu by menu and fills one entry per
 * item, then the picker values beside them. An absent input disables the items that depend on it
 * but still gives them a title, since the actions stay in the menus. CatalogMenuCommands copies
 * the result onto its actions and takes the texts of its star rows from the functions here.
 */
#include "Commands/CatalogMenuState.h"

#include "Resources/AppResources.h"

namespace CatalogMenuStates {

using AppResources::text;

// Names what choosing the item will do, not the present state: a visible inspector gives "Masquer
// l'inspecteur".
QString inspectorTitle(bool presented)
{
    return presented ? text("Masquer l'inspecteur") : text("Afficher l'inspecteur");
}

QString sidebarTitle(bool presented)
{
    return presented ? text("Masquer la barre latérale") : text("Afficher la barre latérale");
}

// Repeats the star character: 3 gives "★★★". For 0 the result is empty, so the rating picker words
// that row itself.
QString ratingRowTitle(int stars)
{
    return QString(stars, QChar(0x2605));
}

// 4 gives "4 sur 5"; the maximum is part of the text and is not taken from
// Object3D::highestRating.
QString ratingRowAccessibleName(int stars)
{
    return text("%1 sur 5").arg(stars);
}

// "commands" may be null and is read only behind "has". With all three values absent, everything
// comes out disabled except the four rotations, which CatalogMenuCommands::refresh() combines with
// the state of rotate.
CatalogMenuState make(const CatalogWindowCommands* commands, const std::optional<PreviewMenuValues>& preview,
                      std::optional<bool> objectInspectorPresented)
{
    using enum CatalogMenuItem;
    CatalogMenuState state;
    const bool has = commands != nullptr;
    // Replaces the whole entry, so an item that passes no checkmark ends up unchecked.
    auto set = [&state](CatalogMenuItem item, QString title, bool enabled, bool checked = false) {
        state[item] = {std::move(title), enabled, checked};
    };
    // An empty function means that the window does not offer the command, which greys out its
    // item.
    auto present = [](const auto& member) { return bool(member); };

    // Édition.
    const std::optional<QString> removalTitle = has ? commands->removalMenuTitle : std::nullopt;
    set(removeFromCatalog, removalTitle.value_or(text("Retirer du catalogue…")), removalTitle.has_value());

    // Fichier.
    set(importFolder, text("Importer un dossier…"), has);
    set(importFiles, text("Importer des fichiers…"), has);
    set(stopImport, text("Arrêter l'import"), has && commands->isImporting);
    set(newLibrary, text("Nouvelle bibliothèque…"), has);
    set(exportLibraries, text("Exporter des bibliothèques…"), has);
    set(importLibrary, text("Importer une bibliothèque…"), has);

    // Présentation: layout, pickers, inspector, preview.
    set(showGrid, text("Afficher en grille"), has, has && commands->displayMode == CatalogDisplayMode::grid);
    set(showList, text("Afficher en liste"), has, has && commands->displayMode == CatalogDisplayMode::list);
    set(sortBy, text("Trier par"), has);
    set(filterByFormat, text("Filtrer par format"), has);
    // Without a catalogue these fields keep their defaults (sorted by name, no format, no rows),
    // while both pickers are disabled.
    if (has) {
        state.checkedSortOrder = commands->sortOrder;
        state.checkedFormat = commands->formatFilter;
        state.formatRows = commands->availableFormats;
    }
    set(toggleSidebar, sidebarTitle(has && commands->isSidebarPresented), has && present(commands->toggleSidebar));
    // The catalogue's own inspector wins when both are published. With neither, the title falls
    // back to "Afficher l'inspecteur" and the item is disabled.
    const bool inspectorShown = has ? commands->isInspectorPresented : objectInspectorPresented.value_or(false);
    set(toggleInspector, inspectorTitle(inspectorShown), has || objectInspectorPresented.has_value());

    const bool hasPreview = preview.has_value();
    // Default options avoid reading an empty optional. The items below still test hasPreview, so
    // an option that is on by default does not show as checked without a preview.
    const SceneDisplayOptions options = hasPreview ? preview->displayOptions : SceneDisplayOptions{};
    set(wireframe, text("Maillage filaire"), hasPreview, hasPreview && options.showWireframe);
    set(boundingBox, text("Boîte englobante"), hasPreview, hasPreview && options.showBoundingBox);
    set(neutralBackground, text("Fond neutre"), hasPreview, hasPreview && options.useNeutralBackground);
    set(statistics, text("Statistiques de rendu"), hasPreview, hasPreview && options.showStatistics);
    set(clipping, text("Plan de coupe"), hasPreview, hasPreview && preview->isClipping);
    set(measuring, text("Outil de mesure"), hasPreview, hasPreview && preview->isMeasuring);
    set(zoomIn, text("Zoom avant"), hasPreview);
    set(zoomOut, text("Zoom arrière"), hasPreview);
    set(resetCamera, text("Recentrer la caméra"), hasPreview);
    set(rotate, text("Faire pivoter l'aperçu"), hasPreview);
    // The four rotations carry no condition of their own: their submenu is disabled as a whole.
    set(rotateLeft, text("Pivoter vers la gauche"), true);
    set(rotateRight, text("Pivoter vers la droite"), true);
    set(rotateUp, text("Pivoter vers le haut"), true);
    set(rotateDown, text("Pivoter vers le bas"), true);

    // Objet.
    set(openInWindow, text("Ouvrir dans une fenêtre indépendante"), has && commands->canOpenSelectionInWindow);
    set(addToLibrary, text("Ajouter à la bibliothèque"), has && present(commands->addSelection));
    set(removeFromLibrary, text("Retirer de la bibliothèque"),
        has && present(commands->removeSelection) && !commands->librariesOfSelection.isEmpty());
    set(revealInFileManager, text("Afficher dans le gestionnaire de fichiers"),
        has && present(commands->revealSelectionInFileManager));
    // The window may supply its own wording; an empty one falls back to the general title. The
    // title has no bearing on the enabled state, which depends on the command being there.
    const QString slicerTitle = has && !commands->slicerMenuTitle.isEmpty() ? commands->slicerMenuTitle
                                                                            : text("Envoyer vers le trancheur…");
    set(sendToSlicer, slicerTitle, has && present(commands->sendSelectionToSlicer));
    set(convertTo, text("Convertir vers"), has && !commands->convertibleFormats.isEmpty());
    set(repair, text("Réparer l'emplacement…"), has && present(commands->repairSelection));
    set(relocateMissingFiles, text("Relocaliser les fichiers introuvables…"),
        has && present(commands->relocateMissingFiles));
    // Three cases: no value disables the item, false leaves it enabled and unchecked, true checks
    // it. The last two also need the toggle command.
    const std::optional<bool> favoriteState = has ? commands->selectionIsFavorite : std::nullopt;
    set(favorite, text("Favori"), favoriteState.has_value() && present(commands->toggleSelectionFavorite), favoriteState.value_or(false));
    // A rating of 0 is a value like the others and keeps the submenu enabled; only a missing one
    // disables it.
    const std::optional<int> ratingState = has ? commands->selectionRating : std::nullopt;
    set(rating, text("Note"), ratingState.has_value() && present(commands->setSelectionRating));
    // Both 0 and a missing rating mark the "Sans note" row, but in the second case the submenu is
    // disabled.
    state.checkedRating = ratingState.value_or(0);
    set(addPrint, text("Ajouter une impression…"), has && present(commands->addPrintToSelection));
    return state;
}

} // namespace CatalogMenuStates
