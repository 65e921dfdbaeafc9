/*
 * Ties the mirror's parts to one shared store and folder, and decides when they may run. setUp()
 * opens the state, checks the folder, joins its catalogue if none is known yet, then imports,
 * exports what the folder lacks and sends saved changes. Later calls go through m_running:
 * flush(), writeSnapshot() and importChanges() answer with the stop reason while it is false.
 * Errors come in two strengths: stop() ends the work until setUp() succeeds in starting it again,
 * while a plain failure leaves the mirror running for another try. survey() stands apart and
 * reports on the folder whether or not the mirror runs.
 */
#include "Sync/MirrorEngine.h"

#include "Cloud/CloudFolder.h"
#include "Logging/Log.h"
#include "Persistence/ModelContainer.h"
#include "Persistence/ModelContext.h"
#include "Sync/SyncDescriptions.h"
#include "Sync/SyncNames.h"

#include <QDateTime>
#include <QFileInfo>

#include <algorithm>
#include <functional>

namespace {

constexpr const char* logCategory = "mirror";

} // namespace

// The initialisers read m_options and not the parameter, which has been moved from by then. This
// rests on the order of the members in the class: options first, then folder and store, then the
// roads that take them.
MirrorEngine::MirrorEngine(ModelContainer& container, Options options)
    : m_options(std::move(options)), m_folder(m_options.cloudFolder), m_store(container),
      m_export(m_store, m_folder, m_options), m_import(m_store, m_folder, m_export, m_options),
      m_snapshotJoin(m_store, m_import, m_options)
{
    if (m_options.machine.isEmpty())
        m_options.machine = SyncState::currentMachine();
    // The import is built before the snapshot join, which takes it as an argument, so the way back
    // from import to join can be set only here. The lambda captures this and holds good as long as
    // the engine stays where it is.
    m_import.setBulkRoad([this](const SyncSegment::Contents& run, ImportOutcome& outcome, QSet<QString>& known) {
        return m_snapshotJoin.takeRun(run, outcome, known);
    });
}

MirrorEngine::~MirrorEngine() = default;

const QString& MirrorEngine::device() const
{
    // The function returns a reference, so before the state is open it needs an empty string that
    // outlives the call.
    static const QString none;
    return m_store.hasState() ? m_store.state().device() : none;
}

// Keeps the error so that later calls can answer with it, and clears m_running, which they test
// first. The error is copied into m_stopReason before it is moved into the result.
Result<void, SyncError> MirrorEngine::stop(SyncError error)
{
    m_running = false;
    m_stopReason = error;
    OVRANE_LOG_ERROR(logCategory) << "mirror stopped:" << error.description();
    return fail(std::move(error));
}

// Sorts errors by whether the mirror can go on. The three kinds named here stop it; any other is
// handed back with m_running untouched, so the next call may try again. importChanges() ignores
// the result and looks at m_running instead.
Result<void, SyncError> MirrorEngine::failed(SyncError error)
{
    switch (error.kind) {
    case SyncError::Kind::newerFormat:
    case SyncError::Kind::catalogueChanged:
    case SyncError::Kind::journalReset:
        return stop(std::move(error));
    default:
        return fail(std::move(error));
    }
}

