/*
 * Carries out the general pane's choices on the defaults and the catalogue. The enabled formats
 * are read once into m_enabled and written back whole at each change, while the slicer's name is
 * read from the defaults each time. Reinstalling and removing the examples both end by telling the
 * catalogue's listener and asking for a recount. That count runs on a worker with its own context,
 * and a generation number drops answers that a later request has overtaken.
 */
#include "Settings/GeneralSettingsState.h"

#include "Concurrency/BackgroundTask.h"
#include "Defaults/StoredSetting.h"
#include "Defaults/UserDefaults.h"
#include "ImportExport/ExampleLibrarySeeder.h"
#include "ImportExport/ImportManager.h"
#include "Persistence/ModelContainer.h"
#include "Persistence/ModelContext.h"
#include "Store/Object3D.h"

#include <QDir>

// m_enabled reads m_inputs, not the parameter, which has been moved from by then. This relies on
// m_inputs being declared first in the class.
GeneralSettingsState::GeneralSettingsState(Inputs inputs, QObject* parent)
    : QObject(parent), m_inputs(std::move(inputs)), m_enabled(ImportManager::enabledExtensions(*m_inputs.defaults))
{
}

std::optional<QString> GeneralSettingsState::slicerDisplayName() const
{
    return StoredSettings::slicerAppDisplayName.textIn(*m_inputs.defaults);
}

void GeneralSettingsState::clearSlicerApp()
{
    // Both keys go together: the name alone would still show a slicer in the pane after its
    // bookmark was gone.
    m_inputs.defaults->remove(StoredSettings::slicerAppBookmark.name());
    m_inputs.defaults->remove(StoredSettings::slicerAppDisplayName.name());
    emit slicerChanged();
}

bool GeneralSettingsState::isFormatLocked(ModelFileFormat format) const
{
    return m_enabled.size() == 1 && m_enabled.contains(format.rawValue());
}

void GeneralSettingsState::setFormat(ModelFileFormat format, bool enabled)
{
    // With one format left, the set is not touched and the same set is stored again; no signal
    // tells the caller, who must read the state back.
    if (enabled)
        m_enabled.insert(format.rawValue());
    else if (m_enabled.size() > 1)
        m_enabled.remove(format.rawValue());
    ImportManager::setEnabledExtensions(m_enabled, *m_inputs.defaults);
}

bool GeneralSettingsState::isExampleModel(const QString& searchIdentifier, const std::optional<QUrl>& fileURL,
                                          const QString& folder)
{
    if (searchIdentifier.startsWith(QLatin1String(ExampleLibrarySeeder::identifierPrefix)))
        return true;
    // An empty folder would give the root "/", and each absolute Unix path would then count as an
    // example.
    if (folder.isEmpty() || !fileURL || !fileURL->isLocalFile())
        return false;
    // The final slash keeps neighbours out: for "/data/Examples", the file "/data/Examples2/a.stl"
    // does not match. Cleaning both paths also resolves "..", so "/data/Examples/../a.stl" is
    // outside.
    const QString root = QDir::cleanPath(folder) + QLatin1Char('/');
    return QDir::cleanPath(fileURL->toLocalFile()).startsWith(root);
}

int GeneralSettingsState::countExamples(ModelContext& context, const QString& folder)
{
    FetchDescriptor<Object3D> descriptor;
    // Only what isExampleModel() reads is asked for; a rule that reads another property needs it
    // added here.
    descriptor.propertiesToFetch = {Object3D::Property::searchIdentifier, Object3D::Property::fileURL};
    auto objects = context.fetch<Object3D>(descriptor);
    if (!objects)
        return 0; // a failed fetch counts as an empty catalogue
    int count = 0;
    for (const Object3D* object : std::as_const(*objects))
        count += isExampleModel(object->searchIdentifier(), object->fileURL(), folder) ? 1 : 0;
    return count;
}

void GeneralSettingsState::refreshExamplesCount()
{
    // If request 2 starts before request 1 answers, the first finds 1 != 2 and is dropped,
    // whichever finishes first.
    const int generation = ++m_generation;
    ModelContainer* container = &m_inputs.editing.context->container();
    // The worker captures no this, only the container and a copy of the folder. The container is
    // held by bare pointer and must outlive the task.
    BackgroundTask::runFor(
        this, WorkPools::general(),
        [container, folder = m_inputs.examplesFolder] {
            auto context = container->makeContext();
            return context ? countExamples(**context, folder) : 0;
        },
        [this, generation](int count) {
            if (generation != m_generation)
                return;
            m_examplesCount = count;
            emit examplesCountChanged();
        });
}

void GeneralSettingsState::reinstallExamples()
{
    ExampleLibrarySeeder::reinstallExampleLibrary({m_inputs.editing.context, m_inputs.deviceFiles, m_inputs.defaults},
                                                  m_inputs.examplesFolder);
    if (m_inputs.editing.catalogDidChange)
        m_inputs.editing.catalogDidChange();
    refreshExamplesCount();
}

void GeneralSettingsState::removeExamples()
{
    // The erasing is handed over as the success callback, so it waits for the protective copy. If
    // the copy fails, nothing is removed and the reason is kept for the pane.
    m_inputs.editing.copier.protect(
        BackupReason::beforeErase, ProtectiveCopier::freshAge,
        whileAlive(this, [this] {
            ExampleLibrarySeeder::removeExampleLibrary({m_inputs.editing.context, m_inputs.deviceFiles, m_inputs.defaults},
                                                       m_inputs.examplesFolder);
            if (m_inputs.editing.catalogDidChange)
                m_inputs.editing.catalogDidChange();
            refreshExamplesCount();
        }),
        whileAlive(this, [this](const ProtectionFailure& failure) {
            m_removalFailure = failure.description();
            emit removalFailureChanged();
        }));
}

void GeneralSettingsState::clearRemovalFailure()
{
    // Without a failure to clear, no signal goes out.
    if (!m_removalFailure)
        return;
    m_removalFailure.reset();
    emit removalFailureChanged();
}

void GeneralSettingsState::replayWelcome()
{
    // Only the stored flag changes; nothing is shown from here.
    m_inputs.defaults->setValue(StoredSettings::hasSeenWelcome.name(), false);
}
