#pragma once

#include "Formats/ModelFileFormat.h"
#include "Geometry/MeshInspection.h"
#include "Persistence/PersistentIdentifier.h"
#include "Printing/PrintCheck.h"
#include "Printing/PrintReadiness.h"
#include "Printing/PrintSettings.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

class FilamentSpool;
class PrinterProfile;

// What the print block of the inspector shows for one object, decided without a widget: the
// printer and spool pickers, the estimate (its rows or the reason there are none), the note
// and settings button, and the verdict with its checks. The widget (`PrintEstimateSections`)
// only lays it out.
struct PrintEstimateContent {
    struct Inputs {
        std::optional<MeshInspection> inspection;
        bool analysisFailed = false;
        bool isAnalyzing = false;
        std::optional<ModelFileFormat> format;
        bool canOpenSettings = false;
    };
    // The records the block works from, in name order, and the two selections.
    struct Catalogue {
        QList<PrinterProfile*> profiles;
        QList<FilamentSpool*> spools;
        std::optional<PersistentIdentifier> printerSelection;
        std::optional<PersistentIdentifier> spoolSelection;
    };
    struct Picker {
        QStringList titles;
        QList<std::optional<PersistentIdentifier>> tags; // none: "Aucune"
        int selectedIndex = -1;
        bool isEnabled = true;
    };
    struct Row {
        QString label;
        QString value;
        friend bool operator==(const Row&, const Row&) = default;
    };
    enum class EstimateState { unsupportedFormat, estimate, analysisFailed, waitingForAnalysis, noUsableVolume };

    std::optional<Picker> printerPicker;
    std::optional<Picker> spoolPicker;
    EstimateState estimateState = EstimateState::waitingForAnalysis;
    QString estimateText;              // the label or text of a state without rows
    QList<Row> rows;                   // "Durée", "Masse", "Filament", and "Coût" with a price
    std::optional<QString> note;       // without profiles
    bool showsSettingsButton = false;
    std::optional<QString> footer;
    bool showsVerdict = false;         // the "Avant d'imprimer" section
    std::optional<PrintReadiness> readiness; // none: no profile, so no verdict
    QString verdictText;
    std::optional<QString> progressText;
    std::vector<PrintCheck> checks;

    static PrintEstimateContent make(const Inputs& inputs, const Catalogue& catalogue);

    // The settings of the estimate: the selected profile (else the default one) with the
    // selected spool; the built-in settings without any profile.
    static PrintSettings estimateSettings(const Catalogue& catalogue);
    // The printer selection after the profiles changed: kept while it names a profile, else
    // the default profile (none without profiles).
    static std::optional<PersistentIdentifier> reconciledPrinter(const Catalogue& catalogue);
    // The spool selection after the spools changed: dropped when its spool is gone or archived.
    static std::optional<PersistentIdentifier> reconciledSpool(const Catalogue& catalogue);

    // Formats of the rows, in the current locale.
    static QString duration(double seconds);
    static QString grams(double value);
    static QString metres(double value);
    static QString cost(double amount, const std::optional<QString>& currencyCode);
};