// Runs in setUp() and again at the start of each import, before any journal is read. The state's
// "catalogue" value is empty until join() has finished, and the checks that compare the folder
// with what this computer knew are skipped until then.
Result<void, SyncError> MirrorEngine::checkFolder()
{
    // A missing folder fails without stopping the mirror, so an import made once the folder is
    // back goes through.
    if (!m_folder.cloudFolderIsDirectory())
        return fail(SyncError{SyncError::Kind::folderMissing, {}, {}});
    SyncState& state = m_store.state();
    const QString formatFile = QLatin1String(SyncNames::formatFileName);
    const QString known = state.meta(QStringLiteral("catalogue"));
    auto bytes = m_folder.read(formatFile, SyncDescriptions::maximumSize);
    // Only a missing file leads to a new catalogue. Any other read fault falls through to the test
    // below, so a file that is there but cannot be read is not taken for an absent one.
    if (!bytes && bytes.error() == MirrorFolder::ReadFault::missing) {
        // The folder was emptied (or never held our catalogue): what we wrote there is gone,
        // which must never read as the deletion of the catalogue.
        if (!known.isEmpty())
            return stop(SyncError{SyncError::Kind::journalReset, {}, {}});
        // Written only where no file is: of two computers starting the folder at once, the
        // second finds the first's catalogue and joins it.
        const SyncDescriptions::Format format{SyncSegment::formatVersion, SyncNames::newDeviceIdentifier(),
                                              QDateTime::currentMSecsSinceEpoch()};
        if (auto written = m_folder.writeNew(formatFile, SyncDescriptions::write(format)); !written)
            return fail(written.error());
        // The identifier that counts is the one the folder now holds, so the file is read again
        // instead of trusting the local format.
        bytes = m_folder.read(formatFile, SyncDescriptions::maximumSize);
    }
    if (!bytes)
        return fail(MirrorFolder::readError(bytes.error(), formatFile));
    const std::optional<SyncDescriptions::Format> format = SyncDescriptions::readFormat(*bytes);
    if (!format)
        return fail(SyncError{SyncError::Kind::segmentUnreadable, {}, formatFile});
    // An equal or older format passes; only a greater number stops the mirror.
    if (format->format > SyncSegment::formatVersion)
        return stop(SyncError{SyncError::Kind::newerFormat, {}, {}});
    // A journal folder is expected once this computer has written a segment, that is from sequence
    // 1 on. Its absence then means the folder was emptied or replaced and stops the mirror, while
    // a file or link in its place is a plain failure.
    if (!known.isEmpty() && state.meta(QStringLiteral("sequence")).toLongLong() > 0) {
        const QString journal = MirrorFolder::journalOf(state.device());
        const std::optional<MirrorFolder::ItemKind> kind = m_folder.itemAt(journal);
        if (!kind)
            return stop(SyncError{SyncError::Kind::journalReset, {}, {}});
        if (*kind != MirrorFolder::ItemKind::folder)
            return fail(SyncError{SyncError::Kind::foreignItem, {}, journal});
    }
    if (!known.isEmpty() && format->catalogue != known)
        return resolveMeeting(*format);
    return {};
}

// Judges by the state's own sequence and by what the device files claim; no journal is opened. A
// device file that cannot be read, names another catalogue or gives a last sequence of 0 does not
// count.
bool MirrorEngine::hasRecords(const QString& catalogue)
{
    if (catalogue == m_store.state().meta(QStringLiteral("catalogue")) && m_store.state().meta(QStringLiteral("sequence")).toLongLong() > 0)
        return true;
    for (const QString& name : m_folder.names(QLatin1String(SyncNames::devicesFolder), MirrorFolder::Kinds::files)) {
        const std::optional<QString> device = SyncNames::deviceOfFileName(name);
        if (!device)
            continue;
        const auto bytes = m_folder.read(MirrorFolder::descriptionOf(*device), SyncDescriptions::maximumSize);
        const auto description = bytes ? SyncDescriptions::readDevice(*bytes) : std::nullopt;
        if (description && description->catalogue == catalogue && description->lastSequence > 0)
            return true;
    }
    return false;
}

Result<void, SyncError> MirrorEngine::resolveMeeting(const SyncDescriptions::Format& folder)
{
    // Our own journal is still here, so the folder was not replaced: another computer started
    // a catalogue of its own at the same time, and the sync client kept its format file. Both
    // computers decide alike: the catalogue with records wins over an empty one, else the older
    // (then the smaller identifier).
    SyncState& state = m_store.state();
    const SyncDescriptions::Format ours{SyncSegment::formatVersion, state.meta(QStringLiteral("catalogue")),
                                        state.meta(QStringLiteral("catalogueCreated")).toLongLong()};
    const bool oursHasRecords = hasRecords(ours.catalogue);
    const bool theirsHasRecords = hasRecords(folder.catalogue);
    // Say ours was created at 2000 and theirs at 1000. If only ours has records, ours wins; if
    // both or neither have, theirs wins as the older. With equal dates the smaller identifier
    // wins, and that cannot tie, since checkFolder() comes here only when the two identifiers
    // differ.
    const bool oursWins = oursHasRecords != theirsHasRecords ? oursHasRecords
        : ours.created != folder.created                      ? ours.created < folder.created
                                                              : ours.catalogue < folder.catalogue;
    if (oursWins) {
        // Putting our format file back is what lets the other computer see the difference at its
        // own next check and join.
        if (auto written = m_folder.write(QLatin1String(SyncNames::formatFileName), SyncDescriptions::write(ours)); !written)
            return written;
        OVRANE_LOG_INFO(logCategory) << "another catalogue met this one in the folder; this one is kept";
        m_notices.append({MirrorNotice::Kind::keptThisCatalogue, {}});
        return {};
    }
    // Ours joins theirs: both journals stay in the folder, so the two catalogues merge; the
    // store as it was is kept first, for the way back.
    if (m_options.protectiveCopy && !m_options.protectiveCopy())
        return fail(SyncError{SyncError::Kind::store, {}, QStringLiteral("copie de protection impossible")});
    if (auto set = state.setMeta(QStringLiteral("catalogue"), folder.catalogue); !set)
        return set;
    if (auto set = state.setMeta(QStringLiteral("catalogueCreated"), QString::number(folder.created)); !set)
        return set;
    OVRANE_LOG_INFO(logCategory) << "another catalogue met this one in the folder; this one joined it";
    m_notices.append({MirrorNotice::Kind::joinedOtherCatalogue, {}});
    (void)m_export.writeDeviceFile();
    return {};
}

