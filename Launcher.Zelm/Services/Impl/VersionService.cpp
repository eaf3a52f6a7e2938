#include "Launcher.Zelm/Services/Impl/VersionService.h"

#include "Launcher.Zelm/Util/ProgramFolder.h"

#include "Updater.Core/Common/Exceptions.h"
#include "Updater.Core/Common/Tasks.h"
#include "Updater.Core/Logging/Log.h"
#include "Updater.Core/Platform/FileCopy.h"
#include "Updater.Core/Platform/Utf8.h"

#include <QFile>

#include <array>
#include <system_error>

namespace Launcher::Zelm::Services::Impl {

using Enums::Languages;
using Updater::Core::Common::IOException;
using Updater::Core::Common::Tasks;
using Updater::Core::Logging::Log;

namespace {

constexpr const char* SettingsFileName = "version.dat";
constexpr const char* LanguageFileName = "languagedata_en.loc";

std::string PathText(const std::filesystem::path& path)
{
    return Updater::Core::Platform::Utf8::FromPath(path);
}

// A missing file is an ordinary false with no error code; the exception is for cases where the
// question cannot be answered, such as a folder without access rights.
bool FileExists(const std::filesystem::path& path)
{
    std::error_code ec;
    const bool exists = std::filesystem::exists(path, ec);
    if (ec)
        throw IOException("Cannot access '" + PathText(path) + "': " + ec.message());
    return exists;
}

// Lowest byte first whatever the machine's own order: 258 (0x102) becomes 02 01 00 00. The shifts
// work on the unsigned form, so -1 simply becomes FF FF FF FF.
void WriteInt32(std::array<char, 12>& bytes, std::size_t offset, std::int32_t value)
{
    const auto u = static_cast<std::uint32_t>(value);
    for (std::size_t i = 0; i < 4; ++i)
        bytes[offset + i] = static_cast<char>((u >> (8 * i)) & 0xFFU);
}

std::int32_t ReadInt32(const QByteArray& bytes, qsizetype offset)
{
    std::uint32_t u = 0;
    // The cast through unsigned char stops sign extension: where char is signed, a byte 0xFF would
    // otherwise widen to 0xFFFFFFFF and overwrite the higher bytes.
    for (qsizetype i = 0; i < 4; ++i)
        u |= static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[offset + i])) << (8 * i);
    return static_cast<std::int32_t>(u);
}

} // namespace

VersionService::VersionService() = default;

VersionService::VersionService(std::filesystem::path programFolder) : programFolder_(std::move(programFolder)) {}

std::optional<std::int32_t> VersionService::CurrentVersion() const
{
    std::lock_guard lock(stateMutex_);
    return currentVersion_;
}

std::optional<Languages> VersionService::LauncherLanguage() const
{
    std::lock_guard lock(stateMutex_);
    return launcherLanguage_;
}

void VersionService::SetLauncherLanguage(std::optional<Languages> value)
{
    std::lock_guard lock(stateMutex_);
    launcherLanguage_ = value;
}

std::optional<Languages> VersionService::ClientLanguage() const
{
    std::lock_guard lock(stateMutex_);
    return clientLanguage_;
}

void VersionService::SetClientLanguage(std::optional<Languages> value)
{
    std::lock_guard lock(stateMutex_);
    clientLanguage_ = value;
}

QFuture<void> VersionService::InitAsync()
{
    return Tasks::Run([this] { Load(); });
}

QFuture<void> VersionService::SaveSettings()
{
    return Tasks::Run([this] { Save(); });
}

QFuture<void> VersionService::SaveCurrentVersion(std::int32_t version)
{
    {
        // The inner scope releases the lock before the save is queued, because Save locks the same
        // non-recursive mutex. Readers see the new version before it is on disk.
        std::lock_guard lock(stateMutex_);
        currentVersion_ = version;
    }
    return SaveSettings();
}

QFuture<void> VersionService::EnsureClientLanguage()
{
    return Tasks::Run([this] {
        // Reads the file only when no client language is known yet. That Load also replaces the
        // version and launcher language in memory with the values in the file.
        if (!ClientLanguage().has_value())
            Load();
        CopyClientLanguage();
    });
}

