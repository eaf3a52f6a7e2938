/*
 * Builds the log text of an exception by walking its chain of nested errors, outermost first. The
 * exception_ptr overload rethrows the pointer to reach the object and hands a std::exception to
 * the other overload, which writes the first line and lets AppendNested add the inner ones.
 */
#include "Updater.Core/Logging/ExceptionFormatter.h"

#include "Updater.Core/Common/TypeName.h"
#include "Updater.Core/Logging/LineFormatter.h"
#include "Updater.Core/Logging/LogText.h"

#include <typeinfo>

namespace Updater::Core::Logging {

namespace {

void AppendNested(std::string& out, const std::exception& error)
{
    try {
        // Returns without throwing when nothing is nested, which ends the recursion.
        std::rethrow_if_nested(error);
    } catch (const std::exception& inner) {
        out += std::string(LineFormatter::NewLine) + " ---> " + ExceptionFormatter::TypeName(inner) + ": " +
               LogText::Escape(inner.what());
        AppendNested(out, inner);
    } catch (...) {
        // Without a std::exception there is no message to read, so the chain ends here.
        out += std::string(LineFormatter::NewLine) + " ---> unknown error";
    }
}

} // namespace

std::string ExceptionFormatter::TypeName(const std::exception& error)
{
    return Common::TypeName::Of(typeid(error));
}

std::string ExceptionFormatter::Format(const std::exception& error)
{
    std::string out = TypeName(error) + ": " + LogText::Escape(error.what());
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
        return Common::TypeName::OfCurrentException() + ": unknown error";
    }
}

} // namespace Updater::Core::Logging
