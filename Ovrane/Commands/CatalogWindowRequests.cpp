/*
 * Holds the values the window pushes for its commands to read back; each setter stores a value
 * that differs before it emits changed, so a listener reads the new one and repeats stay silent.
 */
#include "Commands/CatalogWindowRequests.h"

CatalogWindowRequests::CatalogWindowRequests(Requests offered, QObject* parent) : QObject(parent), m_offered(offered)
{
}

void CatalogWindowRequests::setInspectorPresented(bool presented)
{
    if (presented == m_inspectorPresented)
        return;
    m_inspectorPresented = presented;
    emit changed();
}

void CatalogWindowRequests::setSidebarPresented(bool presented)
{
    if (presented == m_sidebarPresented)
        return;
    m_sidebarPresented = presented;
    emit changed();
}

void CatalogWindowRequests::setSlicerMenuTitle(const QString& title)
{
    if (title == m_slicerMenuTitle)
        return;
    m_slicerMenuTitle = title;
    emit changed();
}
