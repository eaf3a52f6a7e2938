// Feeds arbitrary bytes to the readers of "config.json", the versions list and "patch.json".
// A read either fails with JsonException or gives a record that writes and reads back equal;
// anything else (another exception, a crash, a sanitizer report) is a finding.

#include "Updater.Core/CoreSerializerContext.h"
#include "Updater.Core/Json/JsonException.h"
#include "Updater.Core/Models/UpdaterConfiguration.h"
#include "Updater.Core/Models/Versions/PatchVersion.h"
#include "Updater.Core/Models/Versions/VersionsList.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace {

using namespace Updater::Core;

template <class T>
void ReadDocument(const CoreSerializerContext& context, std::string_view text)
{
    std::optional<T> record;
    try {
        record = context.Deserialize<T>(text);
    } catch (const Json::JsonException&) {
        return;
    }
    if (!record)
        return;
    const std::string written = context.Serialize(*record);
    const std::optional<T> again = context.Deserialize<T>(written);
    if (!again || !(*again == *record)) {
        std::fprintf(stderr, "written record does not read back equal: %s\n", written.c_str());
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const auto context = CoreSerializerContext::Default();
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    ReadDocument<Models::UpdaterConfiguration>(*context, text);
    ReadDocument<Models::Versions::VersionsList>(*context, text);
    ReadDocument<Models::Versions::PatchVersion>(*context, text);
    return 0;
}
