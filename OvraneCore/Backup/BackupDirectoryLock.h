#pragma once

#include <QString>

// Keeps writing, rotation, pruning and deletion in one backup directory apart, between the
// threads of this process and between processes: an exclusive lock on the hidden file
// ".ovrane-backup.lock" of the directory, held while the object lives. Without it a pruning
// could remove the blobs of a backup whose manifest is not written yet.
class BackupDirectoryLock {
public:
    // Blocks until the lock is held. When the lock file cannot be made the lock is not held
    // (isHeld() false) and the caller goes on as it would have without one.
    explicit BackupDirectoryLock(const QString& directory);
    ~BackupDirectoryLock();
    BackupDirectoryLock(const BackupDirectoryLock&) = delete;
    BackupDirectoryLock& operator=(const BackupDirectoryLock&) = delete;

    bool isHeld() const { return m_fd >= 0; }

    static constexpr const char* fileName = ".ovrane-backup.lock";

private:
    int m_fd = -1;
};
