#include "Updater.Core/Platform/DataProtection.h"

#include "Updater.Core/Cryptography/CryptographicException.h"

#include <climits>
#include <string>

#ifdef _WIN32

#include <windows.h>
#include <wincrypt.h>
#include <dpapi.h>

namespace Updater::Core::Platform {

namespace {

[[noreturn]] void ThrowLastError(const char* function)
{
    throw Cryptography::CryptographicException(std::string(function) + " failed with error " +
                                               std::to_string(GetLastError()) + ".");
}

std::vector<std::uint8_t> Run(bool protect, std::span<const std::uint8_t> input)
{
    // The blob length is a 32-bit DWORD; a larger size would be cut by the cast below.
    if (input.size() > ULONG_MAX)
        throw Cryptography::CryptographicException("The data is too large.");
    DATA_BLOB in{static_cast<DWORD>(input.size()), const_cast<BYTE*>(input.data())};
    DATA_BLOB out{};
    // No description, no entropy, no prompt; without CRYPTPROTECT_LOCAL_MACHINE the scope is the
    // current user.
    const BOOL ok = protect ? CryptProtectData(&in, nullptr, nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &out)
                            : CryptUnprotectData(&in, nullptr, nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &out);
    if (!ok)
        ThrowLastError(protect ? "CryptProtectData" : "CryptUnprotectData");
    std::vector<std::uint8_t> result(out.pbData, out.pbData + out.cbData);
    // After decryption the system's buffer holds the plain data, so it is wiped before the memory
    // goes back.
    if (!protect)
        SecureZeroMemory(out.pbData, out.cbData);
    LocalFree(out.pbData);
    return result;
}

} // namespace

std::vector<std::uint8_t> DataProtection::Protect(std::span<const std::uint8_t> data)
{
    return Run(true, data);
}

std::vector<std::uint8_t> DataProtection::Unprotect(std::span<const std::uint8_t> blob)
{
    return Run(false, blob);
}

} // namespace Updater::Core::Platform

#else

#include "Updater.Core/Cryptography/RandomNumberGenerator.h"
#include "Updater.Core/Platform/Utf8.h"

#include <QStandardPaths>

#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <memory>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Updater::Core::Platform {

namespace {

constexpr std::uint8_t blobVersion = 1;
constexpr std::size_t keySize = 32;
constexpr std::size_t nonceSize = 12;
constexpr std::size_t tagSize = 16;

using Cryptography::CryptographicException;

// A key that is wiped when it goes out of scope.
struct UserKey {
    std::array<std::uint8_t, keySize> Bytes{};
    ~UserKey() { OPENSSL_cleanse(Bytes.data(), Bytes.size()); }
};

[[noreturn]] void ThrowKeyError(const std::string& what, const std::filesystem::path& path, int error = 0)
{
    std::string message = "The data protection key " + what + " '" + Utf8::Display(path) + "'";
    if (error != 0)
        message += ": " + std::string(std::strerror(error));
    throw CryptographicException(message + ".");
}

std::filesystem::path KeyFolder()
{
    const QString config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    if (config.isEmpty())
        throw CryptographicException("The user's configuration folder is unknown.");
    return Utf8::ToPath(config.toStdString()) / "Updater" / "DataProtection";
}

// Walks the path from its root and makes each missing part with mode 0700; parts that exist keep
// the mode they have. For /home/u/.config the calls are for /, /home, /home/u and /home/u/.config.
void CreateFolder(const std::filesystem::path& folder)
{
    std::filesystem::path current;
    for (const auto& part : folder) {
        current /= part;
        if (::mkdir(current.c_str(), S_IRWXU) != 0 && errno != EEXIST)
            ThrowKeyError("folder could not be created:", current, errno);
    }
}

// Reads the key; false when the file does not exist.
bool ReadKey(const std::filesystem::path& path, UserKey& key)
{
    // With O_NOFOLLOW a symbolic link in place of the key file makes the open fail instead of
    // being followed.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT)
            return false;
        ThrowKeyError("file could not be opened:", path, errno);
    }
    // The checks use the open descriptor, so they describe the same file that is read below.
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        const int error = errno;
        ::close(fd);
        ThrowKeyError("file could not be examined:", path, error);
    }
    // The file must be a regular one, owned by the effective user, closed to group and others, and
    // exactly 32 bytes long. Mode 0600 passes; 0640 is refused because of the group's read bit.
    if (!S_ISREG(info.st_mode) || info.st_uid != ::geteuid() || (info.st_mode & (S_IRWXG | S_IRWXO)) != 0 ||
        info.st_size != static_cast<off_t>(keySize)) {
        ::close(fd);
        ThrowKeyError("file is not a private file of this user:", path);
    }
    std::size_t got = 0;
    while (got < keySize) {
        const ssize_t n = ::read(fd, key.Bytes.data() + got, keySize - got);
        if (n < 0 && errno == EINTR)
            continue;
        // Zero means the file ended before 32 bytes were read, which counts as a failure like a
        // read error.
        if (n <= 0) {
            ::close(fd);
            ThrowKeyError("file could not be read:", path);
        }
        got += static_cast<std::size_t>(n);
    }
    ::close(fd);
    return true;
}

