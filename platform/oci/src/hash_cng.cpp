// The salted password hashes' primitives from Windows' own cryptography
// (CNG): the same PBKDF2-HMAC-SHA256, so a database made on either platform
// logs on with the same password on the other.
#include <windows.h>

#include <bcrypt.h>

#include "ocisub.hpp"

namespace ocisub {

bool random_bytes(unsigned char *out, int size) {
    return size >= 0 &&
           BCRYPT_SUCCESS(BCryptGenRandom(nullptr, out, static_cast<ULONG>(size), BCRYPT_USE_SYSTEM_PREFERRED_RNG));
}

// A count below one derives nothing: refused, whatever a stored row says.
bool pbkdf2_hmac_sha256(const std::string &password, const unsigned char *salt, int salt_size, int iterations,
                        unsigned char *hash, int hash_size) {
    if (iterations < 1 || salt_size < 0 || hash_size < 1) return false;
    BCRYPT_ALG_HANDLE hmac = nullptr;
    if (!BCRYPT_SUCCESS(
            BCryptOpenAlgorithmProvider(&hmac, BCRYPT_SHA256_ALGORITHM, nullptr, BCRYPT_ALG_HANDLE_HMAC_FLAG)))
        return false;
    auto *key = reinterpret_cast<PUCHAR>(const_cast<char *>(password.data()));
    NTSTATUS status = BCryptDeriveKeyPBKDF2(hmac, key, static_cast<ULONG>(password.size()), const_cast<PUCHAR>(salt),
                                            static_cast<ULONG>(salt_size), static_cast<ULONGLONG>(iterations), hash,
                                            static_cast<ULONG>(hash_size), 0);
    BCryptCloseAlgorithmProvider(hmac, 0);
    return BCRYPT_SUCCESS(status);
}

// Compares every byte whatever the first difference, so the time taken
// tells nothing about the stored hash.
bool same_bytes(const void *a, const void *b, size_t size) {
    const auto *x = static_cast<const volatile unsigned char *>(a);
    const auto *y = static_cast<const volatile unsigned char *>(b);
    unsigned char difference = 0;
    for (size_t i = 0; i < size; ++i) difference |= x[i] ^ y[i];
    return difference == 0;
}

}  // namespace ocisub
