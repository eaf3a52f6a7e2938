#pragma once

// A shared library opened on the first call of one of its functions instead of at the program's
// start. The start then loads neither the library nor everything it needs in turn (libcurl alone
// brings some twenty libraries). Linux builds only (UPDATER_LAZY_LIBRARIES); elsewhere the
// libraries stay linked.

#ifdef UPDATER_LAZY_LIBRARIES

#include <mutex>
#include <string>

namespace Updater::Core::Platform {

class LazyLibrary {
public:
    // fileName: the library's file name as the dynamic loader looks it up ("libcurl.so.4").
    // opened, when given, runs once right after the library is opened, before any of its
    // functions is called, with the library's handle.
    explicit LazyLibrary(const char* fileName, void (*opened)(void* handle) = nullptr) noexcept
        : fileName_(fileName), opened_(opened)
    {
    }
    LazyLibrary(const LazyLibrary&) = delete;
    LazyLibrary& operator=(const LazyLibrary&) = delete;

    // The address of one of the library's functions. A library or function that cannot be found
    // ends the process with one line on the standard error stream, as the loader does at start
    // for a missing linked library.
    void* Function(const char* name);

    template <class F>
    F* Function(const char* name)
    {
        return reinterpret_cast<F*>(Function(name));
    }

private:
    const char* fileName_;
    void (*opened_)(void* handle);
    std::once_flag open_;
    void* handle_ = nullptr;
    std::string error_; // why the library did not open
};

} // namespace Updater::Core::Platform

// The body of a function that stands in for the library's function of the same name: the first
// call looks the library's function up, every call passes its arguments on.
#define UPDATER_LAZY_FUNCTION(library, name)                                                          \
    static auto* const imported = (library).Function<decltype(::name)>(#name)

#endif
