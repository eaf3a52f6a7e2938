/*
 * Registers the types that the store tests serialize and shares one immutable context among them.
 */
#include "TestSerializerContext.h"

#include <map>

namespace SecureStoreTests {

TestSerializerContext::TestSerializerContext()
{
    Add<bool>();
    Add<std::int32_t>();
    Add<std::int64_t>();
    Add<std::string>();
    Add<nlohmann::ordered_json>();
    Add<std::map<std::string, nlohmann::ordered_json>>();
    // The order here is the order in the JSON: login, id, token.
    Add<TestUser>("TestUser", {
        Member<TestUser>(&TestUser::Login, "login", true),
        Member<TestUser>(&TestUser::Id, "id", true),
        Member<TestUser>(&TestUser::Token, "token"),
    });
}

std::shared_ptr<const TestSerializerContext> TestSerializerContext::Default()
{
    // Built on the first call, once even if threads race for it.
    static const auto context = std::make_shared<const TestSerializerContext>();
    return context;
}

} // namespace SecureStoreTests
