#pragma once

#include "Formats/ModelFileFormat.h"
#include "Settings/SettingsServices.h"

#include <QObject>
#include <QSet>
#include <QString>

#include <optional>

class DeviceFileStore;
class ModelContainer;
class UserDefaults;

// The general pane without its widgets: the chosen slicer (its name, and forgetting it), the
// import formats (one always stays on), the example models (counted off the GUI thread by the
// examples' rule, removed behind a protective copy, reinstalled) and the welcome shown again.
// GUI thread only.
class GeneralSettingsState : public QObject {
    Q_OBJECT
public:
    struct Inputs {
        CatalogueEditing editing;
        UserDefaults* defaults = nullptr;
        DeviceFileStore* deviceFiles = nullptr;
        QString examplesFolder;
    };

    explicit GeneralSettingsState(Inputs inputs, QObject* parent = nullptr);

    std::optional<QString> slicerDisplayName() const;
    void clearSlicerApp();

    bool isFormatEnabled(ModelFileFormat format) const { return m_enabled.contains(format.rawValue()); }
    // The last format switched on cannot be switched off.
    bool isFormatLocked(ModelFileFormat format) const;
    void setFormat(ModelFileFormat format, bool enabled);

    // Counts the example models in the background (`examplesCountChanged` when done).
    void refreshExamplesCount();
    int examplesCount() const { return m_examplesCount; }
    void reinstallExamples();
    void removeExamples();
    std::optional<QString> removalFailure() const { return m_removalFailure; }
    void clearRemovalFailure();

    void replayWelcome();

    // Whether an object is an example model: its identifier has the examples' prefix, or its
    // file lies inside the examples folder.
    static bool isExampleModel(const QString& searchIdentifier, const std::optional<QUrl>& fileURL, const QString& folder);
    static int countExamples(ModelContext& context, const QString& folder);

signals:
    void examplesCountChanged();
    void removalFailureChanged();
    void slicerChanged();

private:
    Inputs m_inputs;
    QSet<QString> m_enabled;
    int m_examplesCount = 0;
    int m_generation = 0;
    std::optional<QString> m_removalFailure;
};
