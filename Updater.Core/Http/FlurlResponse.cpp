#include "Updater.Core/Http/FlurlResponse.h"

#include "Updater.Core/Common/AsciiCase.h"

namespace Updater::Core::Http {

FlurlResponse::FlurlResponse(int statusCode, HeaderList headers, std::string body)
    : statusCode_(statusCode), headers_(std::move(headers)), body_(std::move(body))
{
}

std::optional<std::string> FlurlResponse::GetHeader(std::string_view name) const
{
    for (const auto& [key, value] : headers_)
        if (Common::AsciiCase::Equals(key, name))
            return value;
    return std::nullopt;
}

} // namespace Updater::Core::Http
