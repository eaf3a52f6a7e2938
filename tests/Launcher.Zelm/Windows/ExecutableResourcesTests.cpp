// Reads the icon and the manifest back from Launcher.exe (built beside this program) with the
// Win32 resource functions, and lets the system's loader parse the manifest.

#include <windows.h>

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace {

// {8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}
constexpr GUID Windows10 = {0x8e0f7a12, 0xbfb3, 0x4fe8, {0xb9, 0xa5, 0x48, 0xfd, 0x50, 0xa1, 0x5a, 0x9a}};

// The resource types as wide names (the RT_ macros follow the UNICODE setting).
const LPCWSTR IconType = MAKEINTRESOURCEW(3);
const LPCWSTR RawDataType = MAKEINTRESOURCEW(10);
const LPCWSTR IconGroupType = MAKEINTRESOURCEW(14);
const LPCWSTR ManifestType = MAKEINTRESOURCEW(24);
// A resource name, unlike the three types above. Such values are integers packed into a pointer
// and must not be read as strings.
const LPCWSTR ProcessManifest = MAKEINTRESOURCEW(1);

// Swaps the file name of the running test program for Launcher.exe: C:\out\Tests.exe gives
// C:\out\Launcher.exe.
std::wstring LauncherPath()
{
    wchar_t buffer[32768];
    const DWORD length = GetModuleFileNameW(nullptr, buffer, static_cast<DWORD>(std::size(buffer)));
    std::wstring path(buffer, length);
    // Without a separator find_last_of gives npos, and npos + 1 wraps to 0, which leaves the bare
    // file name.
    return path.substr(0, path.find_last_of(L"\\/") + 1) + L"Launcher.exe";
}

// Returns a view straight into the module's memory, without a copy, so it is valid only while the
// module stays loaded. An empty span means that the resource was not found or could not be loaded.
std::span<const std::byte> Resource(HMODULE module, LPCWSTR name, LPCWSTR type)
{
    HRSRC info = FindResourceW(module, name, type);
    if (info == nullptr)
        return {};
    HGLOBAL loaded = LoadResource(module, info);
    const void* data = loaded != nullptr ? LockResource(loaded) : nullptr;
    if (data == nullptr)
        return {};
    return {static_cast<const std::byte*>(data), SizeofResource(module, info)};
}

// Copies with memcpy because resource fields need not be aligned for T. A read past the end gives
// a zero value instead: four bytes at offset 6 of an 8-byte span need 10, so the result is 0.
template <typename T>
T Read(std::span<const std::byte> bytes, std::size_t offset)
{
    T value{};
    if (offset + sizeof(T) <= bytes.size())
        std::memcpy(&value, bytes.data() + offset, sizeof(T));
    return value;
}

// "Name,key="value",key="value"" as the loader encodes an assembly identity.
std::map<std::wstring, std::wstring> IdentityAttributes(const std::wstring& encoded)
{
    std::map<std::wstring, std::wstring> attributes;
    // Without a comma the whole string becomes the name and the loop is skipped.
    const std::size_t comma = encoded.find(L',');
    attributes[L"name"] = encoded.substr(0, comma);
    std::size_t at = comma;
    while (at != std::wstring::npos && at < encoded.size()) {
        // at stands on the comma before a key. For App,type="win32" it is 3, equals is 8 and close
        // is 15, so the key is the 4 characters from 4 and the value the 5 characters from 10.
        const std::size_t equals = encoded.find(L"=\"", at + 1);
        const std::size_t close = equals == std::wstring::npos ? equals : encoded.find(L'"', equals + 2);
        // An unfinished pair ends the parsing, and the pairs read so far are kept.
        if (close == std::wstring::npos)
            break;
        attributes[encoded.substr(at + 1, equals - at - 1)] = encoded.substr(equals + 2, close - equals - 2);
        // Searching from the closing quote keeps a comma inside a value from being taken as a
        // separator.
        at = encoded.find(L',', close);
    }
    return attributes;
}

// The part that both layouts share; MaxVersionTested is dropped.
struct CompatibilityElement {
    GUID Id;
    DWORD Type;
};

// Windows 10 1903 added a ULONGLONG (MaxVersionTested) to each element, which also moves the array
// to offset 8; the mingw-w64 headers have the older layout. The size the system gives tells them
// apart.
std::vector<CompatibilityElement> CompatibilityElements(std::span<const std::byte> info)
{
    const auto count = Read<DWORD>(info, 0);
    // One element takes 8 + 32 = 40 bytes in the newer layout and 4 + 20 = 24 in the older one.
    // With a count of 0 the choice has no effect.
    const bool extended = info.size() >= 8 + std::size_t(count) * 32;
    const std::size_t first = extended ? 8 : 4;
    // 20 is the 16-byte GUID and the DWORD; 32 adds 4 bytes of padding and the 8-byte version.
    const std::size_t stride = extended ? 32 : 20;
    std::vector<CompatibilityElement> elements;
    // The size check stops at an element that is not wholly inside the buffer, whatever the count
    // claims. Type follows the GUID at offset 16 in both layouts.
    for (DWORD i = 0; i < count && first + (i + 1) * stride <= info.size(); ++i)
        elements.push_back({Read<GUID>(info, first + i * stride), Read<DWORD>(info, first + i * stride + 16)});
    return elements;
}

// Asks twice: first without a buffer to learn the size, then with one of that size. Callers view
// the start of the result as Info, so the buffer is never smaller than that structure.
template <typename Info>
std::vector<std::byte> QueryActivationContext(HANDLE context, ULONG infoClass, const void* subject = nullptr)
{
    SIZE_T needed = 0;
    // This call is expected to fail for lack of space; only needed matters, so its result is
    // ignored.
    QueryActCtxW(0, context, const_cast<void*>(subject), infoClass, nullptr, 0, &needed);
    std::vector<std::byte> buffer(needed < sizeof(Info) ? sizeof(Info) : needed);
    if (!QueryActCtxW(0, context, const_cast<void*>(subject), infoClass, buffer.data(), buffer.size(), &needed)) {
        ADD_FAILURE() << "QueryActCtxW(" << infoClass << ") failed with error " << GetLastError();
        // The failure is recorded without ending the test, so the caller gets a zeroed Info rather
        // than partial data.
        buffer.assign(sizeof(Info), std::byte{0});
    }
    return buffer;
}

// Maps Launcher.exe as data for each test, so its resources can be read without running any of its
// code.
class ExecutableResources : public ::testing::Test {
protected:
    void SetUp() override
    {
        Module = LoadLibraryExW(LauncherPath().c_str(), nullptr,
                                LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
        // A failure here skips the test body, but TearDown still runs, hence its null check.
        ASSERT_NE(Module, nullptr) << "cannot load Launcher.exe, error " << GetLastError();
    }

    void TearDown() override
    {
        if (Module != nullptr)
            FreeLibrary(Module);
    }

    HMODULE Module = nullptr;
};

} // namespace

TEST_F(ExecutableResources, TheIconIsTheGeneratedEmblemWithOne42By32ImageOf32BitsPerPixel)
{
    const auto group = Resource(Module, L"IDI_ICON1", IconGroupType);
    // A group is a 6-byte header followed by 14-byte entries, so field offsets below written as 6
    // + n lie in the first entry.
    ASSERT_GE(group.size(), 6u + 14u) << "no icon group IDI_ICON1";
    EXPECT_EQ(Read<std::uint16_t>(group, 2), 1) << "resource type: icon";
    ASSERT_EQ(Read<std::uint16_t>(group, 4), 1) << "one image";
    EXPECT_EQ(Read<std::uint8_t>(group, 6), 42);
    EXPECT_EQ(Read<std::uint8_t>(group, 7), 32);
    EXPECT_EQ(Read<std::uint16_t>(group, 6 + 6), 32) << "bits per pixel";

    // Lets the system choose the image. With a single entry the result must be the id in that
    // entry's last two bytes.
    const int id = LookupIconIdFromDirectoryEx(reinterpret_cast<PBYTE>(const_cast<std::byte*>(group.data())),
                                               TRUE, 0, 0, LR_DEFAULTCOLOR);
    ASSERT_NE(id, 0);
    EXPECT_EQ(id, Read<std::uint16_t>(group, 6 + 12));
    const auto image = Resource(Module, MAKEINTRESOURCEW(id), IconType);
    ASSERT_GE(image.size(), sizeof(BITMAPINFOHEADER));
    const auto header = Read<BITMAPINFOHEADER>(image, 0);
    EXPECT_EQ(header.biWidth, 42);
    EXPECT_EQ(header.biHeight, 2 * 32) << "the colour image and its mask";
    EXPECT_EQ(header.biBitCount, 32);

    // Byte for byte the image of the generated emblem.ico (the embedded asset of the Qt build).
    const auto file = Resource(GetModuleHandleW(nullptr), L"EXPECTED_EMBLEM", RawDataType);
    // An entry in an .ico file has 16 bytes, not 14: it ends with a 4-byte file offset where the
    // group has a 2-byte id.
    ASSERT_GE(file.size(), 6u + 16u);
    const auto fileImageSize = Read<std::uint32_t>(file, 6 + 8);
    const auto fileImageOffset = Read<std::uint32_t>(file, 6 + 12);
    // Widened before adding, so that two large 32-bit values cannot wrap. Together with the size
    // comparison below it keeps memcmp inside both buffers.
    ASSERT_LE(std::size_t(fileImageOffset) + fileImageSize, file.size());
    ASSERT_EQ(image.size(), fileImageSize);
    EXPECT_EQ(std::memcmp(image.data(), file.data() + fileImageOffset, fileImageSize), 0);

    // The system makes an icon of it at its own size, with a 32-bit colour bitmap.
    HICON icon = CreateIconFromResourceEx(reinterpret_cast<PBYTE>(const_cast<std::byte*>(image.data())),
                                          static_cast<DWORD>(image.size()), TRUE, 0x00030000, 0, 0,
                                          LR_DEFAULTCOLOR);
    ASSERT_NE(icon, nullptr) << "CreateIconFromResourceEx failed with error " << GetLastError();
    ICONINFO info{};
    ASSERT_TRUE(GetIconInfo(icon, &info));
    BITMAP colour{};
    ASSERT_NE(info.hbmColor, nullptr);
    ASSERT_EQ(GetObjectW(info.hbmColor, sizeof(colour), &colour), int(sizeof(colour)));
    EXPECT_EQ(colour.bmWidth, 42);
    EXPECT_EQ(colour.bmHeight, 32);
    EXPECT_EQ(colour.bmBitsPixel, 32);
    // GetIconInfo hands out new bitmaps that belong to the caller, so DestroyIcon does not cover
    // them.
    DeleteObject(info.hbmColor);
    DeleteObject(info.hbmMask);
    DestroyIcon(icon);
}

TEST_F(ExecutableResources, TheManifestNamesTheLauncherTargetsWindows10AndRunsAsInvoker)
{
    const auto manifest = Resource(Module, ProcessManifest, ManifestType);
    ASSERT_FALSE(manifest.empty()) << "no manifest resource 1";
    // The size is passed because resource data has no terminating null.
    const std::string text(reinterpret_cast<const char*>(manifest.data()), manifest.size());
    // Searching backwards from position 0 can match only at the start, so even a byte order mark
    // or a blank before the declaration fails.
    EXPECT_EQ(text.rfind("<?xml", 0), 0u);

    // The loader reads the same resource when the program starts; read it the same way.
    const std::wstring path = LauncherPath();
    ACTCTXW request{};
    request.cbSize = sizeof(request);
    // Without this flag lpResourceName would be ignored.
    request.dwFlags = ACTCTX_FLAG_RESOURCE_NAME_VALID;
    request.lpSource = path.c_str();
    request.lpResourceName = ProcessManifest;
    HANDLE context = CreateActCtxW(&request);
    // CreateActCtxW reports failure with INVALID_HANDLE_VALUE, not null.
    ASSERT_NE(context, INVALID_HANDLE_VALUE) << "the manifest does not parse, error " << GetLastError();
    // Made after the check, so it holds a valid context and releases it even when a later ASSERT
    // returns early.
    const std::unique_ptr<void, decltype(&ReleaseActCtx)> release(context, &ReleaseActCtx);

    // Assembly indexes start at 1, which is the root assembly, the one this manifest describes.
    const ACTIVATION_CONTEXT_QUERY_INDEX root{1, 0};
    const auto assembly = QueryActivationContext<ACTIVATION_CONTEXT_ASSEMBLY_DETAILED_INFORMATION>(
        context, AssemblyDetailedInformationInActivationContext, &root);
    // The strings in details point into the assembly buffer, which must therefore outlive them.
    const auto& details = *reinterpret_cast<const ACTIVATION_CONTEXT_ASSEMBLY_DETAILED_INFORMATION*>(assembly.data());
    ASSERT_NE(details.lpAssemblyEncodedAssemblyIdentity, nullptr);
    const std::wstring encoded(details.lpAssemblyEncodedAssemblyIdentity);
    const auto identity = IdentityAttributes(encoded);
    const std::map<std::wstring, std::wstring> expected{{L"name", L"Launcher.Zelm.Desktop"},
                                                        {L"version", L"1.0.0.0"},
                                                        {L"processorArchitecture", L"amd64"},
                                                        {L"type", L"win32"}};
    // Comparing whole maps also rejects attributes that are not expected, such as a public key
    // token.
    EXPECT_EQ(identity, expected) << "identity: " << testing::PrintToString(encoded);

    const auto compatibility = QueryActivationContext<ACTIVATION_CONTEXT_COMPATIBILITY_INFORMATION>(
        context, CompatibilityInformationInActivationContext);
    const auto declared = CompatibilityElements(compatibility);
    // Must stop the test on a mismatch, because declared[0] is read next.
    ASSERT_EQ(declared.size(), 1u) << "one supported system";
    EXPECT_EQ(declared[0].Type, DWORD(ACTCTX_COMPATIBILITY_ELEMENT_TYPE_OS));
    EXPECT_TRUE(IsEqualGUID(declared[0].Id, Windows10)) << "the Windows 10 entry";

    const auto runLevel = QueryActivationContext<ACTIVATION_CONTEXT_RUN_LEVEL_INFORMATION>(
        context, RunlevelInformationInActivationContext);
    const auto& level = *reinterpret_cast<const ACTIVATION_CONTEXT_RUN_LEVEL_INFORMATION*>(runLevel.data());
    // A zeroed buffer from a failed query would read as an unspecified level and not match.
    EXPECT_EQ(level.RunLevel, ACTCTX_RUN_LEVEL_AS_INVOKER) << "no elevation of its own";
    EXPECT_EQ(level.UiAccess, 0u);
}
