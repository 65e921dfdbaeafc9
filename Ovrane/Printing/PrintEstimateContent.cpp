/*
 * Turns one object's inputs and the catalogue into a finished description of the print block. make
 * fills the two pickers, settles on one estimate state, and then judges the mesh if there is an
 * inspection. The estimate follows the selected profile and spool, while the verdict goes by the
 * default profile without a spool, so a picker choice changes the first and not the second.
 * Records are borrowed through raw pointers that must stay alive during a call; the pickers carry
 * their ids and names instead.
 */
#include "Printing/PrintEstimateContent.h"

#include "Geometry/SceneLoadingError.h"
#include "Printing/PrintChecker.h"
#include "Printing/PrintEstimator.h"
#include "Printing/PrintGeometry.h"
#include "Resources/AppResources.h"
#include "Store/FilamentSpool.h"
#include "Store/PrinterProfile.h"

#include <QLocale>

#include <cmath>

using AppResources::text;

namespace {

// A missing id and an id that no record carries both give null, so callers treat "nothing
// selected" and "selection gone" alike.
template <class R>
R* withIdentifier(const QList<R*>& records, const std::optional<PersistentIdentifier>& id)
{
    if (!id)
        return nullptr;
    for (R* record : records)
        if (record->persistentModelID() == *id)
            return record;
    return nullptr;
}

QList<FilamentSpool*> activeSpools(const QList<FilamentSpool*>& spools)
{
    QList<FilamentSpool*> active;
    for (FilamentSpool* spool : spools)
        if (!spool->isArchived())
            active.append(spool);
    return active;
}

// A stale selection falls through to the default profile, the same fallback that reconciledPrinter
// stores as an id.
PrinterProfile* selectedProfile(const PrintEstimateContent::Catalogue& catalogue)
{
    if (PrinterProfile* chosen = withIdentifier(catalogue.profiles, catalogue.printerSelection))
        return chosen;
    return PrinterProfile::defaultProfile(catalogue.profiles);
}

// A number with at most one fraction digit, trailing zero dropped, in the current locale.
QString upToOneDigit(double value)
{
    // Rounding comes before the zero is looked for: with a point as separator, 12.04 becomes
    // "12.0" and then "12", while 12.36 becomes "12.4".
    QString number = QLocale().toString(value, 'f', 1);
    const QString zero = QLocale().decimalPoint() + QLatin1Char('0');
    if (number.endsWith(zero))
        number.chop(zero.size());
    return number;
}

} // namespace

QString PrintEstimateContent::duration(double seconds)
{
    // Negative input counts as zero. Rounding to whole minutes comes before the split into hours,
    // so 3590 s is 59.83 minutes, rounds to 60 and shows as 1 h instead of 60 min; 5400 s shows as
    // 1 h 30 min and 20 s as 0 min.
    const qint64 minutes = std::llround(std::max(seconds, 0.0) / 60);
    const qint64 hours = minutes / 60;
    const qint64 rest = minutes % 60;
    if (hours == 0)
        return text("%1 min").arg(QLocale().toString(rest));
    if (rest == 0)
        return text("%1 h").arg(QLocale().toString(hours));
    return text("%1 h %2 min").arg(QLocale().toString(hours), QLocale().toString(rest));
}

QString PrintEstimateContent::grams(double value)
{
    return text("%1 g").arg(upToOneDigit(value));
}

QString PrintEstimateContent::metres(double value)
{
    return text("%1 m").arg(upToOneDigit(value));
}

QString PrintEstimateContent::cost(double amount, const std::optional<QString>& currencyCode)
{
    // A missing code and an empty one are treated alike: the locale's own currency replaces them,
    // and EUR is used when the locale names none.
    QString code = currencyCode.value_or(QString());
    if (code.isEmpty())
        code = QLocale().currencySymbol(QLocale::CurrencyIsoCode);
    if (code.isEmpty())
        code = QStringLiteral("EUR");
    // The locale's own symbol when the code is its currency; the code otherwise.
    const QString symbol = code == QLocale().currencySymbol(QLocale::CurrencyIsoCode)
        ? QLocale().currencySymbol(QLocale::CurrencySymbol) : code;
    return QLocale().toCurrencyString(amount, symbol, 2);
}

PrintSettings PrintEstimateContent::estimateSettings(const Catalogue& catalogue)
{
    PrinterProfile* profile = selectedProfile(catalogue);
    if (!profile)
        return PrintSettings::builtIn();
    // The lookup covers archived spools too, so the selection has to be reconciled first;
    // otherwise an archived spool would shape the estimate while the picker shows "Aucune".
    return profile->printSettings(withIdentifier(catalogue.spools, catalogue.spoolSelection));
}

std::optional<PersistentIdentifier> PrintEstimateContent::reconciledPrinter(const Catalogue& catalogue)
{
    if (withIdentifier(catalogue.profiles, catalogue.printerSelection))
        return catalogue.printerSelection;
    if (PrinterProfile* fallback = PrinterProfile::defaultProfile(catalogue.profiles))
        return fallback->persistentModelID();
    return std::nullopt;
}

