// libcurl, opened on the first request (see LazyLibrary). Elsewhere it is linked.

#ifdef UPDATER_LAZY_LIBRARIES

#include "Updater.Core/Cryptography/OpenSslExit.h"
#include "Updater.Core/Platform/LazyLibrary.h"

#include <cstdarg>

// The stand-ins stay inside the program: a linked library that calls the real function (Qt's
// or a test's) keeps calling it directly.
#pragma GCC visibility push(hidden)
#define CURL_DISABLE_TYPECHECK
#include <curl/curl.h>

namespace {

// libcurl's TLS is OpenSSL: it is set up without its exit handler before libcurl can set it up.
Updater::Core::Platform::LazyLibrary curl("libcurl.so.4", [](void*) { Updater::Core::Cryptography::OpenSslExit::SkipCleanup(); });

// A generic function pointer: how curl_easy_setopt reads its callback arguments.
using Callback = void (*)();

} // namespace

extern "C" {

CURLcode curl_global_init(long flags)
{
    UPDATER_LAZY_FUNCTION(curl, curl_global_init);
    return imported(flags);
}

CURL* curl_easy_init()
{
    UPDATER_LAZY_FUNCTION(curl, curl_easy_init);
    return imported();
}

void curl_easy_cleanup(CURL* handle)
{
    UPDATER_LAZY_FUNCTION(curl, curl_easy_cleanup);
    imported(handle);
}

void curl_easy_reset(CURL* handle)
{
    UPDATER_LAZY_FUNCTION(curl, curl_easy_reset);
    imported(handle);
}

CURLcode curl_easy_perform(CURL* handle)
{
    UPDATER_LAZY_FUNCTION(curl, curl_easy_perform);
    return imported(handle);
}

// Every option takes one argument whose type the option's number range tells.
CURLcode curl_easy_setopt(CURL* handle, CURLoption option, ...)
{
    UPDATER_LAZY_FUNCTION(curl, curl_easy_setopt);
    va_list arguments;
    va_start(arguments, option);
    CURLcode result;
    if (option < CURLOPTTYPE_OBJECTPOINT)
        result = imported(handle, option, va_arg(arguments, long));
    else if (option < CURLOPTTYPE_FUNCTIONPOINT)
        result = imported(handle, option, va_arg(arguments, void*));
    else if (option < CURLOPTTYPE_OFF_T)
        result = imported(handle, option, va_arg(arguments, Callback));
    else if (option < CURLOPTTYPE_BLOB)
        result = imported(handle, option, va_arg(arguments, curl_off_t));
    else
        result = imported(handle, option, va_arg(arguments, void*));
    va_end(arguments);
    return result;
}

// Every item is written through one pointer.
CURLcode curl_easy_getinfo(CURL* handle, CURLINFO info, ...)
{
    UPDATER_LAZY_FUNCTION(curl, curl_easy_getinfo);
    va_list arguments;
    va_start(arguments, info);
    const CURLcode result = imported(handle, info, va_arg(arguments, void*));
    va_end(arguments);
    return result;
}

const char* curl_easy_strerror(CURLcode code)
{
    UPDATER_LAZY_FUNCTION(curl, curl_easy_strerror);
    return imported(code);
}

curl_slist* curl_slist_append(curl_slist* list, const char* text)
{
    UPDATER_LAZY_FUNCTION(curl, curl_slist_append);
    return imported(list, text);
}

void curl_slist_free_all(curl_slist* list)
{
    UPDATER_LAZY_FUNCTION(curl, curl_slist_free_all);
    imported(list);
}

} // extern "C"

#pragma GCC visibility pop

#endif