// The order matters: the outbox is read before anything is sent, the catalogue is joined before
// the import, and the import comes before the export. May be called again after a failure: an open
// state is kept and the outbox is not read twice.
Result<void, SyncError> MirrorEngine::setUp()
{
    if (auto folder = CloudFolder::check(m_options.cloudFolder); !folder)
        return fail(SyncError{folder.error().code == CloudFolderError::Code::notWritable ? SyncError::Kind::folderNotWritable
                                                                                         : SyncError::Kind::folderMissing,
                              {}, {}});
    if (!m_store.hasState()) {
        if (auto opened = m_store.openState(m_options.statePath, m_options.machine); !opened)
            return opened;
        // The outbox names rows by key, which mean nothing to a state that started over.
        // discardOutbox() has to come before loadOutbox(), which then finds the outbox marked as
        // loaded and leaves it alone.
        if (m_store.state().startedOver())
            m_export.discardOutbox();
    }
    m_export.loadOutbox();
    if (auto checked = checkFolder(); !checked)
        return checked;
    // Temporary files a killed write left in our own journal.
    m_folder.removeTemporaryFiles(MirrorFolder::journalOf(m_store.state().device()));
    // join() sets this value last, so it is still empty after a join that failed halfway, and the
    // join is done again.
    if (m_store.state().meta(QStringLiteral("catalogue")).isEmpty()) {
        if (auto joined = join(); !joined)
            return joined;
    }
    // Must be set before the import, which refuses to work while the mirror is not running.
    m_running = true;
    m_stopReason.reset();
    const ImportOutcome imported = importChanges();
    if (!m_running && m_stopReason)
        return fail(*m_stopReason);
    // Other import faults do not hold up the start: one computer's bad journal must not keep this
    // one's changes from being sent. The import comes before exportAll() so that what the folder
    // brought has versions by then and is not sent back.
    if (imported.fault && imported.fault->kind == SyncError::Kind::interrupted)
        return fail(*imported.fault);
    if (auto exported = m_export.exportAll(); !exported)
        return exported;
    // What was saved and never sent (before a kill, while the mirror was stopped).
    if (auto flushed = m_export.flush(); !flushed)
        return fail(flushed.error());
    // The thorough check reads each segment since the last snapshot, which costs more than the
    // check of presence made after each import.
    if (auto healed = m_export.healJournal(true); !healed)
        return fail(healed.error());
    else if (*healed)
        m_notices.append({MirrorNotice::Kind::journalRewritten, {}});
    m_export.snapshotIfDue();
    return m_export.writeDeviceFile();
}

