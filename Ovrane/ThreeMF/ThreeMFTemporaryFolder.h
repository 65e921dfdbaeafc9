#pragma once

#include "Core/Result.h"
#include "ThreeMF/ThreeMFDecoderError.h"

#include <QString>

#include <chrono>

// The private folder one 3MF extraction works in: "Ovrane-3MF-<UUID>" in the user's temporary
// directory (mode 0700), holding the package folder "paquet". The folder is locked (flock)
// while its owner lives and removed, with everything in it, when the owner is destroyed, so
// it goes on every path out of a decoding run. Folders that a crash left behind are swept by
// the first extraction of the next process; a locked folder belongs to a live process and is
// never touched. Move-only.
class ThreeMFTemporaryFolder {
public:
    static constexpr const char* namePrefix = "Ovrane-3MF-";
    static constexpr const char* packageFolderName = "paquet";

    // Creates a new folder and its package folder (sweeping leftovers first, once a process).
    static Result<ThreeMFTemporaryFolder, ThreeMFDecoderError> create();

    ThreeMFTemporaryFolder(ThreeMFTemporaryFolder&& other) noexcept;
    ThreeMFTemporaryFolder& operator=(ThreeMFTemporaryFolder&& other) noexcept;
    ThreeMFTemporaryFolder(const ThreeMFTemporaryFolder&) = delete;
    ThreeMFTemporaryFolder& operator=(const ThreeMFTemporaryFolder&) = delete;
    ~ThreeMFTemporaryFolder();

    const QString& path() const { return m_path; }
    QString packagePath() const;

    // Removes the folder now; a failure is ignored.
    void remove();

    // Removes the folders of this user named with the prefix in the temporary directory that
    // no live process holds and that are older than minimumAge. Returns how many went.
    static int sweepLeftovers(std::chrono::seconds minimumAge = std::chrono::seconds(60));

private:
    ThreeMFTemporaryFolder(QString path, int lockDescriptor) : m_path(std::move(path)), m_lock(lockDescriptor) {}

    QString m_path;
    int m_lock = -1;
};
