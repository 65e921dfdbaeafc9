/*
 * Holds the printers and spools sorted by name, the open record of each kind and the last save
 * error of each kind. Additions and deletions change the model context, save it and reload both
 * lists, then emit expansionChanged so that views show the right form. Forms edit the records
 * directly, so closing one or switching to another is the moment its edits are saved. The open
 * record is remembered by identifier, which lets it stay open across a reload.
 */
#include "Settings/PrintingSettingsState.h"

#include "Locale/Currencies.h"
#include "Persistence/ModelContext.h"
#include "Resources/CoreResources.h"
#include "Store/FilamentSpool.h"
#include "Store/PrinterProfile.h"

namespace {

template <class T>
QList<T*> byName(ModelContext& context)
{
    auto fetched = context.fetch<T>(FetchDescriptor<T>::sorted({SortDescriptor<T>{T::Property::name, true}}));
    // A failed fetch gives an empty list, which callers cannot tell from having no records.
    return fetched ? *fetched : QList<T*>{};
}

} // namespace

PrintingSettingsState::PrintingSettingsState(ModelContext& context, QObject* parent) : QObject(parent), m_context(context) {}

void PrintingSettingsState::reload()
{
    m_profiles = byName<PrinterProfile>(m_context);
    m_spools = byName<FilamentSpool>(m_context);
    emit listsChanged();
}

void PrintingSettingsState::setProfileExpanded(const PrinterProfile& profile, bool expanded)
{
    // Read before the assignment below: when B is opened while A is open, A's edits must be saved
    // although the field already names B. Opening a form when none was open saves nothing.
    const bool wasOpen = m_expandedProfile.has_value();
    m_expandedProfile = expanded ? std::optional(profile.persistentModelID()) : std::nullopt;
    if (wasOpen)
        save(Section::printers); // the open form left the screen
    emit expansionChanged();
}

void PrintingSettingsState::setSpoolExpanded(const FilamentSpool& spool, bool expanded)
{
    const bool wasOpen = m_expandedSpool.has_value();
    m_expandedSpool = expanded ? std::optional(spool.persistentModelID()) : std::nullopt;
    if (wasOpen)
        save(Section::spools);
    emit expansionChanged();
}

PrinterProfile* PrintingSettingsState::addProfile()
{
    // The first printer starts as the default; one added to a list that already has printers does
    // not.
    const bool first = m_profiles.isEmpty();
    auto* profile = new PrinterProfile(CoreResources::text("Nouvelle imprimante"), 0.4, 0.2, 220, 220, 250, 60, 150, 15, 2, first);
    m_context.insert(profile);
    save(Section::printers);
    reload();
    // Set directly instead of through setProfileExpanded, because the save above already covers
    // the edits of a form that was open until now.
    m_expandedProfile = profile->persistentModelID();
    emit expansionChanged();
    return profile;
}

FilamentSpool* PrintingSettingsState::addSpool()
{
    auto* spool = new FilamentSpool(CoreResources::text("Nouvelle bobine"), QStringLiteral("PLA"), 1.24, 1.75, 0,
                                    localeCurrencyCode(), 1000);
    m_context.insert(spool);
    save(Section::spools);
    reload();
    m_expandedSpool = spool->persistentModelID();
    emit expansionChanged();
    return spool;
}

void PrintingSettingsState::deleteProfile(PrinterProfile* profile)
{
    if (!profile)
        return;
    // The expansion and the list entry are dropped before the record is deleted, so neither refers
    // to it when save or reload emits a signal.
    if (m_expandedProfile == profile->persistentModelID())
        m_expandedProfile.reset();
    m_profiles.removeAll(profile);
    m_context.deleteRecord(profile);
    save(Section::printers);
    reload();
    emit expansionChanged();
}

void PrintingSettingsState::deleteSpool(FilamentSpool* spool)
{
    if (!spool)
        return;
    if (m_expandedSpool == spool->persistentModelID())
        m_expandedSpool.reset();
    m_spools.removeAll(spool);
    m_context.deleteRecord(spool);
    save(Section::spools);
    reload();
    emit expansionChanged();
}

void PrintingSettingsState::setProfileDefault(PrinterProfile& profile, bool isDefault)
{
    if (profile.isDefault() == isDefault)
        return;
    profile.setIsDefault(isDefault);
    if (!isDefault)
        return;
    // Fetched afresh instead of using m_profiles, so a profile that the last reload did not
    // include loses its flag too. The comparison by identifier spares the chosen one.
    auto all = m_context.fetch<PrinterProfile>();
    for (PrinterProfile* other : all ? *all : QList<PrinterProfile*>{}) {
        if (other->persistentModelID() != profile.persistentModelID())
            other->setIsDefault(false);
    }
    save(Section::printers);
    emit listsChanged();
}

// The section decides only which error slot is filled; the context is saved as a whole, whichever
// section is named.
void PrintingSettingsState::save(Section section)
{
    auto saved = m_context.save();
    if (saved)
        return;
    (section == Section::printers ? m_printerError : m_spoolError) = saved.error().description();
    emit errorsChanged();
}

void PrintingSettingsState::clearErrors()
{
    if (!m_printerError && !m_spoolError)
        return;
    m_printerError.reset();
    m_spoolError.reset();
    emit errorsChanged();
}

QString PrintingSettingsState::localeCurrencyCode()
{
    const QString code = Currencies::currencyCode();
    return code.isEmpty() ? QStringLiteral("EUR") : code;
}

QStringList PrintingSettingsState::currencyOptions(const FilamentSpool& spool)
{
    // Lists the stored currency, then the locale's, then the common ones, each once. With USD
    // stored, a EUR locale and common codes EUR, USD, GBP, the result is USD, EUR, GBP.
    // PrintingPane relies on the first entry being the current one.
    const QString stored = spool.priceCurrencyCode();
    QStringList options{stored.isEmpty() ? localeCurrencyCode() : stored};
    for (const QString& code : QStringList{localeCurrencyCode()} + Currencies::commonISOCurrencyCodes()) {
        if (!options.contains(code))
            options.append(code);
    }
    return options;
}

QString PrintingSettingsState::currencyOptionText(const QString& code)
{
    // A code without a localized name stands in for it, so the text reads "XYZ — XYZ" instead of
    // ending in a bare dash.
    const QString name = Currencies::localizedName(code);
    return code + QStringLiteral(" — ") + (name.isEmpty() ? code : name);
}
