/*
 * Holds the single process-wide settings object, built on the first Current call.
 */
#include "Updater.Core/Http/HttpClientSettings.h"

namespace Updater::Core::Http {

HttpClientSettings& HttpClientSettings::Current()
{
    static HttpClientSettings settings;
    return settings;
}

} // namespace Updater::Core::Http