std::optional<PersistentIdentifier> PrintEstimateContent::reconciledSpool(const Catalogue& catalogue)
{
    if (!catalogue.spoolSelection)
        return std::nullopt;
    // Looking only among the active spools is what drops an archived one. Unlike the printer, a
    // lost spool gets no replacement.
    return withIdentifier(activeSpools(catalogue.spools), catalogue.spoolSelection) ? catalogue.spoolSelection
                                                                                     : std::nullopt;
}

PrintEstimateContent PrintEstimateContent::make(const Inputs& inputs, const Catalogue& catalogue)
{
    PrintEstimateContent content;
    const QList<FilamentSpool*> active = activeSpools(catalogue.spools);

    if (!catalogue.profiles.isEmpty()) {
        Picker picker;
        PrinterProfile* shown = selectedProfile(catalogue);
        for (PrinterProfile* profile : catalogue.profiles) {
            // The number of titles before the append is the index this profile is about to get.
            // Comparing with the resolved profile marks the default one when nothing valid is
            // selected.
            if (profile == shown)
                picker.selectedIndex = int(picker.titles.size());
            picker.titles.append(profile->name());
            picker.tags.append(profile->persistentModelID());
        }
        picker.isEnabled = catalogue.profiles.size() >= 2;
        content.printerPicker = picker;
    }
    if (!active.isEmpty()) {
        Picker picker;
        // This first entry has an empty tag and shifts the spools by one, so the second active
        // spool has index 2. It stays selected unless the loop finds the chosen spool.
        picker.titles.append(text("Aucune"));
        picker.tags.append(std::nullopt);
        picker.selectedIndex = 0;
        for (FilamentSpool* spool : active) {
            if (catalogue.spoolSelection && spool->persistentModelID() == *catalogue.spoolSelection)
                picker.selectedIndex = int(picker.titles.size());
            picker.titles.append(spool->name());
            picker.tags.append(spool->persistentModelID());
        }
        content.spoolPicker = picker;
    }

    const PrintSettings settings = estimateSettings(catalogue);
    std::optional<PrintEstimate> estimate;
    if (inputs.inspection)
        estimate = PrintEstimator::estimate(*inputs.inspection, settings);
    // The order of the tests decides which reason is shown. An unsupported format wins even over
    // an estimate, and a failed analysis is reported before a missing inspection, which would
    // otherwise read as still waiting. The last branch is left for an inspection from which the
    // estimator got nothing.
    if (inputs.format && !inputs.format->supportsMeshAnalysis()) {
        content.estimateState = EstimateState::unsupportedFormat;
        content.estimateText = SceneLoadingError::unreadableFormat(inputs.format->displayName()).description();
    } else if (estimate) {
        content.estimateState = EstimateState::estimate;
        content.rows = {{text("Durée"), duration(estimate->duration.count())},
                        {text("Masse"), grams(estimate->grams)},
                        {text("Filament"), metres(estimate->filamentLengthMeters())}};
        if (estimate->cost)
            content.rows.append({text("Coût"), cost(*estimate->cost, settings.priceCurrencyCode)});
        if (catalogue.profiles.isEmpty())
            content.note = text("Aucun profil d'imprimante : les valeurs par défaut servent.");
        // Set only in the estimate branch; the other states leave it false even when there are no
        // profiles.
        content.showsSettingsButton = (catalogue.profiles.isEmpty() || active.isEmpty()) && inputs.canOpenSettings;
    } else if (inputs.analysisFailed) {
        content.estimateState = EstimateState::analysisFailed;
        content.estimateText = text("Le maillage n'a pas pu être lu : ni estimation, ni vérifications.");
    } else if (!inputs.inspection) {
        content.estimateState = EstimateState::waitingForAnalysis;
        content.estimateText = text("L'estimation attend l'analyse du maillage.");
    } else {
        content.estimateState = EstimateState::noUsableVolume;
        content.estimateText = text("Ce maillage n'a pas de volume exploitable : rien à estimer.");
    }
    // Depends on the inspection and not on the state, so the footer also appears when the mesh has
    // no usable volume.
    if (inputs.inspection)
        content.footer = text("Un ordre de grandeur, pas le calcul d'une trancheuse.");

    if (!inputs.inspection)
        return content;
    content.showsVerdict = true;
    // No spool is passed to printSettings here, in contrast to estimateSettings. Without a
    // profile, readiness and checks stay empty and only the text explains why.
    PrinterProfile* judge = PrinterProfile::defaultProfile(catalogue.profiles);
    if (!judge) {
        content.verdictText = text("Aucune imprimante décrite : aucun verdict n'est rendu.");
    } else {
        content.checks = PrintChecker::checks(PrintGeometry::fromInspection(*inputs.inspection), judge->printSettings());
        content.readiness = PrintReadiness(content.checks);
        content.verdictText = content.readiness->title();
    }
    // An inspection can be present before its topology is, so the checks above may be based on
    // partial data while this text is shown.
    if (inputs.isAnalyzing && !inputs.inspection->topology)
        content.progressText = text("Examen détaillé en cours : %1 triangles.")
                                   .arg(QLocale().toString(qint64(inputs.inspection->triangleCount)));
    return content;
}
