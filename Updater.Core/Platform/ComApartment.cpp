#include "Updater.Core/Platform/ComApartment.h"

#ifdef _WIN32
#include <windows.h>
#include <objbase.h>
#endif

namespace Updater::Core::Platform {

#ifdef _WIN32

ComApartment::ComApartment()
    // S_OK and S_FALSE both count and are balanced; RPC_E_CHANGED_MODE leaves the thread as it is.
    : entered_(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE)))
{
}

ComApartment::~ComApartment()
{
    if (entered_)
        CoUninitialize();
}

#else

ComApartment::ComApartment() = default;

ComApartment::~ComApartment() = default;

#endif

} // namespace Updater::Core::Platform
