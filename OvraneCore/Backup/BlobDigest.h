#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>

#include <cstdint>
#include <optional>
#include <span>

// The name of a thumbnail blob: the SHA-256 of its bytes as 64 lower-case hexadecimal digits.
struct BlobDigest {
    QString value;

    // Nil unless the text is exactly 64 characters of 0-9 and a-f.
    static std::optional<BlobDigest> fromText(const QString& text);
    static bool isValid(QStringView text);
    // The digest of the bytes (hardware-accelerated SHA-256 of libcrypto).
    static BlobDigest of(QByteArrayView bytes);
    // The digest given as its 32 bytes.
    static BlobDigest fromBytes(std::span<const std::uint8_t, 32> digest);

    QString description() const { return value; }
    bool operator==(const BlobDigest&) const = default;
};

inline size_t qHash(const BlobDigest& digest, size_t seed = 0)
{
    return qHash(digest.value, seed);
}
