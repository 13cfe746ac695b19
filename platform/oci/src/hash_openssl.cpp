// The salted password hashes' primitives from OpenSSL.
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include "ocisub.hpp"

namespace ocisub {

bool random_bytes(unsigned char *out, int size) {
    // RAND_bytes may fail with -1 as well as 0, so a plain truth test would take an error for
    // success.
    return RAND_bytes(out, size) == 1;
}

bool pbkdf2_hmac_sha256(const std::string &password, const unsigned char *salt, int salt_size, int iterations,
                        unsigned char *hash, int hash_size) {
    return PKCS5_PBKDF2_HMAC(password.data(), static_cast<int>(password.size()), salt, salt_size, iterations,
                             EVP_sha256(), hash_size, hash) == 1;
}

// The time taken depends on size, not on where the bytes first differ; both buffers must hold size
// bytes.
bool same_bytes(const void *a, const void *b, size_t size) {
    return CRYPTO_memcmp(a, b, size) == 0;
}

}  // namespace ocisub
