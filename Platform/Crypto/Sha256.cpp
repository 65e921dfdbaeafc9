/*
 * Hashes a byte view with a single libcrypto call and returns the digest either as a fixed array
 * or as 32 raw bytes.
 */
#include "Crypto/Sha256.h"

#include <openssl/evp.h>

namespace Sha256 {

Digest of(QByteArrayView bytes)
{
    Digest digest{};
    unsigned int length = 0;
    EVP_Digest(bytes.data(), size_t(bytes.size()), digest.data(), &length, EVP_sha256(), nullptr);
    return digest;
}

QByteArray bytesOf(QByteArrayView bytes)
{
    const Digest digest = of(bytes);
    return QByteArray(reinterpret_cast<const char*>(digest.data()), qsizetype(digest.size()));
}

} // namespace Sha256
