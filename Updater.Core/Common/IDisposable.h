#pragma once

namespace Updater::Core::Common {

// An object that holds something to release explicitly (a connection, a handle) before it is
// destroyed. The service container calls Dispose on the singletons it created when it is disposed.
class IDisposable {
public:
    virtual ~IDisposable() = default;
    virtual void Dispose() = 0;

protected:
    IDisposable() = default;
    IDisposable(const IDisposable&) = default;
    IDisposable& operator=(const IDisposable&) = default;
};

} // namespace Updater::Core::Common
