#pragma once

// Readable names of C++ types for messages: demangled where the compiler's ABI library offers it
// (GCC and clang), otherwise the name typeid gives, without MSVC's "class " or "struct " prefix.

#include <string>
#include <typeindex>
#include <typeinfo>

namespace Updater::Core::Common {

class TypeName {
public:
    TypeName() = delete;

    static std::string Of(const std::type_info& type);
    static std::string Of(std::type_index type);
    // The type of the exception being handled, for a catch (...) that has no std::exception;
    // "unknown" where the compiler does not tell it.
    static std::string OfCurrentException();
};

} // namespace Updater::Core::Common
