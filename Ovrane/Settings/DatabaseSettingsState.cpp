/*
 * Keeps what the database pane shows and announces changes through changed(), which carries no
 * data, so a listener reads the getters again. The folder's verdict comes from check() and is
 * cached in m_folderState; the text functions read that cache, so it is taken again before a
 * decision rests on it. Switching sync or choosing a folder writes to the defaults and raises the
 * restart notice, leaving the open store as it is. Refusals are kept as optional error texts
 * beside the state they concern.
 */
#include "Settings/DatabaseSettingsState.h"

#include "Cloud/CloudFolder.h"
#include "Defaults/StoredSetting.h"
#include "Defaults/UserDefaults.h"
#include "Persistence/ModelContext.h"
#include "Resources/AppResources.h"
#include "Store/Object3D.h"
#include "Store/OvraneDataController.h"

#include <QDir>

#include <cerrno>
#include <QFileInfo>
#include <QStorageInfo>

DatabaseSettingsState::DatabaseSettingsState(Inputs inputs, QObject* parent)
    : QObject(parent), m_inputs(std::move(inputs)), m_syncEnabled(StoredSettings::iCloudSyncEnabled.boolIn(*m_inputs.defaults))
{
    // A function handed in is kept. The default must be set before the check() below, which calls
    // freeBytes without testing it: an empty std::function would throw.
    if (!m_inputs.freeBytes) {
        m_inputs.freeBytes = [](const QString& folder) -> std::optional<qint64> {
            const QStorageInfo storage(folder);
            // No value means unknown, not zero: check() then lets the folder pass instead of
            // calling it full.
            if (!storage.isValid())
                return std::nullopt;
            return storage.bytesAvailable();
        };
    }
    m_folderState = check(cloudFolderPath());
}

void DatabaseSettingsState::refresh()
{
    // A failed count reads as 0, the same as an empty catalogue.
    auto counted = m_inputs.context->fetchCount<Object3D>();
    m_objectCount = counted ? *counted : 0;
    m_folderState = check(cloudFolderPath());
    emit changed();
}

std::optional<DatabaseSettingsState::StoreInfo> DatabaseSettingsState::storeInfo() const
{
    // Three answers are possible: none under UI tests or without a folder, a size of 0 with no
    // date while the file does not exist, and otherwise the real values.
    if (m_inputs.store.isUITesting || !m_inputs.store.storeDirectory)
        return std::nullopt;
    const QFileInfo file(QDir(*m_inputs.store.storeDirectory).filePath(QString::fromLatin1(OvraneDataController::storeFileName)));
    if (!file.exists())
        return StoreInfo{};
    StoreInfo info{file.size(), std::nullopt};
    // Some file systems record no birth time; the date then stays empty while the size is still
    // given.
    const QDateTime born = file.birthTime();
    if (born.isValid())
        info.creationDate = born;
    return info;
}

void DatabaseSettingsState::setSyncEnabled(bool enabled)
{
    if (enabled == m_syncEnabled)
        return;
    if (enabled) {
        // The folder may have gone since the last check, so the cached state is not enough.
        // Switching off skips this, so it works even with the folder missing.
        m_folderState = check(cloudFolderPath());
        if (m_folderState != FolderState::usable) {
            m_activationError = folderStateText();
            // m_syncEnabled is still false here; the signal lets a view put its switch back.
            emit changed();
            return;
        }
    }
    m_syncEnabled = enabled;
    m_inputs.defaults->setValue(StoredSettings::iCloudSyncEnabled.name(), enabled);
    m_restartNotice = true;
    emit changed();
}

void DatabaseSettingsState::clearActivationError()
{
    m_activationError.reset();
    emit changed();
}

QString DatabaseSettingsState::cloudFolderPath() const
{
    return CloudFolder::configuredPath(*m_inputs.defaults);
}

DatabaseSettingsState::FolderState DatabaseSettingsState::check(const QString& folder) const
{
    auto checked = CloudFolder::check(folder);
    if (!checked) {
        switch (checked.error().code) {
        case CloudFolderError::Code::notConfigured: return FolderState::notChosen;
        case CloudFolderError::Code::notFound: return FolderState::missing;
        case CloudFolderError::Code::notWritable: return FolderState::readOnly;
        }
    }
    // Reached once the folder itself has passed. The comparison is strict: exactly 16,777,216 free
    // bytes is usable, one byte less is full.
    const std::optional<qint64> free = m_inputs.freeBytes(*checked);
    if (free && *free < minimumFreeBytes)
        return FolderState::full;
    return FolderState::usable;
}

QString DatabaseSettingsState::folderStateText() const
{
    return folderStateText(m_folderState, cloudFolderPath());
}

QString DatabaseSettingsState::folderStateText(FolderState state, const QString& folder)
{
    const QString path = QDir::toNativeSeparators(QDir::cleanPath(folder));
    switch (state) {
    case FolderState::notChosen:
        return AppResources::text("Aucun dossier cloud n'a été choisi.");
    case FolderState::missing:
        return AppResources::text("Le dossier cloud « %1 » est introuvable.").arg(path);
    case FolderState::readOnly:
        return AppResources::text("Le dossier cloud « %1 » n'est pas accessible en écriture.").arg(path);
    case FolderState::full:
        return AppResources::text("Le disque du dossier cloud « %1 » est plein.").arg(path);
    case FolderState::usable:
        return AppResources::text("Active");
    }
    return {};
}

QString DatabaseSettingsState::syncStatusText() const
{
    // The fallback comes before the folder's state: even with a usable folder, a degraded store is
    // what the row reports.
    if (!m_inputs.store.isUITesting && m_inputs.store.isDegraded)
        return AppResources::text("Repli local : relancez l'app pour retenter le cloud");
    if (m_folderState == FolderState::usable)
        return m_syncEnabled ? AppResources::text("Au prochain lancement") : QString();
    return folderStateText();
}

bool DatabaseSettingsState::chooseCloudFolder(const QString& folder)
{
    const FolderState state = check(folder);
    // The two-argument text is needed because the refused folder is not the configured one.
    // m_folderState is left alone, as it still describes the configured folder.
    if (state != FolderState::usable) {
        // Reported, never kept.
        m_folderError = folderStateText(state, folder);
        emit changed();
        return false;
    }
    // Storing can fail even after a good check, so this error is reported the same way.
    auto chosen = CloudFolder::choose(*m_inputs.defaults, folder);
    if (!chosen) {
        m_folderError = chosen.error().description();
        emit changed();
        return false;
    }
    m_folderError.reset();
    // Checked through the defaults again, so the cache describes what was really stored.
    m_folderState = check(cloudFolderPath());
    // The store reads the folder only when it opens.
    if (m_syncEnabled)
        m_restartNotice = true;
    emit changed();
    return true;
}

void DatabaseSettingsState::retireUnreadableStore()
{
    const std::optional<QString> store = m_inputs.store.storeDirectory
        ? OvraneDataController::defaultStoreURL(*m_inputs.store.storeDirectory)
        : std::nullopt;
    if (!store) {
        m_retirementError = FileError{FileError::Kind::notFound, {}, ENOENT}.description();
        emit changed();
        return;
    }
    auto moved = OvraneDataController::quarantineStore(*store, m_inputs.now());
    if (!moved) {
        m_retirementError = moved.error().description();
        emit changed();
        return;
    }
    m_retirementError.reset();
    // Listeners hear of the success before the relaunch, which comes last because it may end the
    // process.
    emit changed();
    if (m_inputs.relaunch)
        m_inputs.relaunch();
}
