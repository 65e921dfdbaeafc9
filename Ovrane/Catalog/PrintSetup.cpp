/*
 * Fetches printer profiles and spools from the model context on demand, keeping no copy, and
 * relays the context's two change signals as one so that readers know when to fetch again.
 */
#include "Catalog/PrintSetup.h"

#include "Persistence/FetchDescriptor.h"
#include "Persistence/ModelContext.h"
#include "Store/FilamentSpool.h"
#include "Store/PrinterProfile.h"

PrintSetup::PrintSetup(ModelContext& modelContext, QObject* parent) : QObject(parent), m_modelContext(modelContext)
{
    connect(&m_modelContext, &ModelContext::didSave, this, &PrintSetup::storeChanged);
    connect(&m_modelContext, &ModelContext::didMerge, this, &PrintSetup::storeChanged);
}

std::optional<QList<PrinterProfile*>> PrintSetup::profiles() const
{
    auto fetched = m_modelContext.fetch(FetchDescriptor<PrinterProfile>::sorted({{PrinterProfile::Property::name, true}}));
    // An empty list is a successful answer and stays distinct from nullopt, which means the fetch
    // failed.
    if (!fetched)
        return std::nullopt;
    return *fetched;
}

std::optional<QList<FilamentSpool*>> PrintSetup::spools() const
{
    auto fetched = m_modelContext.fetch(FetchDescriptor<FilamentSpool>::sorted({{FilamentSpool::Property::name, true}}));
    if (!fetched)
        return std::nullopt;
    return *fetched;
}

std::optional<PrintSettings> PrintSetup::defaultPrintSettings() const
{
    // A failed fetch and a list without a default profile both end in nullopt, so the caller can't
    // tell them apart.
    if (const auto listed = profiles())
        if (const PrinterProfile* profile = PrinterProfile::defaultProfile(*listed))
            return profile->printSettings();
    return std::nullopt;
}
