#pragma once

#include "Updater.Core/Common/Exceptions.h"

#include <string>

namespace Updater::Core::Platform {

// A failed system call, with the system's error code: a Win32 error code on Windows (1223 when the
// user declined an elevation prompt), an errno value elsewhere.
class Win32Exception : public Common::Exception {
public:
    // The message is the system's text for the code.
    explicit Win32Exception(int nativeErrorCode);
    Win32Exception(int nativeErrorCode, const std::string& message);

    int NativeErrorCode() const noexcept { return nativeErrorCode_; }

    // The system's text for an error code, without a trailing line end.
    static std::string SystemMessage(int nativeErrorCode);

private:
    int nativeErrorCode_;
};

} // namespace Updater::Core::Platform
