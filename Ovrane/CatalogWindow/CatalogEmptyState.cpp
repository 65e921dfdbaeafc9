/*
 * Chooses the icon, title, message and action for an empty grid. inputs() reads the view model
 * into plain values and resolve() works on those alone, so the choice can be exercised without a
 * view model. Each of the four chains tests the search first and the format filter second, which
 * keeps the parts of one state in agreement.
 */
#include "CatalogWindow/CatalogEmptyState.h"

#include "Catalog/LibraryViewModel.h"
#include "Resources/AppResources.h"

namespace {

using AppResources::text;

} // namespace

CatalogEmptyState CatalogEmptyState::resolve(const Inputs& inputs)
{
    CatalogEmptyState state;
    const bool searching = !inputs.searchText.isEmpty(); // white space counts
    const bool filtering = inputs.formatFilter.has_value();

    // With both a search and a filter set, the search wins here and in the action. Once it is
    // cleared, a grid that is still empty resolves to the filter case and offers to show all
    // formats.
    if (searching)
        state.systemImage = QStringLiteral("magnifyingglass");
    else if (filtering)
        state.systemImage = QStringLiteral("line.3.horizontal.decrease.circle");
    else if (inputs.isFavorites)
        state.systemImage = QStringLiteral("star");
    else
        state.systemImage = QStringLiteral("cube.transparent");

    if (searching || filtering)
        state.title = text("Aucun résultat");
    else if (inputs.isFavorites)
        state.title = text("Aucun favori");
    else
        state.title = text("Aucun objet");

    if (searching)
        state.message = text("Aucun objet ne correspond à « %1 ».").arg(inputs.searchText);
    else if (filtering)
        state.message = text("Aucun objet au format %1 dans cette sélection.").arg(inputs.formatFilter->displayName());
    else if (inputs.isFavorites)
        state.message = text("Activez « Favori » dans les informations d'un objet, ou dans le menu Objet, pour le retrouver ici.");
    else if (!inputs.catalogIsEmpty)
        state.message = text("Ce dossier ne contient aucun objet 3D pris en charge.");
    else
        state.message = text("Importez un dossier ou des fichiers pour commencer votre catalogue.");

    // Favourites have no branch here: they get the import buttons when the catalogue is empty and
    // imports are available, and otherwise the action stays none.
    if (searching)
        state.action = Action::clearSearch;
    else if (filtering)
        state.action = Action::showAllFormats;
    else if (inputs.catalogIsEmpty && inputs.hasImportActions)
        state.action = Action::importButtons;
    return state;
}

CatalogEmptyState::Inputs CatalogEmptyState::inputs(const LibraryViewModel& viewModel, bool hasImportActions)
{
    // The values are matched to the members of Inputs by position, so their order must follow the
    // declaration.
    return {viewModel.searchText(), viewModel.selectedFormatFilter(),
            viewModel.selectedSidebarItem() == SidebarSelection::favorites(), viewModel.objects().isEmpty(),
            hasImportActions};
}
