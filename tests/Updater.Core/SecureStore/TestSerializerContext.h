#pragma once

#include "Updater.Core/Json/JsonSerializerContext.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace SecureStoreTests {

struct TestUser {
    std::optional<std::string> Login;
    std::int64_t Id = 0;
    std::optional<std::string> Token;
    // Not in the member table: survives only while the object itself is kept.
    std::string NotStored;

    bool operator==(const TestUser&) const = default;
};

// The metadata a store needs (the entry map, any value) plus a record and a few plain types.
class TestSerializerContext final : public Updater::Core::Json::JsonSerializerContext {
public:
    TestSerializerContext();
    static std::shared_ptr<const TestSerializerContext> Default();
};

} // namespace SecureStoreTests
