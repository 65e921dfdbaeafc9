/*
 * Keeps sections packed at the top of a column: the constructor ends the layout with a stretch,
 * addSection() inserts just above it, and clearSections() deletes the sections but leaves the
 * stretch.
 */
#include "Views/DetailsSectionsView.h"

#include "Views/DetailsSection.h"

#include <QVBoxLayout>

DetailsSectionsView::DetailsSectionsView(QWidget* parent) : QWidget(parent), m_layout(new QVBoxLayout(this))
{
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->addStretch(1);
}

QList<DetailsSection*> DetailsSectionsView::sections() const
{
    return findChildren<DetailsSection*>(QString(), Qt::FindDirectChildrenOnly);
}

DetailsSection* DetailsSectionsView::addSection(const QString& title)
{
    auto* section = new DetailsSection(title, this);
    // The stretch is the last item: with two sections count() is 3, and the new one goes in at
    // index 2.
    m_layout->insertWidget(m_layout->count() - 1, section);
    return section;
}

void DetailsSectionsView::clearSections()
{
    // sections() returns a separate list, so deleting children does not disturb the loop.
    for (DetailsSection* section : sections())
        delete section;
}
