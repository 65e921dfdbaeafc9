/*
 * Merges a burst of state changes into one changed signal, sent from the event loop, so listeners
 * react once per burst.
 */
#include "Commands/CommandTargets.h"

#include "Catalog/LibraryViewModel.h"
#include "ImportExport/CatalogImporter.h"

#include <QTimer>

CatalogCommandsSource::CatalogCommandsSource(Factory factory, QObject* parent)
    : QObject(parent), m_factory(std::move(factory))
{
}

void CatalogCommandsSource::notifyChanged()
{
    if (m_pending)
        return;
    m_pending = true;
    QTimer::singleShot(0, this, [this] {
        // Cleared before the signal, so that a change made by a listener schedules another round
        // instead of being dropped.
        m_pending = false;
        emit changed();
    });
}

void CatalogCommandsSource::watch(LibraryViewModel& state)
{
    // The braced list needs signals of one pointer type, so a signal of another class or with
    // other parameters needs its own connect.
    for (auto signal : {&CatalogSnapshot::objectsChanged, &CatalogSnapshot::librariesChanged,
                        &CatalogSnapshot::selectedSidebarItemChanged, &CatalogSnapshot::searchResultIdentifiersChanged,
                        &CatalogSnapshot::selectedFormatFilterChanged, &CatalogSnapshot::sortOrderChanged,
                        &CatalogSnapshot::displayModeChanged, &CatalogSnapshot::catalogRevisionChanged})
        connect(&state.snapshot(), signal, this, &CatalogCommandsSource::notifyChanged);
    for (auto signal : {&CatalogSelection::selectedObjectChanged, &CatalogSelection::selectedObjectIDsChanged})
        connect(&state.selection(), signal, this, &CatalogCommandsSource::notifyChanged);
    connect(&state.imports().importer(), &CatalogImporter::isImportingChanged, this, &CatalogCommandsSource::notifyChanged);
}
