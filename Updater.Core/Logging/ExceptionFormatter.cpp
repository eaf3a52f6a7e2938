#include "Updater.Core/Logging/ExceptionFormatter.h"

#include <cxxabi.h>

#include <cstdlib>
#include <memory>
#include <typeinfo>

namespace Updater::Core::Logging {

namespace {

std::string Demangle(const char* name)
{
    int status = 0;
    std::unique_ptr<char, void (*)(void*)> demangled(abi::__cxa_demangle(name, nullptr, nullptr, &status),
                                                    std::free);
    return status == 0 && demangled ? std::string(demangled.get()) : std::string(name);
}

void AppendNested(std::string& out, const std::exception& error)
{
    try {
        std::rethrow_if_nested(error);
    } catch (const std::exception& inner) {
        out += "\n ---> " + ExceptionFormatter::TypeName(inner) + ": " + inner.what();
        AppendNested(out, inner);
    } catch (...) {
        out += "\n ---> unknown error";
    }
}

} // namespace

std::string ExceptionFormatter::TypeName(const std::exception& error)
{
    return Demangle(typeid(error).name());
}

std::string ExceptionFormatter::Format(const std::exception& error)
{
    std::string out = TypeName(error) + ": " + error.what();
    AppendNested(out, error);
    return out;
}

std::string ExceptionFormatter::Format(const std::exception_ptr& error)
{
    if (!error)
        return {};
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return Format(e);
    } catch (...) {
        const auto* type = abi::__cxa_current_exception_type();
        return (type ? Demangle(type->name()) : std::string("unknown")) + ": unknown error";
    }
}

} // namespace Updater::Core::Logging
