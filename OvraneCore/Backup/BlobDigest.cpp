/*
 * Makes and checks blob names: of() hashes the bytes and passes the result to fromBytes(), while
 * fromText() accepts only text that isValid() approves.
 */
#include "Backup/BlobDigest.h"

#include "Crypto/Sha256.h"

bool BlobDigest::isValid(QStringView text)
{
    if (text.size() != 64)
        return false;
    for (QChar c : text) {
        const char16_t u = c.unicode();
        if (!((u >= '0' && u <= '9') || (u >= 'a' && u <= 'f')))
            return false;
    }
    return true;
}

std::optional<BlobDigest> BlobDigest::fromText(const QString& text)
{
    if (!isValid(text))
        return std::nullopt;
    return BlobDigest{text};
}

BlobDigest BlobDigest::of(QByteArrayView bytes)
{
    return fromBytes(Sha256::of(bytes));
}

BlobDigest BlobDigest::fromBytes(std::span<const std::uint8_t, 32> digest)
{
    static const char hex[] = "0123456789abcdef";
    QString text(64, Qt::Uninitialized);
    QChar* out = text.data();
    // High half first: byte 0xA7 gives 'a' then '7', so 32 bytes fill exactly the 64 characters
    // allocated above.
    for (const std::uint8_t byte : digest) {
        *out++ = QLatin1Char(hex[byte >> 4]);
        *out++ = QLatin1Char(hex[byte & 15]);
    }
    return BlobDigest{text};
}
