/*
 * Stores which requests the application answers and the slicer title, and emits changed() when one
 * of these really changes.
 */
#include "ObjectPanel/MetadataPanelRequests.h"

#include "Resources/AppResources.h"

MetadataPanelRequests::MetadataPanelRequests(QObject* parent) : QObject(parent) {}

void MetadataPanelRequests::offer(Requests requests)
{
    // With slicer and repair offered (1 | 4 = 5), offering repair again gives 5 and emits nothing.
    if ((m_offered | requests) == m_offered)
        return;
    m_offered |= requests;
    emit changed();
}

QString MetadataPanelRequests::slicerTitle() const
{
    return m_slicerTitle.isEmpty() ? AppResources::text("Envoyer vers le trancheur…") : m_slicerTitle;
}

void MetadataPanelRequests::setSlicerTitle(const QString& title)
{
    if (title == m_slicerTitle)
        return;
    m_slicerTitle = title;
    emit changed();
}
