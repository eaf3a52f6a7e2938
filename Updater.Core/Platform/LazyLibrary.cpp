#include "Updater.Core/Platform/LazyLibrary.h"

#ifdef UPDATER_LAZY_LIBRARIES

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>

namespace Updater::Core::Platform {

void* LazyLibrary::Function(const char* name)
{
    std::call_once(open_, [this] {
        handle_ = dlopen(fileName_, RTLD_NOW | RTLD_LOCAL);
        if (handle_ == nullptr) {
            const char* error = dlerror();
            error_ = error != nullptr ? error : "unknown error";
        } else if (opened_ != nullptr) {
            opened_(handle_);
        }
    });
    if (handle_ == nullptr) {
        std::fprintf(stderr, "%s: cannot open shared library: %s\n", fileName_, error_.c_str());
        std::abort();
    }
    void* function = dlsym(handle_, name);
    if (function == nullptr) {
        const char* error = dlerror();
        std::fprintf(stderr, "%s: symbol %s not found: %s\n", fileName_, name, error != nullptr ? error : "");
        std::abort();
    }
    return function;
}

} // namespace Updater::Core::Platform

#endif