std::filesystem::path VersionService::ProgramFolder() const
{
    return programFolder_.value_or(Util::ProgramFolder::Path());
}

std::filesystem::path VersionService::SettingsPath() const
{
    return ProgramFolder() / SettingsFileName;
}

void VersionService::Load()
{
    const auto path = SettingsPath();
    std::lock_guard fileLock(fileMutex_);
    // Without a file the fields keep what they held, so they stay empty on a first start.
    if (!FileExists(path))
        return;

    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw IOException("Cannot open '" + PathText(path) + "': " + file.errorString().toStdString());
    const qint64 size = file.size();
    if (size > MaxFileSize) {
        Log::Error("Файл настроек версии слишком большой: {FileSize} байт. Ожидалось не более 12 байт.",
                   static_cast<std::int64_t>(size));
        return;
    }
    // Asks for 13 bytes, one more than allowed, so that a file that has grown since the size check
    // shows up as too long instead of being cut to 12 bytes unnoticed.
    const QByteArray bytes = file.read(MaxFileSize + 1);
    if (file.error() != QFileDevice::NoError)
        throw IOException("Cannot read '" + PathText(path) + "': " + file.errorString().toStdString());
    if (bytes.size() > MaxFileSize) { // grew after the size check
        Log::Error("Файл настроек версии слишком большой: {FileSize} байт. Ожидалось не более 12 байт.",
                   static_cast<std::int64_t>(file.size()));
        return;
    }

    // A field is read only when all four of its bytes are there; shorter tails are ignored.
    std::lock_guard stateLock(stateMutex_);
    // A 10-byte file sets the version from bytes 0 to 3 and the launcher language from bytes 4 to
    // 7, and leaves the client language as it was. An empty file changes nothing.
    if (bytes.size() >= 4)
        currentVersion_ = ReadInt32(bytes, 0);
    if (bytes.size() >= 8)
        launcherLanguage_ = static_cast<Languages>(ReadInt32(bytes, 4));
    if (bytes.size() >= 12)
        clientLanguage_ = static_cast<Languages>(ReadInt32(bytes, 8));
}

void VersionService::Save()
{
    const auto path = SettingsPath();
    std::lock_guard fileLock(fileMutex_);

    std::error_code ec;
    std::filesystem::create_directories(path.parent_path(), ec);
    if (ec)
        throw IOException("Cannot create '" + PathText(path.parent_path()) + "': " + ec.message());

    std::array<char, 12> bytes{};
    {
        // The values are copied under the lock and written after it is released, so getters never
        // wait for the disk. An unset version is stored as 0 and an unset language as Ru; a later
        // Load therefore finds them set.
        std::lock_guard stateLock(stateMutex_);
        WriteInt32(bytes, 0, currentVersion_.value_or(0));
        WriteInt32(bytes, 4, static_cast<std::int32_t>(launcherLanguage_.value_or(Languages::Ru)));
        WriteInt32(bytes, 8, static_cast<std::int32_t>(clientLanguage_.value_or(Languages::Ru)));
    }

    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw IOException("Cannot open '" + PathText(path) + "': " + file.errorString().toStdString());
    // QFile buffers writes, so a full disk may show only at the flush; the check after close
    // catches an error reported later still.
    if (file.write(bytes.data(), static_cast<qint64>(bytes.size())) != static_cast<qint64>(bytes.size()) ||
        !file.flush())
        throw IOException("Cannot write '" + PathText(path) + "': " + file.errorString().toStdString());
    file.close();
    if (file.error() != QFileDevice::NoError)
        throw IOException("Cannot write '" + PathText(path) + "': " + file.errorString().toStdString());
}

void VersionService::CopyClientLanguage()
{
    const std::string code = ClientLanguage() == Languages::En ? "en" : "ru";
    const auto folder = ProgramFolder();
    const auto source = folder / "lang" / code / LanguageFileName;
    if (!FileExists(source)) {
        Log::Error("Не найден файл локализации для языка {Language}.", code);
        return;
    }
    const auto target = folder / "ads" / LanguageFileName;
    Updater::Core::Platform::FileCopy::Overwrite(source, target);
}

} // namespace Launcher::Zelm::Services::Impl
