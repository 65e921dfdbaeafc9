#include "Backup/BlobDigest.h"

#include <openssl/evp.h>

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
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    // One-shot digest: no context kept, safe on any thread.
    EVP_Digest(bytes.data(), size_t(bytes.size()), digest, &length, EVP_sha256(), nullptr);
    static const char hex[] = "0123456789abcdef";
    QString text(int(length) * 2, Qt::Uninitialized);
    QChar* out = text.data();
    for (unsigned int i = 0; i < length; ++i) {
        *out++ = QLatin1Char(hex[digest[i] >> 4]);
        *out++ = QLatin1Char(hex[digest[i] & 15]);
    }
    return BlobDigest{text};
}
