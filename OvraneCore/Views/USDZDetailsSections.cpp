/*
 * Lays out a USDZ package's details as a summary section followed by a section with one row for
 * each listed file.
 */
#include "Views/USDZDetailsSections.h"

#include "Views/DetailsSectionsCommon.h"

OVRANE_DETAILS_SECTIONS_BASICS(USDZDetailsSections, USDZDetails)

void USDZDetailsSections::rebuild()
{
    // Sections are added, not replaced, so a second rebuild without this would show them twice.
    clearSections();
    DetailsSection* summary = addSection(CoreResources::text("USDZ"));
    // A package without a root layer gets no row, rather than an empty one.
    if (m_details.rootLayer)
        summary->addValueRow(CoreResources::text("Couche racine"), *m_details.rootLayer);
    summary->addValueRow(CoreResources::text("Textures"), DetailsText::count(m_details.textureCount));
    summary->addValueRow(CoreResources::text("Taille totale"), DetailsText::byteCount(m_details.totalByteCount));

    DetailsSection* contents = addSection(CoreResources::text("Contenu du paquet"));
    for (const PackageFile& file : m_details.files) {
        QLabel* path = DetailsSection::plainLabel(file.path, contents);
        path->setWordWrap(true);
        // The file's id names the label, so a row can be found without relying on its displayed
        // path.
        path->setObjectName(file.id);
        contents->addValueRow(path, DetailsText::byteCount(file.byteCount));
    }
}
