#pragma once

#include "Core/Result.h"
#include "Files/FileError.h"

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <string_view>
#include <vector>

// Writes a file so that readers see either the old file or the whole new one: the bytes go
// to a temporary file in the same folder, which is flushed to disk and renamed over the
// destination by commit(). A writer destroyed or cancelled before commit() removes its
// temporary file and leaves the destination as it was.
class AtomicFileWriter {
public:
    AtomicFileWriter() = default;
    AtomicFileWriter(const AtomicFileWriter&) = delete;
    AtomicFileWriter& operator=(const AtomicFileWriter&) = delete;
    ~AtomicFileWriter();

    Result<void, FileError> open(const QString& destination);
    // Buffered; an error is remembered and returned again by commit().
    Result<void, FileError> write(const void* data, std::size_t size);
    Result<void, FileError> write(std::string_view text) { return write(text.data(), text.size()); }
    // Puts what was written so far on the disk: a long file synced part by part leaves
    // commit() little to wait for, and a writer cancelled between the parts waits for none.
    Result<void, FileError> syncWritten();
    Result<void, FileError> commit();
    void cancel();

    bool isOpen() const { return m_fd >= 0; }
    QString temporaryPath() const { return m_temporaryPath; }

    // The whole file at once.
    static Result<void, FileError> writeFile(const QString& destination, const QByteArray& contents);

private:
    Result<void, FileError> flushBuffer();
    Result<void, FileError> failWith(FileError::Kind kind, int systemError);

    QString m_destination;
    QString m_temporaryPath;
    int m_fd = -1;
    std::vector<char> m_buffer;
    bool m_failed = false;
    FileError m_error;
};
