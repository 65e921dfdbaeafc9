/*
 * Shows the details of whichever format a FormatDetails holds, through one child view made for
 * that format. The constructor installs the layout before calling rebuild(), which needs it to
 * place the view. setDetails() ignores an equal value; any other replaces the child view, even
 * when the format stays the same, so a pointer from formatView() does not outlive such a change.
 */
#include "Views/FormatDetailsSections.h"

#include "Views/DAEDetailsSections.h"
#include "Views/GLTFDetailsSections.h"
#include "Views/OBJDetailsSections.h"
#include "Views/PLYDetailsSections.h"
#include "Views/USDZDetailsSections.h"

#include <QVBoxLayout>

FormatDetailsSections::FormatDetailsSections(FormatDetails details, QWidget* parent)
    : QWidget(parent), m_details(std::move(details))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    rebuild();
}

void FormatDetailsSections::setDetails(FormatDetails details)
{
    if (details == m_details)
        return;
    m_details = std::move(details);
    rebuild();
}

void FormatDetailsSections::rebuild()
{
    // On the first call m_view is null and the delete does nothing. Later, deleting the widget
    // also takes it out of the layout.
    delete m_view;
    // Each accessor is dereferenced only under its own kind. The view receives its part by value
    // and keeps its own copy.
    switch (m_details.kind()) {
    case FormatDetails::Case::gltf:
        m_view = new GLTFDetailsSections(*m_details.gltf(), this);
        break;
    case FormatDetails::Case::ply:
        m_view = new PLYDetailsSections(*m_details.ply(), this);
        break;
    case FormatDetails::Case::obj:
        m_view = new OBJDetailsSections(*m_details.obj(), this);
        break;
    case FormatDetails::Case::usdz:
        m_view = new USDZDetailsSections(*m_details.usdz(), this);
        break;
    case FormatDetails::Case::dae:
        m_view = new DAEDetailsSections(*m_details.dae(), this);
        break;
    }
    layout()->addWidget(m_view);
}
