/*
 * Accumulates the offered requests and the slicer's title, emitting changed() only when one really
 * differs.
 */
#include "ObjectPanel/InspectorRequests.h"

#include "Resources/AppResources.h"

InspectorRequests::InspectorRequests(QObject* parent) : QObject(parent) {}

void InspectorRequests::offer(Requests requests)
{
    // Offers only add up: with A and B offered, B again is silent, B with C emits once.
    if ((m_offered | requests) == m_offered)
        return;
    m_offered |= requests;
    emit changed();
}

QString InspectorRequests::slicerTitle() const
{
    return m_slicerTitle.isEmpty() ? AppResources::text("Envoyer vers le trancheur…") : m_slicerTitle;
}

void InspectorRequests::setSlicerTitle(const QString& title)
{
    if (title == m_slicerTitle)
        return;
    m_slicerTitle = title;
    emit changed();
}