// Works in three steps: identifiers for local records, the newest snapshot, then the catalogue's
// name. A failure on the way leaves the name unset, so setUp() starts the join afresh.
Result<void, SyncError> MirrorEngine::join()
{
    // Every local record gets its sync identifier first, so a snapshot or journal naming the
    // same object (a catalogue restored on two computers) lands on it instead of beside it.
    if (!m_store.freshContext())
        return fail(SyncError{SyncError::Kind::store, {}, {}});
    SyncState& state = m_store.state();
    if (auto begun = state.begin(); !begun)
        return begun;
    for (const EntityDescription& entity : m_store.container().schema().entities()) {
        auto records = m_store.context().fetchRecords(entity.name);
        if (!records) {
            state.rollback();
            return fail(SyncError{SyncError::Kind::store, {}, records.error().message});
        }
        // Called for its effect, the identifier it gives the record; the result is not needed. All
        // of them belong to one transaction, undone as a whole if an entity cannot be fetched.
        for (Record* record : *records)
            m_store.objectOf(record);
    }
    if (auto committed = state.commit(); !committed)
        return committed;

    // The newest snapshot of the folder, then the journals after it (importChanges).
    if (const std::optional<SyncSegment::Contents> snapshot = m_import.newestSnapshot([](const auto&) { return true; })) {
        ImportOutcome outcome;
        if (auto applied = m_snapshotJoin.apply(*snapshot, outcome); !applied)
            return applied;
    }
    const auto bytes = m_folder.read(QLatin1String(SyncNames::formatFileName), SyncDescriptions::maximumSize);
    if (!bytes)
        return fail(MirrorFolder::readError(bytes.error(), QLatin1String(SyncNames::formatFileName)));
    const std::optional<SyncDescriptions::Format> read = SyncDescriptions::readFormat(*bytes);
    if (!read)
        return fail(SyncError{SyncError::Kind::segmentUnreadable, {}, QStringLiteral("format.json")});
    // The date goes in before the name, as a name in the state tells setUp() that the join is
    // done.
    if (auto set = state.setMeta(QStringLiteral("catalogueCreated"), QString::number(read->created)); !set)
        return set;
    return state.setMeta(QStringLiteral("catalogue"), read->catalogue);
}

Result<int, SyncError> MirrorEngine::flush()
{
    // Before setUp() there is no stop reason, so a plain store error stands in for it.
    if (!m_running)
        return fail(m_stopReason.value_or(SyncError{SyncError::Kind::store, {}, {}}));
    return m_export.flush();
}

Result<void, SyncError> MirrorEngine::writeSnapshot()
{
    // A stopped mirror writes no snapshot either, so a folder that was reset or holds a newer
    // format is left as it is.
    if (!m_running)
        return fail(m_stopReason.value_or(SyncError{SyncError::Kind::store, {}, {}}));
    return m_export.writeSnapshot();
}

// Goes through the other computers' journals one after the other and gathers the results in one
// outcome. The first fault is kept and the rest of the journals are still read.
MirrorEngine::ImportOutcome MirrorEngine::importChanges()
{
    ImportOutcome outcome;
    if (!m_running) {
        outcome.fault = m_stopReason.value_or(SyncError{SyncError::Kind::store, {}, {}});
        return outcome;
    }
    if (auto checked = checkFolder(); !checked) {
        outcome.fault = checked.error();
        return outcome;
    }
    for (const MirrorFolder::Item& item : m_folder.list(QLatin1String(SyncNames::journalFolder), MirrorFolder::Kinds::everything)) {
        const QString& device = item.name;
        // Our own journal is skipped, and so is a name that is no device identifier; survey()
        // counts the latter as a stranger.
        if (!SyncNames::isDeviceIdentifier(device) || device == m_store.state().device())
            continue;
        if (item.kind != MirrorFolder::ItemKind::folder) {
            // A link in a journal's place: never followed, and said.
            if (!outcome.fault)
                outcome.fault = SyncError{SyncError::Kind::foreignItem, device, MirrorFolder::journalOf(device)};
            continue;
        }
        if (auto done = m_import.importDevice(device, outcome); !done) {
            (void)failed(done.error());
            if (!outcome.fault)
                outcome.fault = done.error();
            // After a stop or an interruption the call ends here, without the thumbnails, notices,
            // healing and device file below.
            if (!m_running || done.error().kind == SyncError::Kind::interrupted)
                return outcome;
        }
    }
    m_import.applyArrivedThumbnails();
    m_notices += m_import.takeNotices();
    if (auto healed = m_export.healJournal(false); healed && *healed)
        m_notices.append({MirrorNotice::Kind::journalRewritten, {}});
    // Applied segments move this computer's cursors. The others read them in the device file
    // before they prune their journals, so it is written again when there is news.
    if (outcome.segments > 0)
        (void)m_export.writeDeviceFile();
    return outcome;
}