// Writes a new key; false when another process created the file first.
bool CreateKey(const std::filesystem::path& path, UserKey& key)
{
    std::vector<std::uint8_t> random = Cryptography::RandomNumberGenerator::GetBytes(keySize);
    std::copy(random.begin(), random.end(), key.Bytes.begin());
    OPENSSL_cleanse(random.data(), random.size());

    std::string temporary = (path.parent_path() / ".user.key.XXXXXX").native();
    const int fd = ::mkostemp(temporary.data(), O_CLOEXEC); // mode 0600
    if (fd < 0)
        ThrowKeyError("file could not be created:", path, errno);
    bool written = ::fchmod(fd, S_IRUSR | S_IWUSR) == 0 &&
                   ::write(fd, key.Bytes.data(), keySize) == static_cast<ssize_t>(keySize) && ::fsync(fd) == 0;
    written = ::close(fd) == 0 && written;
    if (!written) {
        const int error = errno;
        ::unlink(temporary.c_str());
        ThrowKeyError("file could not be written:", path, error);
    }
    // link() never replaces an existing file, so two processes agree on the first key written.
    const bool linked = ::link(temporary.c_str(), path.c_str()) == 0;
    const int error = errno;
    ::unlink(temporary.c_str());
    if (!linked && error != EEXIST)
        ThrowKeyError("file could not be created:", path, error);
    return linked;
}

// Reads the key, and creates it only when the file is missing. If another process wins the race,
// CreateKey gives false and the second read replaces the unused random key with the winner's, so
// both work with the same key.
void LoadOrCreateKey(UserKey& key)
{
    const std::filesystem::path folder = KeyFolder();
    const std::filesystem::path path = folder / "user.key";
    if (ReadKey(path, key))
        return;
    CreateFolder(folder);
    if (CreateKey(path, key))
        return;
    if (!ReadKey(path, key))
        ThrowKeyError("file could not be read:", path);
}

// This text is not stored in the blob: Unprotect builds it again, and a different user id makes
// the tag check fail.
std::string AssociatedData()
{
    return "Updater.DataProtection.v1/uid=" + std::to_string(::geteuid());
}

struct CipherContextDeleter {
    void operator()(EVP_CIPHER_CTX* context) const { EVP_CIPHER_CTX_free(context); }
};

} // namespace

