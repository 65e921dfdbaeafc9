#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <optional>

class BackupCoordinator;
class LibraryViewModel;

// The merge of duplicate records after the cloud brought remote changes, one for the whole
// application: however many catalogue windows hear the notification, one merge runs at a time,
// behind one protective copy, on the state of the window that asked first; the other windows
// only reload (the merge announces the catalogue change when it is done).
class DuplicateMerger : public QObject {
    Q_OBJECT
public:
    struct Operations {
        // Whether the state's duplicate plan has anything to merge.
        std::function<bool(LibraryViewModel&)> hasDuplicates;
        // Computes the plan again and merges it (saving, reloading and reindexing).
        std::function<void(LibraryViewModel&)> mergeDuplicates;
    };
    // Takes the protective copy before a merge; `done` gets whether the merge may go ahead and,
    // when not, the coordinator's error text.
    using ProtectiveCopy = std::function<void(std::function<void(bool, std::optional<QString>)> done)>;

    // `protectiveCopy` empty: merges without a copy (no backup coordinator).
    DuplicateMerger(Operations operations, ProtectiveCopy protectiveCopy, QObject* parent = nullptr);

    // The state's own: its duplicate plan, computed again and merged by its imports.
    static Operations stateOperations();

    // The copy of reason beforeMerge, accepting one younger than an hour.
    static ProtectiveCopy protectiveCopy(BackupCoordinator* backups);
    static constexpr double protectiveCopyMaxAge = 3600;

    // Asks for a merge on behalf of a window's state that has just reloaded. Nothing when the
    // plan is empty, or while a merge is on its way (it computes the plan again just before
    // merging, so it covers this request). A refused copy puts a ProtectionFailure in the
    // asking state's lastError and merges nothing.
    void request(LibraryViewModel& state);
    bool isRunning() const { return m_running; }

signals:
    void finished(bool merged);

private:
    Operations m_operations;
    ProtectiveCopy m_protectiveCopy;
    bool m_running = false;
};
