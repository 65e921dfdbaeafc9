/*
 * open() checks a file, maps it whole and hands the mapping to a MappedFile, which keeps it as a
 * pointer and a size. A null pointer with size 0 stands for an empty file and for a moved-from
 * object alike; reset(), shared by the destructor and move assignment, then has nothing to unmap.
 */
#include "Files/MappedFile.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

MappedFile::MappedFile(MappedFile&& other) noexcept
    : m_data(other.m_data), m_size(other.m_size)
{
    // Emptied so that a single object unmaps the memory.
    other.m_data = nullptr;
    other.m_size = 0;
}

MappedFile& MappedFile::operator=(MappedFile&& other) noexcept
{
    // Without this test a self-move would unmap the bytes it is about to take.
    if (this != &other) {
        reset();
        m_data = other.m_data;
        m_size = other.m_size;
        other.m_data = nullptr;
        other.m_size = 0;
    }
    return *this;
}

MappedFile::~MappedFile() { reset(); }

void MappedFile::reset()
{
    if (m_data && m_size > 0)
        ::munmap(m_data, m_size);
    m_data = nullptr;
    m_size = 0;
}

Result<MappedFile, FileError> MappedFile::open(const QString& path, std::uint64_t maxSize)
{
    const QByteArray native = QFile::encodeName(path);
    const int fd = ::open(native.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        const int error = errno;
        return fail(FileError{error == ENOENT ? FileError::Kind::notFound : FileError::Kind::notReadable, path, error});
    }
    struct stat info {};
    // Asked of the descriptor rather than the path, so the answer is about the file just opened.
    if (::fstat(fd, &info) != 0) {
        const int error = errno;
        ::close(fd);
        return fail(FileError{FileError::Kind::notReadable, path, error});
    }
    if (!S_ISREG(info.st_mode)) {
        ::close(fd);
        return fail(FileError{FileError::Kind::notReadable, path, 0});
    }
    const auto size = static_cast<std::uint64_t>(info.st_size);
    if (size > maxSize || size > std::numeric_limits<std::size_t>::max()) {
        ::close(fd);
        return fail(FileError{FileError::Kind::tooLarge, path, 0});
    }
    MappedFile file;
    // mmap refuses a length of 0, so an empty file keeps the null pointer.
    if (size > 0) {
        void* data = ::mmap(nullptr, static_cast<std::size_t>(size), PROT_READ, MAP_PRIVATE, fd, 0);
        if (data == MAP_FAILED) {
            const int error = errno;
            ::close(fd);
            return fail(FileError{FileError::Kind::notReadable, path, error});
        }
        ::madvise(data, static_cast<std::size_t>(size), MADV_SEQUENTIAL);
        file.m_data = data;
        file.m_size = static_cast<std::size_t>(size);
    }
    ::close(fd);
    // The mapping outlives the descriptor closed above.
    return file;
}
