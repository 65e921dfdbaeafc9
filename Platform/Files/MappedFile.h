#pragma once

#include "Core/Result.h"
#include "Files/FileError.h"

#include <QString>

#include <cstddef>
#include <cstdint>
#include <limits>
#include <span>
#include <string_view>

// A file mapped read-only into memory. Readers work on its bytes directly, without copying.
// An empty file maps to an empty span. Move-only; unmapped on destruction.
class MappedFile {
public:
    MappedFile() = default;
    MappedFile(MappedFile&& other) noexcept;
    MappedFile& operator=(MappedFile&& other) noexcept;
    MappedFile(const MappedFile&) = delete;
    MappedFile& operator=(const MappedFile&) = delete;
    ~MappedFile();

    // Fails with tooLarge when the file is larger than maxSize bytes (checked before mapping).
    static Result<MappedFile, FileError> open(const QString& path,
                                              std::uint64_t maxSize = std::numeric_limits<std::uint64_t>::max());

    const std::byte* data() const { return static_cast<const std::byte*>(m_data); }
    std::size_t size() const { return m_size; }
    std::span<const std::byte> bytes() const { return {data(), m_size}; }
    std::string_view text() const { return {static_cast<const char*>(m_data), m_size}; }

private:
    void reset();

    void* m_data = nullptr;
    std::size_t m_size = 0;
};
