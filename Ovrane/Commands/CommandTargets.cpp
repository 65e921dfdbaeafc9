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
        m_pending = false;
        emit changed();
    });
}

void CatalogCommandsSource::watch(LibraryViewModel& state)
{
    for (auto signal : {&LibraryViewModel::objectsChanged, &LibraryViewModel::librariesChanged,
                        &LibraryViewModel::selectedSidebarItemChanged, &LibraryViewModel::selectedObjectChanged,
                        &LibraryViewModel::selectedObjectIDsChanged, &LibraryViewModel::searchResultIdentifiersChanged,
                        &LibraryViewModel::selectedFormatFilterChanged, &LibraryViewModel::sortOrderChanged,
                        &LibraryViewModel::displayModeChanged, &LibraryViewModel::catalogRevisionChanged})
        connect(&state, signal, this, &CatalogCommandsSource::notifyChanged);
    connect(&state.importer(), &CatalogImporter::isImportingChanged, this, &CatalogCommandsSource::notifyChanged);
}
