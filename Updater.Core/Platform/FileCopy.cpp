#include "Updater.Core/Platform/FileCopy.h"

#include "Updater.Core/Common/Exceptions.h"
#include "Updater.Core/Platform/Utf8.h"
#include "Updater.Core/Platform/Win32Exception.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <system_error>
#endif

namespace Updater::Core::Platform {

namespace {

[[noreturn]] void Fail(const std::filesystem::path& from, const std::filesystem::path& to, const std::string& reason)
{
    throw Common::IOException("Cannot copy '" + Utf8::Display(from) + "' to '" + Utf8::Display(to) + "': " + reason);
}

} // namespace

void FileCopy::Overwrite(const std::filesystem::path& from, const std::filesystem::path& to)
{
#ifdef _WIN32
    if (!CopyFileW(from.c_str(), to.c_str(), FALSE))
        Fail(from, to, Win32Exception::SystemMessage(static_cast<int>(GetLastError())));
#else
    std::error_code error;
    std::filesystem::copy_file(from, to, std::filesystem::copy_options::overwrite_existing, error);
    if (error)
        Fail(from, to, error.message());
#endif
}

} // namespace Updater::Core::Platform
