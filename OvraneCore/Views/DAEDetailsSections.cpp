/*
 * Turns a DAEDetails value into titled rows. The constructor and setDetails() come from the macro
 * below: both store the value and call rebuild(), the setter only when the value differs.
 * rebuild() deletes the old sections and adds new ones in display order, so the order of its calls
 * is the order on screen. An optional field that holds nothing leaves no row.
 */
#include "Views/DAEDetailsSections.h"

#include "Views/DetailsSectionsCommon.h"

OVRANE_DETAILS_SECTIONS_BASICS(DAEDetailsSections, DAEDetails)

void DAEDetailsSections::rebuild()
{
    clearSections();
    DetailsSection* format = addSection(CoreResources::text("COLLADA"));
    if (m_details.version)
        format->addValueRow(CoreResources::text("Version du format"), *m_details.version);
    if (m_details.unitName) {
        QString unit = *m_details.unitName;
        // The metres only complete a named unit: a unit "inch" of 0.0254 m reads "inch (0.0254 m)"
        // in an English locale. Metres without a name show no row.
        if (m_details.unitMeters)
            unit += QStringLiteral(" (") + DetailsText::decimal(*m_details.unitMeters) + QStringLiteral(" m)");
        format->addValueRow(CoreResources::text("Unité"), unit);
    }
    if (m_details.upAxis)
        format->addValueRow(CoreResources::text("Axe vertical"), *m_details.upAxis);

    // The test covers the three rows below, so the section is never added with a title and no
    // rows.
    if (m_details.authoringTool || m_details.author || m_details.created) {
        DetailsSection* provenance = addSection(CoreResources::text("Provenance"));
        if (m_details.authoringTool)
            provenance->addValueRow(CoreResources::text("Produit par"), *m_details.authoringTool)->setWordWrap(true);
        if (m_details.author)
            provenance->addValueRow(CoreResources::text("Auteur"), *m_details.author)->setWordWrap(true);
        if (m_details.created)
            provenance->addValueRow(CoreResources::text("Créé le"), *m_details.created);
    }

    DetailsSection* contents = addSection(CoreResources::text("Contenu"));
    contents->addValueRow(CoreResources::text("Géométries"), DetailsText::count(m_details.geometryCount));
    contents->addValueRow(CoreResources::text("Matériaux"), DetailsText::count(m_details.materialCount));
    contents->addValueRow(CoreResources::text("Images"), DetailsText::count(m_details.imageCount));
    // Zero animations leave no row, while the three counts above are shown even at 0.
    if (m_details.animationCount >= 1)
        contents->addValueRow(CoreResources::text("Animations"), DetailsText::count(m_details.animationCount));
}