// Looks without writing to the folder. Before the state is open it still lists the devices, with
// nothing applied and none marked as this computer.
SyncFolderSurvey MirrorEngine::survey()
{
    SyncFolderSurvey survey;
    if (!m_folder.cloudFolderIsDirectory())
        survey.folderState = SyncFolderSurvey::FolderState::missing;
    else if (!QFileInfo(m_folder.cloudFolder()).isWritable())
        survey.folderState = SyncFolderSurvey::FolderState::notWritable;
    else
        survey.folderState = m_stopReason ? SyncFolderSurvey::FolderState::stopped : SyncFolderSurvey::FolderState::available;
    // A link or a special file is a stranger whatever its name.
    auto countStrangers = [&](const QString& folder, const std::function<bool(const MirrorFolder::Item&)>& isOurs) {
        for (const MirrorFolder::Item& item : m_folder.list(folder, MirrorFolder::Kinds::everything)) {
            if (item.kind == MirrorFolder::ItemKind::other) {
                ++survey.unknownFiles;
                continue;
            }
            if (isOurs(item))
                continue;
            switch (SyncNames::classify(item.name)) {
            case SyncNames::Stranger::conflictCopy:
                ++survey.conflictCopies;
                break;
            case SyncNames::Stranger::foreign:
                ++survey.unknownFiles;
                break;
            case SyncNames::Stranger::inProgress:
                break;
            }
        }
    };
    const QStringList ours{QLatin1String(SyncNames::formatFileName), QLatin1String(SyncNames::devicesFolder),
                           QLatin1String(SyncNames::journalFolder), QLatin1String(SyncNames::snapshotsFolder),
                           QLatin1String(SyncNames::thumbnailsFolder)};
    using Item = MirrorFolder::Item;
    using Kind = MirrorFolder::ItemKind;
    countStrangers(QString(), [&](const Item& item) {
        // The format file must be a file and the four other names must not be. A folder bearing
        // the format file's name gives false == true and is counted as a stranger, as is a plain
        // file bearing the devices folder's name.
        return ours.contains(item.name) && (item.kind == Kind::file) == (item.name == QLatin1String(SyncNames::formatFileName));
    });
    countStrangers(QLatin1String(SyncNames::devicesFolder),
                   [](const Item& item) { return item.kind == Kind::file && SyncNames::deviceOfFileName(item.name); });
    countStrangers(QLatin1String(SyncNames::snapshotsFolder),
                   [](const Item& item) { return item.kind == Kind::file && SyncNames::snapshotOf(item.name); });
    countStrangers(QLatin1String(SyncNames::thumbnailsFolder),
                   [](const Item& item) { return item.kind == Kind::file && SyncNames::isThumbnailName(item.name); });
    countStrangers(QLatin1String(SyncNames::journalFolder),
                   [](const Item& item) { return item.kind == Kind::folder && SyncNames::isDeviceIdentifier(item.name); });
    const bool hasState = m_store.hasState();
    const QString self = hasState ? m_store.state().device() : QString();
    for (const QString& device : m_folder.names(QLatin1String(SyncNames::journalFolder), MirrorFolder::Kinds::folders)) {
        if (!SyncNames::isDeviceIdentifier(device))
            continue;
        const QString journal = MirrorFolder::journalOf(device);
        countStrangers(journal, [](const Item& item) { return item.kind == Kind::file && SyncNames::segmentSequence(item.name); });
        SyncFolderSurvey::Device entry;
        entry.device = device;
        entry.isThisComputer = device == self;
        QList<qint64> sequences;
        for (const QString& name : m_folder.names(journal, MirrorFolder::Kinds::files))
            if (const std::optional<qint64> sequence = SyncNames::segmentSequence(name))
                sequences.append(*sequence);
        // The gap test below compares neighbours, so it needs the sequences in rising order.
        std::sort(sequences.begin(), sequences.end());
        entry.lastSequence = sequences.isEmpty() ? 0 : sequences.last();
        entry.applied = !hasState ? 0
            : entry.isThisComputer ? m_store.state().meta(QStringLiteral("sequence")).toLongLong()
                                   : m_store.state().cursor(device);
        // With 3 applied and files 2, 4 and 6 in the journal, 2 is skipped, 4 is the one expected,
        // and 6 comes where 5 was expected: two pending segments and a gap.
        qint64 expected = entry.applied + 1;
        for (qint64 sequence : std::as_const(sequences)) {
            if (sequence <= entry.applied)
                continue;
            ++entry.pendingSegments;
            if (sequence != expected)
                entry.hasGap = true;
            expected = sequence + 1;
        }
        if (const auto bytes = m_folder.read(MirrorFolder::descriptionOf(device), SyncDescriptions::maximumSize))
            if (const auto read = SyncDescriptions::readDevice(*bytes))
                entry.lastChange = QDateTime::fromMSecsSinceEpoch(read->updated);
        survey.devices.append(entry);
    }
    survey.pendingThumbnails = hasState ? int(m_store.state().pending().size()) : 0;
    return survey;
}
