/*
 * Checks that secrets are removed from reply texts and exceptions before these are logged.
 * RedactText masks a text that equals a secret as a whole, and inside JSON it masks matching
 * values and those under sensitive names. Redact applies this to an exception's response body and
 * also cuts off input quoted in its message, while an exception with nothing to hide comes back as
 * it was.
 */
#include "Launcher.Zelm/Util/LogRedaction.h"

#include "Updater.Core/Common/Exceptions.h"

#include <gtest/gtest.h>

#include <vector>

using Launcher::Zelm::Util::LogRedaction;
using Updater::Core::Common::FlurlHttpException;

TEST(LogRedaction, MasksValuesNotPartsOfOtherText)
{
    const std::vector<std::string> secrets{"pa\"ss", "SESSION-1", "4"};
    const struct {
        const char* text;
        const char* expected;
    } cases[] = {
        {"plain reply", "plain reply"},
        {"SESSION-1", "***"},
        {"4", "***"},
        // Other text that merely contains a secret is kept: masking inside it would reveal it.
        {"echo SESSION-1 and 401", "echo SESSION-1 and 401"},
        {"Call failed with status code 401: POST http://127.0.0.1:40404/api/auth",
         "Call failed with status code 401: POST http://127.0.0.1:40404/api/auth"},
        {R"({"error":"Error 401","code":4,"list":[4,"4",44,"\u0034"],"4":"x"})",
         R"({"error":"Error 401","code":"***","list":["***","***",44,"***"],"4":"x"})"},
        {R"({"error":"pa\"ss"})", R"({"error":"***"})"},
        {R"({"echo":"SESSION-1"})", R"({"echo":"***"})"},
        {R"({"success":"yes","token":"abc","Token" : 12,"PASSWORD":"x\"y"})",
         R"({"success":"yes","token":"***","Token" : "***","PASSWORD":"***"})"},
        {R"({"token":null,"tokens":"kept","nested":{"token":["a"]}})",
         R"({"token":null,"tokens":"kept","nested":{"token":["a"]}})"},
        {R"({"token":"cut off)", R"({"token":"***")"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(LogRedaction::RedactText(c.text, secrets), c.expected) << c.text;
    EXPECT_EQ(LogRedaction::Redact(std::optional<std::string>(), secrets), std::nullopt);
}

TEST(LogRedaction, ErrorsKeepTheirOwnTextAndLoseOnlyQuotedInput)
{
    const std::vector<std::string> secrets{"SESSION-1", "4"};
    const auto clean = std::make_exception_ptr(
        FlurlHttpException("Call failed with status code 401 (Unauthorized): POST http://127.0.0.1:4444/api/auth",
                           "http://127.0.0.1:4444/api/auth", 401, R"({"success":false,"error":"Error 4xx"})"));
    // Compares exception pointers, so the very same exception must come back. The 4 inside 401,
    // 4444 and 4xx does not count as a match.
    EXPECT_EQ(LogRedaction::Redact(clean, secrets), clean);

    const auto leaky = std::make_exception_ptr(
        FlurlHttpException("bad reply; last read: '\"SESSION-1'", "u", 200, R"({"token":"SESSION-1"})"));
    try {
        // The message loses everything from "; last read:" on, and the body is masked. The type,
        // address and status code must survive for callers that inspect them.
        std::rethrow_exception(LogRedaction::Redact(leaky, secrets));
    } catch (const FlurlHttpException& e) {
        EXPECT_EQ(e.Message(), "bad reply");
        EXPECT_EQ(e.Url(), "u");
        EXPECT_EQ(e.StatusCode(), 200);
        EXPECT_EQ(e.ResponseBody(), R"({"token":"***"})");
    }

    const auto own = std::make_exception_ptr(std::runtime_error("read 4 bytes"));
    EXPECT_EQ(LogRedaction::Redact(own, secrets), own);
    try {
        // GAME-42 is not among the secrets: quoted input is cut off whether or not it matches one.
        std::rethrow_exception(
            LogRedaction::Redact(std::make_exception_ptr(std::runtime_error("not valid; last read: '\"GAME-42'")), secrets));
    } catch (const std::exception& e) {
        EXPECT_STREQ(e.what(), "not valid");
    }
}
