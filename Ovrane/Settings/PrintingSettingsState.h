#pragma once

#include "Persistence/PersistentIdentifier.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <optional>

class FilamentSpool;
class ModelContext;
class PrinterProfile;

// The printing pane without its widgets: the printer profiles and the filament spools of the
// catalogue (archived spools included), each by name, with at most one form open per list,
// adding with the usual defaults, deleting, saving when a form closes, and the default-printer
// rule (turning the flag on clears it on every other profile). Edits go straight into the
// records of the GUI thread's context; a failed save keeps them there and sets the section's
// error. GUI thread only.
class PrintingSettingsState : public QObject {
    Q_OBJECT
public:
    explicit PrintingSettingsState(ModelContext& context, QObject* parent = nullptr);

    void reload();
    const QList<PrinterProfile*>& profiles() const { return m_profiles; }
    const QList<FilamentSpool*>& spools() const { return m_spools; }

    // The open form of each list (none, or one record).
    std::optional<PersistentIdentifier> expandedProfile() const { return m_expandedProfile; }
    std::optional<PersistentIdentifier> expandedSpool() const { return m_expandedSpool; }
    // Opening a row closes the open one; closing any row closes it and saves the form.
    void setProfileExpanded(const PrinterProfile& profile, bool expanded);
    void setSpoolExpanded(const FilamentSpool& spool, bool expanded);

    PrinterProfile* addProfile();
    FilamentSpool* addSpool();
    void deleteProfile(PrinterProfile* profile);
    void deleteSpool(FilamentSpool* spool);
    // The "Par défaut" toggle.
    void setProfileDefault(PrinterProfile& profile, bool isDefault);
    void saveProfiles() { save(Section::printers); }
    void saveSpools() { save(Section::spools); }

    std::optional<QString> printerError() const { return m_printerError; }
    std::optional<QString> spoolError() const { return m_spoolError; }
    void clearErrors();

    // The locale's currency (ICU), or "EUR" when it has none.
    static QString localeCurrencyCode();
    // The options of a spool's currency picker: its effective code, the locale's, then the
    // common ISO codes, without repeats; and an option's text "CODE — name".
    static QStringList currencyOptions(const FilamentSpool& spool);
    static QString currencyOptionText(const QString& code);

signals:
    void listsChanged();
    void expansionChanged();
    void errorsChanged();

private:
    enum class Section { printers, spools };
    void save(Section section);

    ModelContext& m_context;
    QList<PrinterProfile*> m_profiles;
    QList<FilamentSpool*> m_spools;
    std::optional<PersistentIdentifier> m_expandedProfile;
    std::optional<PersistentIdentifier> m_expandedSpool;
    std::optional<QString> m_printerError;
    std::optional<QString> m_spoolError;
};
