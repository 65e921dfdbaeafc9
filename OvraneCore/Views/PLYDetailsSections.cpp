/*
 * Turns a PLYDetails value into sections for the format, its elements and its comments. As in the
 * other format views, the macro's constructor and setDetails() store the value and call rebuild(),
 * which starts over from an empty column. The elements section is added even when the file lists
 * none, while the comments section needs at least one comment.
 */
#include "Views/PLYDetailsSections.h"

#include "Views/DetailsSectionsCommon.h"

OVRANE_DETAILS_SECTIONS_BASICS(PLYDetailsSections, PLYDetails)

void PLYDetailsSections::rebuild()
{
    clearSections();
    DetailsSection* format = addSection(CoreResources::text("PLY"));
    format->addValueRow(CoreResources::text("Encodage"), m_details.encoding);
    if (!m_details.version.isEmpty())
        format->addValueRow(CoreResources::text("Version du format"), m_details.version);
    if (m_details.hasVertexColors())
        format->addBadgeRow("paintpalette", CoreResources::text("Couleurs par sommet"));
    if (m_details.hasVertexNormals())
        format->addBadgeRow("arrow.up.right", CoreResources::text("Normales par sommet"));

    DetailsSection* elements = addSection(CoreResources::text("Éléments"));
    for (const PLYDetails::Element& element : m_details.elements) {
        // The label of an element's row is a small column: the name, then its properties joined by
        // commas in a smaller, secondary style. An element without properties shows its name
        // alone.
        auto* label = new QWidget(elements);
        auto* column = new QVBoxLayout(label);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(2);
        column->addWidget(DetailsSection::plainLabel(element.name, label));
        if (!element.properties.isEmpty()) {
            QLabel* properties = DetailsSection::plainLabel(element.properties.join(QLatin1String(", ")), label);
            properties->setWordWrap(true);
            DetailsSection::applyCaptionFont(properties);
            DetailsSection::applySecondaryStyle(properties);
            column->addWidget(properties);
        }
        // This overload takes the column as the row's label, so the element's count stands
        // opposite both lines.
        elements->addValueRow(label, DetailsText::count(element.count));
    }

    if (!m_details.comments.isEmpty()) {
        DetailsSection* comments = addSection(CoreResources::text("Commentaires"));
        for (const QString& comment : m_details.comments)
            comments->addTextRow(comment, true);
    }
}