std::vector<std::uint8_t> DataProtection::Protect(std::span<const std::uint8_t> data)
{
    // Keeps the lengths within OpenSSL's int parameters. The blob is 29 bytes longer than the
    // data, so it also stays under the INT_MAX limit that Unprotect sets.
    if (data.size() > static_cast<std::size_t>(INT_MAX) - 64)
        throw CryptographicException("The data is too large.");
    UserKey key;
    LoadOrCreateKey(key);
    // GCM must not use the same nonce twice under one key, so each call draws a new one.
    const std::vector<std::uint8_t> nonce = Cryptography::RandomNumberGenerator::GetBytes(nonceSize);
    const std::string aad = AssociatedData();

    // For 5 bytes of data the blob has 1 + 12 + 5 + 16 = 34 bytes: ciphertext from offset 13, tag
    // from offset 18.
    std::vector<std::uint8_t> blob(1 + nonceSize + data.size() + tagSize);
    blob[0] = blobVersion;
    std::copy(nonce.begin(), nonce.end(), blob.begin() + 1);
    std::uint8_t* cipher = blob.data() + 1 + nonceSize;

    std::unique_ptr<EVP_CIPHER_CTX, CipherContextDeleter> context(EVP_CIPHER_CTX_new());
    int length = 0;
    int last = 0;
    // The order matters: cipher, nonce length, key and nonce, authenticated data (a null output
    // pointer marks it), the data, and the tag only after the final step. The first failing call
    // stops the chain.
    if (!context || EVP_EncryptInit_ex(context.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) != 1 ||
        EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_SET_IVLEN, static_cast<int>(nonceSize), nullptr) != 1 ||
        EVP_EncryptInit_ex(context.get(), nullptr, nullptr, key.Bytes.data(), nonce.data()) != 1 ||
        EVP_EncryptUpdate(context.get(), nullptr, &length, reinterpret_cast<const unsigned char*>(aad.data()),
                          static_cast<int>(aad.size())) != 1 ||
        EVP_EncryptUpdate(context.get(), cipher, &length, data.data(), static_cast<int>(data.size())) != 1 ||
        EVP_EncryptFinal_ex(context.get(), cipher + length, &last) != 1 ||
        EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_GET_TAG, static_cast<int>(tagSize),
                            cipher + data.size()) != 1)
        throw CryptographicException("The data could not be protected.");
    return blob;
}

std::vector<std::uint8_t> DataProtection::Unprotect(std::span<const std::uint8_t> blob)
{
    // Anything shorter than the 29 fixed bytes would make the cipherSize subtraction below wrap
    // around.
    if (blob.size() < 1 + nonceSize + tagSize || blob[0] != blobVersion ||
        blob.size() > static_cast<std::size_t>(INT_MAX))
        throw CryptographicException("The data is invalid.");
    UserKey key;
    LoadOrCreateKey(key);
    const std::string aad = AssociatedData();
    const std::uint8_t* nonce = blob.data() + 1;
    const std::uint8_t* cipher = nonce + nonceSize;
    const std::size_t cipherSize = blob.size() - 1 - nonceSize - tagSize;
    std::vector<std::uint8_t> tag(cipher + cipherSize, cipher + cipherSize + tagSize);

    std::vector<std::uint8_t> plain(cipherSize);
    std::unique_ptr<EVP_CIPHER_CTX, CipherContextDeleter> context(EVP_CIPHER_CTX_new());
    int length = 0;
    int last = 0;
    // Mirrors Protect, but the expected tag is set before the final step, which compares it and
    // fails when nonce, authenticated data, ciphertext or key do not match.
    const bool ok =
        context && EVP_DecryptInit_ex(context.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) == 1 &&
        EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_SET_IVLEN, static_cast<int>(nonceSize), nullptr) == 1 &&
        EVP_DecryptInit_ex(context.get(), nullptr, nullptr, key.Bytes.data(), nonce) == 1 &&
        EVP_DecryptUpdate(context.get(), nullptr, &length, reinterpret_cast<const unsigned char*>(aad.data()),
                          static_cast<int>(aad.size())) == 1 &&
        EVP_DecryptUpdate(context.get(), plain.data(), &length, cipher, static_cast<int>(cipherSize)) == 1 &&
        EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_SET_TAG, static_cast<int>(tagSize), tag.data()) == 1 &&
        EVP_DecryptFinal_ex(context.get(), plain.data() + length, &last) == 1;
    // Decryption has already written bytes that failed authentication into the buffer; they are
    // wiped and not returned.
    if (!ok) {
        OPENSSL_cleanse(plain.data(), plain.size());
        throw CryptographicException("The data is invalid.");
    }
    return plain;
}

} // namespace Updater::Core::Platform

#endif
