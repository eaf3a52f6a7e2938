#pragma once

#include <functional>
#include <utility>

namespace Updater::Core::Dataflow {

// The handle LinkTo gives. Dropping it leaves the link in place; Dispose removes the link, after
// which no message passes through it and the source's completion no longer reaches the target.
class DataflowLink {
public:
    DataflowLink() = default;
    explicit DataflowLink(std::function<void()> unlink) : unlink_(std::move(unlink)) {}

    void Dispose()
    {
        if (auto unlink = std::exchange(unlink_, nullptr))
            unlink();
    }

private:
    std::function<void()> unlink_;
};

} // namespace Updater::Core::Dataflow
