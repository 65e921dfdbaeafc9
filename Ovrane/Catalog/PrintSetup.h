#pragma once

#include "Printing/PrintSettings.h"

#include <QList>
#include <QObject>

#include <optional>

class FilamentSpool;
class ModelContext;
class PrinterProfile;

// The catalogue's printer profiles and filament spools as views read them: each read asks the
// store in name order (a failed read answers nothing), and `storeChanged` says when a save or
// a merge may have changed them. Views that show print settings go through it, never through
// the store context.
//
// Headless and confined to the main thread.
class PrintSetup : public QObject {
    Q_OBJECT

public:
    explicit PrintSetup(ModelContext& modelContext, QObject* parent = nullptr);

    std::optional<QList<PrinterProfile*>> profiles() const;
    std::optional<QList<FilamentSpool*>> spools() const;
    // The settings of the default printer profile; none without profiles.
    std::optional<PrintSettings> defaultPrintSettings() const;

signals:
    // After every save or merge of the store context.
    void storeChanged();

private:
    ModelContext& m_modelContext;
};
