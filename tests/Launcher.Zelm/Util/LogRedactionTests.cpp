#include "Launcher.Zelm/Util/LogRedaction.h"

#include "Updater.Core/Common/Exceptions.h"

#include <gtest/gtest.h>

#include <vector>

using Launcher::Zelm::Util::LogRedaction;
using Updater::Core::Common::FlurlHttpException;

TEST(LogRedaction, MasksSecretsAndSecretMembers)
{
    const std::vector<std::string> secrets{"pa\"ss", "SESSION-1"};
    const struct {
        const char* text;
        const char* expected;
    } cases[] = {
        {"plain reply", "plain reply"},
        {"echo SESSION-1 and SESSION-1", "echo *** and ***"},
        {R"({"error":"pa\"ss"})", R"({"error":"***"})"},
        {R"({"success":"yes","token":"abc","Token" : 12,"PASSWORD":"x\"y"})",
         R"({"success":"yes","token":"***","Token" : "***","PASSWORD":"***"})"},
        {R"({"token":null,"tokens":"kept"})", R"({"token":null,"tokens":"kept"})"},
        {R"({"token":"cut off)", R"({"token":"***")"},
        {"not valid: syntax error; last read: '\"GAME-42'", "not valid: syntax error"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(LogRedaction::RedactText(c.text, secrets), c.expected) << c.text;
    EXPECT_EQ(LogRedaction::Redact(std::optional<std::string>(), secrets), std::nullopt);
}

TEST(LogRedaction, ErrorsKeepTheirKindAndAreReplacedOnlyWhenNeeded)
{
    const std::vector<std::string> secrets{"SESSION-1"};
    const auto clean = std::make_exception_ptr(FlurlHttpException("Call failed: POST u", "u", 500, "busy"));
    EXPECT_EQ(LogRedaction::Redact(clean, secrets), clean);

    const auto leaky = std::make_exception_ptr(
        FlurlHttpException("bad reply; last read: '\"SESSION-1'", "u", 200, R"({"token":"SESSION-1"})"));
    try {
        std::rethrow_exception(LogRedaction::Redact(leaky, secrets));
    } catch (const FlurlHttpException& e) {
        EXPECT_EQ(e.Message(), "bad reply");
        EXPECT_EQ(e.Url(), "u");
        EXPECT_EQ(e.StatusCode(), 200);
        EXPECT_EQ(e.ResponseBody(), R"({"token":"***"})");
    }

    try {
        std::rethrow_exception(LogRedaction::Redact(std::make_exception_ptr(std::runtime_error("has SESSION-1")), secrets));
    } catch (const std::exception& e) {
        EXPECT_STREQ(e.what(), "has ***");
    }
}
