/*
 * Turns the name that typeid gives into one fit for messages; the public functions share one
 * helper, and only a missing current exception gives a fixed word instead.
 */
#include "Updater.Core/Common/TypeName.h"

#if defined(__GNUC__) && __has_include(<cxxabi.h>)
#define UPDATER_HAS_CXXABI 1
#include <cxxabi.h>

#include <cstdlib>
#include <memory>
#endif

#include <string_view>

namespace Updater::Core::Common {

namespace {

std::string Readable(const char* name)
{
#ifdef UPDATER_HAS_CXXABI
    int status = 0;
    // __cxa_demangle returns a buffer from malloc, so the unique_ptr must release it with
    // std::free, not delete.
    std::unique_ptr<char, void (*)(void*)> demangled(abi::__cxa_demangle(name, nullptr, nullptr, &status), std::free);
    if (status == 0 && demangled)
        return demangled.get();
    return name;
#else
    std::string_view text(name);
    // At most one prefix is removed: "class Foo" becomes "Foo".
    for (const std::string_view prefix : {"class ", "struct ", "enum ", "union "})
        if (text.starts_with(prefix)) {
            text.remove_prefix(prefix.size());
            break;
        }
    return std::string(text);
#endif
}

} // namespace

std::string TypeName::Of(const std::type_info& type)
{
    return Readable(type.name());
}

std::string TypeName::Of(std::type_index type)
{
    return Readable(type.name());
}

std::string TypeName::OfCurrentException()
{
#ifdef UPDATER_HAS_CXXABI
    if (const std::type_info* type = abi::__cxa_current_exception_type())
        return Readable(type->name());
#endif
    return "unknown";
}

} // namespace Updater::Core::Common
