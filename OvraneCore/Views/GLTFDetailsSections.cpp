/*
 * Turns a GLTFDetails value into sections for the format, the contents and, when there are some,
 * the extensions. The macro supplies the constructor and setDetails(), which store the value and
 * then call rebuild(). Each rebuild starts from an empty column, so nothing of the previous value
 * remains.
 */
#include "Views/GLTFDetailsSections.h"

#include "Views/DetailsSectionsCommon.h"

OVRANE_DETAILS_SECTIONS_BASICS(GLTFDetailsSections, GLTFDetails)

void GLTFDetailsSections::rebuild()
{
    clearSections();
    DetailsSection* format = addSection(m_details.isBinary ? CoreResources::text("GLB") : CoreResources::text("glTF"));
    if (m_details.version)
        format->addValueRow(CoreResources::text("Version du format"), *m_details.version);
    // A generator that is present but empty is treated like a missing one, so no row appears with
    // a blank value.
    if (m_details.generator && !m_details.generator->isEmpty())
        format->addValueRow(CoreResources::text("Produit par"), *m_details.generator)->setWordWrap(true);
    format->addValueRow(CoreResources::text("Taille des tampons"), DetailsText::byteCount(m_details.bufferByteCount));

    DetailsSection* contents = addSection(CoreResources::text("Contenu"));
    contents->addValueRow(CoreResources::text("Scènes"), DetailsText::count(m_details.sceneCount));
    contents->addValueRow(CoreResources::text("Nœuds"), DetailsText::count(m_details.nodeCount));
    contents->addValueRow(CoreResources::text("Maillages"), DetailsText::count(m_details.meshCount));
    contents->addValueRow(CoreResources::text("Matériaux"), DetailsText::count(m_details.materialCount));
    contents->addValueRow(CoreResources::text("Images"), DetailsText::count(m_details.imageCount));
    if (m_details.animationCount >= 1)
        contents->addValueRow(CoreResources::text("Animations"), DetailsText::count(m_details.animationCount));

    // This return ends the whole rebuild, so a section that does not depend on extensions has to
    // be added above it.
    if (m_details.extensionsUsed.isEmpty() && m_details.extensionsRequired.isEmpty())
        return;
    DetailsSection* extensions = addSection(CoreResources::text("Extensions"));
    // Shared by the two loops below, so a required extension looks the same whichever list it was
    // found in.
    const auto addRequired = [extensions](const QString& name) {
        extensions->addValueRow(name, CoreResources::text("Requise"), DetailsSection::ValueStyle::warning);
    };
    // Used extensions come first, in their own order, each marked required or optional. With A and
    // B used and B and C required, this loop shows A as optional and B as required.
    for (const QString& name : m_details.extensionsUsed) {
        if (m_details.extensionsRequired.contains(name))
            addRequired(name);
        else
            extensions->addValueRow(name, CoreResources::text("Facultative"));
    }
    // Adds the extensions listed as required but not as used, C in the example above; the test
    // keeps B from appearing twice.
    for (const QString& name : m_details.extensionsRequired)
        if (!m_details.extensionsUsed.contains(name))
            addRequired(name);
}
