// OpenSSL's libcrypto, opened on the first encryption, key derivation or random draw (see
// LazyLibrary). Elsewhere it is linked.

#ifdef UPDATER_LAZY_LIBRARIES

#include "Updater.Core/Platform/LazyLibrary.h"

#include <dlfcn.h>

// The stand-ins stay inside the program: a linked library that calls the real function (one
// linking OpenSSL itself) keeps calling it directly.
#pragma GCC visibility push(hidden)
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/opensslv.h>
#include <openssl/rand.h>

static_assert(OPENSSL_VERSION_MAJOR == 3, "the file name below is OpenSSL 3's");

namespace {

// Before anything else: set up without OpenSSL's exit handler (see OpenSslExit).
void SkipExitCleanup(void* handle)
{
    if (auto* initialize = reinterpret_cast<decltype(&::OPENSSL_init_crypto)>(dlsym(handle, "OPENSSL_init_crypto")))
        initialize(OPENSSL_INIT_NO_ATEXIT, nullptr);
}

Updater::Core::Platform::LazyLibrary crypto("libcrypto.so.3", &SkipExitCleanup);

} // namespace

extern "C" {

int OPENSSL_init_crypto(uint64_t options, const OPENSSL_INIT_SETTINGS* settings)
{
    UPDATER_LAZY_FUNCTION(crypto, OPENSSL_init_crypto);
    return imported(options, settings);
}

const EVP_CIPHER* EVP_aes_256_cbc()
{
    UPDATER_LAZY_FUNCTION(crypto, EVP_aes_256_cbc);
    return imported();
}

const EVP_CIPHER* EVP_aes_256_gcm()
{
    UPDATER_LAZY_FUNCTION(crypto, EVP_aes_256_gcm);
    return imported();
}

const EVP_MD* EVP_sha256()
{
    UPDATER_LAZY_FUNCTION(crypto, EVP_sha256);
    return imported();
}

EVP_CIPHER_CTX* EVP_CIPHER_CTX_new()
{
    UPDATER_LAZY_FUNCTION(crypto, EVP_CIPHER_CTX_new);
    return imported();
}

void EVP_CIPHER_CTX_free(EVP_CIPHER_CTX* context)
{
    UPDATER_LAZY_FUNCTION(crypto, EVP_CIPHER_CTX_free);
    imported(context);
}

int EVP_CIPHER_CTX_ctrl(EVP_CIPHER_CTX* context, int type, int argument, void* pointer)
{
    UPDATER_LAZY_FUNCTION(crypto, EVP_CIPHER_CTX_ctrl);
    return imported(context, type, argument, pointer);
}

int EVP_CipherInit_ex(EVP_CIPHER_CTX* context, const EVP_CIPHER* cipher, ENGINE* engine, const unsigned char* key,
                      const unsigned char* iv, int encrypt)
{
    UPDATER_LAZY_FUNCTION(crypto, EVP_CipherInit_ex);
    return imported(context, cipher, engine, key, iv, encrypt);
}

int EVP_CipherUpdate(EVP_CIPHER_CTX* context, unsigned char* out, int* outLength, const unsigned char* in, int inLength)
{
    UPDATER_LAZY_FUNCTION(crypto, EVP_CipherUpdate);
    return imported(context, out, outLength, in, inLength);
}

int EVP_CipherFinal_ex(EVP_CIPHER_CTX* context, unsigned char* out, int* outLength)
{
    UPDATER_LAZY_FUNCTION(crypto, EVP_CipherFinal_ex);
    return imported(context, out, outLength);
}

int EVP_EncryptInit_ex(EVP_CIPHER_CTX* context, const EVP_CIPHER* cipher, ENGINE* engine, const unsigned char* key,
                       const unsigned char* iv)
{
    UPDATER_LAZY_FUNCTION(crypto, EVP_EncryptInit_ex);
    return imported(context, cipher, engine, key, iv);
}

int EVP_EncryptUpdate(EVP_CIPHER_CTX* context, unsigned char* out, int* outLength, const unsigned char* in, int inLength)
{
    UPDATER_LAZY_FUNCTION(crypto, EVP_EncryptUpdate);
    return imported(context, out, outLength, in, inLength);
}

int EVP_EncryptFinal_ex(EVP_CIPHER_CTX* context, unsigned char* out, int* outLength)
{
    UPDATER_LAZY_FUNCTION(crypto, EVP_EncryptFinal_ex);
    return imported(context, out, outLength);
}

int EVP_DecryptInit_ex(EVP_CIPHER_CTX* context, const EVP_CIPHER* cipher, ENGINE* engine, const unsigned char* key,
                       const unsigned char* iv)
{
    UPDATER_LAZY_FUNCTION(crypto, EVP_DecryptInit_ex);
    return imported(context, cipher, engine, key, iv);
}

int EVP_DecryptUpdate(EVP_CIPHER_CTX* context, unsigned char* out, int* outLength, const unsigned char* in, int inLength)
{
    UPDATER_LAZY_FUNCTION(crypto, EVP_DecryptUpdate);
    return imported(context, out, outLength, in, inLength);
}

int EVP_DecryptFinal_ex(EVP_CIPHER_CTX* context, unsigned char* out, int* outLength)
{
    UPDATER_LAZY_FUNCTION(crypto, EVP_DecryptFinal_ex);
    return imported(context, out, outLength);
}

int PKCS5_PBKDF2_HMAC(const char* password, int passwordLength, const unsigned char* salt, int saltLength, int iterations,
                      const EVP_MD* digest, int keyLength, unsigned char* out)
{
    UPDATER_LAZY_FUNCTION(crypto, PKCS5_PBKDF2_HMAC);
    return imported(password, passwordLength, salt, saltLength, iterations, digest, keyLength, out);
}

int RAND_bytes(unsigned char* buffer, int count)
{
    UPDATER_LAZY_FUNCTION(crypto, RAND_bytes);
    return imported(buffer, count);
}

void OPENSSL_cleanse(void* pointer, size_t length)
{
    UPDATER_LAZY_FUNCTION(crypto, OPENSSL_cleanse);
    imported(pointer, length);
}

} // extern "C"

#pragma GCC visibility pop

#endif
