/*
 * Turns an OBJDetails value into a section of counts, followed by sections for the named parts and
 * the materials when there are any. The constructor and setDetails() generated by the macro both
 * lead to rebuild(), which recreates the sections from m_details alone.
 */
#include "Views/OBJDetailsSections.h"

#include "Views/DetailsSectionsCommon.h"

OVRANE_DETAILS_SECTIONS_BASICS(OBJDetailsSections, OBJDetails)

void OBJDetailsSections::rebuild()
{
    clearSections();
    DetailsSection* counts = addSection(CoreResources::text("OBJ"));
    counts->addValueRow(CoreResources::text("Sommets"), DetailsText::count(m_details.vertexCount));
    counts->addValueRow(CoreResources::text("Faces"), DetailsText::count(m_details.faceCount));
    // Vertices and faces are shown even at 0; this count and the two after it get a row only from
    // 1 up.
    if (m_details.polygonFaceCount >= 1)
        counts->addValueRow(CoreResources::text("Faces à plus de trois sommets"), DetailsText::count(m_details.polygonFaceCount));
    if (m_details.normalCount >= 1)
        counts->addValueRow(CoreResources::text("Normales"), DetailsText::count(m_details.normalCount));
    if (m_details.textureCoordinateCount >= 1)
        counts->addValueRow(CoreResources::text("Coordonnées de texture"), DetailsText::count(m_details.textureCoordinateCount));

    // The section needs at least one of the two lists, and each list is tested again inside: a
    // file with groups but no objects gets the groups row alone.
    if (!m_details.objectNames.isEmpty() || !m_details.groupNames.isEmpty()) {
        DetailsSection* parts = addSection(CoreResources::text("Découpage"));
        if (!m_details.objectNames.isEmpty())
            parts->addValueRow(CoreResources::text("Objets"), m_details.objectNames.join(QLatin1String(", ")))->setWordWrap(true);
        if (!m_details.groupNames.isEmpty())
            parts->addValueRow(CoreResources::text("Groupes"), m_details.groupNames.join(QLatin1String(", ")))->setWordWrap(true);
    }

    if (!m_details.materialNames.isEmpty() || !m_details.materialLibraries.isEmpty()) {
        DetailsSection* materials = addSection(CoreResources::text("Matériaux"));
        // Each material gets a row of its own, unlike the object and group names, which are joined
        // into one value.
        for (const QString& name : m_details.materialNames)
            materials->addTextRow(name);
        // Libraries follow the materials as badges; the final argument selects the smaller callout
        // font.
        for (const QString& library : m_details.materialLibraries)
            materials->addBadgeRow("doc.text", library, true);
    }
}
