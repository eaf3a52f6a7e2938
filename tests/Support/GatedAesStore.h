#pragma once

#include "Support/Gates.h"
#include "Updater.Core/Services/Implementations/AesSecureStore.h"

#include <atomic>
#include <filesystem>
#include <memory>
#include <string>

namespace TestSupport {

// The encrypted store with its first encryption (its first save) held at gate 1 until the test
// opens it; later ones pass.
class GatedAesStore final : public Updater::Core::Services::Implementations::AesSecureStore {
public:
    GatedAesStore(const std::filesystem::path& folder,
                  std::shared_ptr<const Updater::Core::Json::JsonSerializerContext> context, std::string password,
                  Gates& gates)
        : AesSecureStore(folder, std::move(context), std::move(password)), gates_(gates)
    {
    }

protected:
    QFuture<std::string> EncryptDataAsync(const std::string& text) override
    {
        if (encryptions_.fetch_add(1) == 0)
            gates_.Enter(1);
        return AesSecureStore::EncryptDataAsync(text);
    }

private:
    Gates& gates_;
    std::atomic<int> encryptions_{0};
};

} // namespace TestSupport
