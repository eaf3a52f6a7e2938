// The reading rules of the three update documents, one case per rule or edge.

#include "Updater.Core/CoreSerializerContext.h"
#include "Updater.Core/Json/JsonException.h"
#include "Updater.Core/Models/UpdaterConfiguration.h"
#include "Updater.Core/Models/Versions/PatchVersion.h"
#include "Updater.Core/Models/Versions/VersionsList.h"

#include <QTimeZone>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <variant>

namespace {

using namespace Updater::Core;
using Models::UpdaterConfiguration;
using Models::Versions::PatchVersion;
using Models::Versions::VersionsList;

// Selects the model a case is read into. Any builds no model and stops at the parsed JSON, which
// suits rules about the text alone, such as the depth limit on a bare array.
enum class Doc { Config, Versions, Patch, Any };

using Result = std::variant<std::monostate, UpdaterConfiguration, VersionsList, PatchVersion, nlohmann::ordered_json>;

// Reads text as the document; monostate for a top-level null.
Result Read(Doc doc, const std::string& text)
{
    const auto& context = *CoreSerializerContext::Default();
    // Brings the differently typed optionals to the one Result type. An empty optional stands for
    // a document that is just null, and becomes monostate, so a check can tell it from a model
    // with unset members.
    auto wrap = [](auto optional) -> Result {
        if (!optional)
            return std::monostate{};
        return *optional;
    };
    switch (doc) {
    case Doc::Config: return wrap(context.Deserialize<UpdaterConfiguration>(text));
    case Doc::Versions: return wrap(context.Deserialize<VersionsList>(text));
    case Doc::Patch: return wrap(context.Deserialize<PatchVersion>(text));
    case Doc::Any: return Json::JsonSerializerContext::Parse(text);
    }
    // The four cases all return; this line gives the function a value on the path where doc holds
    // none of them.
    return std::monostate{};
}

// Required members other than FileServers, without braces, so that Config can supply its own
// FileServers or leave it out. These strings are built at run time in the order they stand here,
// and kCases uses them while it is built, so they must stay above it.
const std::string kConfigRest = R"("VersionsListUrl":"versions.json","ExePath":"bin/game.exe")";
const std::string kConfig = R"({"FileServers":["http://127.0.0.1:1/"],)" + kConfigRest + "}";

// Puts extra where FileServers would be, followed by a comma. It therefore must not be empty, and
// a case that passes another name, such as "fileServers", tests a missing FileServers.
std::string Config(const std::string& extra) { return "{" + extra + "," + kConfigRest + "}"; }
// Adds members to a config that is already complete. The comma comes from here, so extra starts
// with a member name.
std::string ConfigWith(const std::string& extra) { return R"({"FileServers":["http://127.0.0.1:1/"],)" + kConfigRest + "," + extra + "}"; }

const std::string kEntry = R"({"Version":"1.0","VersionId":1,"Date":"2024-01-02T03:04:05Z","FilesCount":3})";
// Here extra brings its own comma, unlike in ConfigWith. That lets a case pass a lone "," to get a
// trailing comma. As extra comes after the regular members, a CurrentVersion in it is the second
// one in the object.
std::string Versions(const std::string& extra) { return R"({"CurrentVersion":3,"FirstVersion":1,"Versions":[)" + kEntry + "]" + extra + "}"; }

// The path goes into the JSON without escaping, so it must hold no quotes or backslashes. Members
// in extra need a leading comma and come last, so a repeated name there overrides the value above
// it.
std::string File(const std::string& path, const std::string& extra = "")
{
    return R"({"Path":")" + path + R"(","DownloadUrl":")" + path + R"(.gz","Hash":"1A2B3C4D","DownloadHash":"0x0000FFFF","Size":10,"DownloadSize":4)" + extra + "}";
}
const std::string kFiles = "[" + File("a.dll") + "," + File("b/c.txt") + "," + File("d.bin") + "]";
// Supplies only Files and Version. The caller's rest has to add VersionId and Date with a leading
// comma, or the read fails for missing members instead of the reason under test.
std::string Patch(const std::string& files, const std::string& rest)
{
    return R"({"Files":)" + files + R"(,"Version":"1.0")" + rest + "}";
}
// A complete patch with three files, version id 12 and a date. Rest can then be empty or hold
// further members with a leading comma.
std::string Patch(const std::string& rest) { return Patch(kFiles, R"(,"VersionId":12,"Date":"2024-01-02")" + rest); }
// Inserts id as raw JSON, so a case can pass forms that are not integers: 12.0, null, or 12 in
// quotes.
std::string PatchId(const std::string& id) { return Patch(kFiles, R"(,"Date":"2024-01-02","VersionId":)" + id); }
// The date is raw JSON as well: a text date must bring its own quotes, while null and a bare
// number can be passed as they are.
std::string PatchDate(const std::string& date) { return Patch(kFiles, R"(,"VersionId":12,"Date":)" + date); }
// File already writes "Size":10, so the given size is a second member of that name, and the cases
// rely on the last duplicate winning. The text may also run on into more members: 1,"Chunks":[]
// gives a Size of 1 and an empty chunk list.
std::string PatchSize(const std::string& size) { return Patch("[" + File("a", R"(,"Size":)" + size) + "]", R"(,"VersionId":1,"Date":"2024-01-02")"); }

// Nested(3, "1") gives [[[1]]]. Inside a config the enclosing object is a level too, so 63 arrays
// there reach the limit of 64 and 64 arrays go beyond it.
std::string Nested(int levels, const std::string& inner = "")
{
    return std::string(static_cast<std::size_t>(levels), '[') + inner + std::string(static_cast<std::size_t>(levels), ']');
}

// These accessors throw std::bad_variant_access when the result holds another alternative, so a
// document unexpectedly read as null fails its case. The reference points into the Result and
// lives no longer than it.
const UpdaterConfiguration& AsConfig(const Result& r) { return std::get<UpdaterConfiguration>(r); }
const VersionsList& AsVersions(const Result& r) { return std::get<VersionsList>(r); }
const PatchVersion& AsPatch(const Result& r) { return std::get<PatchVersion>(r); }

// The table fills the fields by position, so their order matters. The name becomes part of the
// test name, which limits it to letters, digits and underscores and requires it to be unique.
struct Case {
    const char* name;
    Doc doc;
    std::string text;
    // Empty: the read succeeds; otherwise a JsonException whose message holds this text.
    std::string error;
    // Further checks on a successful read. Left empty when succeeding is all that counts, and not
    // used when an error is expected.
    std::function<void(const Result&)> check;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of Case.
// Without it, a failure would show the parameter as raw bytes.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

// A new rule needs only a new row here. Error texts are matched as substrings, so a row can give
// just the part that proves its reason, often the path to the member.
const Case kCases[] = {
    // config.json: required and optional members, null, names
    {"ConfigMinimal", Doc::Config, kConfig, "", [](const Result& r) {
         const auto& c = AsConfig(r);
         // Stops the case before the next line dereferences an unset list.
         ASSERT_TRUE(c.FileServers);
         EXPECT_EQ(*c.FileServers, std::vector<std::string>{"http://127.0.0.1:1/"});
         EXPECT_EQ(c.ExePath, "bin/game.exe");
         EXPECT_FALSE(c.NewsUrl);
         EXPECT_FALSE(c.SoftCheck);
         EXPECT_FALSE(c.UpdaterVersion);
     }},
    {"ConfigMissingExePath", Doc::Config, R"({"FileServers":[],"VersionsListUrl":"v.json"})",
     "JSON deserialization for type 'UpdaterConfiguration' was missing required properties including: 'ExePath'.", {}},
    {"ConfigMissingSeveral", Doc::Config, R"({"NewsUrl":"n"})",
     "type 'UpdaterConfiguration' was missing required properties including: 'FileServers', 'VersionsListUrl', 'ExePath'.", {}},
    {"ConfigExePathNull", Doc::Config, R"({"FileServers":[],"VersionsListUrl":"v.json","ExePath":null})", "",
     [](const Result& r) { EXPECT_FALSE(AsConfig(r).ExePath); }},
    {"ConfigLowerCaseMemberName", Doc::Config, Config(R"("fileServers":["http://a/"])"),
     "missing required properties including: 'FileServers'.", {}},
    {"ConfigAllMembers", Doc::Config,
     ConfigWith(R"("NewsUrl":"n","ExeArgs":"-a","SoftCheck":["*.log"],"HardCheck":[],"UpdaterVersion":8,"UpdaterUrl":"u.zip")"), "",
     [](const Result& r) {
         const auto& c = AsConfig(r);
         EXPECT_EQ(c.NewsUrl, "n");
         EXPECT_EQ(c.ExeArgs, "-a");
         EXPECT_EQ(c.SoftCheck, std::vector<std::string>{"*.log"});
         // An empty array gives a list that is present and empty, which differs from the unset
         // list a missing or null member leaves.
         EXPECT_EQ(c.HardCheck, std::vector<std::string>{});
         EXPECT_EQ(c.UpdaterVersion, 8);
         EXPECT_EQ(c.UpdaterUrl, "u.zip");
     }},
    {"ConfigUpdaterVersionNull", Doc::Config, ConfigWith(R"("UpdaterVersion":null)"), "",
     [](const Result& r) { EXPECT_FALSE(AsConfig(r).UpdaterVersion); }},
    {"ConfigUpdaterVersionQuoted", Doc::Config, ConfigWith(R"("UpdaterVersion":"8")"),
     "could not be converted to Int32: a JSON string is not an integer. Path: $.UpdaterVersion.", {}},
    {"ConfigFileServersNull", Doc::Config, Config(R"("FileServers":null)"), "",
     [](const Result& r) { EXPECT_FALSE(AsConfig(r).FileServers); }},
    {"ConfigFileServersString", Doc::Config, Config(R"("FileServers":"http://a/")"), "a JSON string is not a JSON array", {}},
    {"ConfigFileServerNullElement", Doc::Config, Config(R"("FileServers":["http://a/",null])"),
     "an array element cannot be null. Path: $.FileServers[1].", {}},
    {"ConfigStringMemberNumber", Doc::Config, ConfigWith(R"("ExeArgs":5)"), "a JSON integer is not a string", {}},
    {"ConfigTopLevelArray", Doc::Config, "[]", "a JSON array is not a JSON object. Path: $.", {}},
    {"ConfigTopLevelNull", Doc::Config, " null ", "", [](const Result& r) { EXPECT_TRUE(std::holds_alternative<std::monostate>(r)); }},

    // text rules
    {"Bom", Doc::Config, "\xEF\xBB\xBF" + kConfig, "", [](const Result& r) { EXPECT_EQ(AsConfig(r).ExePath, "bin/game.exe"); }},
    {"BrokenBom", Doc::Config, "\xEF\xBB" + kConfig, "invalid BOM", {}},
    {"TrailingWhiteSpace", Doc::Config, kConfig + " \r\n\t", "", {}},
    {"TrailingGarbage", Doc::Config, kConfig + " x", "The JSON text is not valid", {}},
    {"TwoValues", Doc::Config, kConfig + kConfig, "expected end of input", {}},
    {"Empty", Doc::Config, "", "unexpected end of input", {}},
    {"LineComment", Doc::Versions, "// list\n" + Versions(""), "The JSON text is not valid", {}},
    {"BlockComment", Doc::Versions, Versions(R"(,/* c */"X":1)"), "The JSON text is not valid", {}},
    {"TrailingCommaInObject", Doc::Versions, Versions(","), "The JSON text is not valid", {}},
    {"TrailingCommaInArray", Doc::Versions, R"({"CurrentVersion":3,"FirstVersion":1,"Versions":[)" + kEntry + ",]}",
     "The JSON text is not valid", {}},
    {"InvalidUtf8", Doc::Config, ConfigWith("\"NewsUrl\":\"\xC0\xAF\""), "ill-formed UTF-8", {}},
    {"Utf8Text", Doc::Config, ConfigWith("\"ExeArgs\":\"-name \xD0\x98\xD0\xB3\xD1\x80\xD0\xB0 \\u00e9\""), "",
     [](const Result& r) { EXPECT_EQ(AsConfig(r).ExeArgs, "-name \xD0\x98\xD0\xB3\xD1\x80\xD0\xB0 \xC3\xA9"); }},
    // Every opening bracket is a level: 64 nested arrays read, 65 do not, also inside a skipped member.
    {"Depth64", Doc::Any, Nested(64), "", {}},
    {"Depth65", Doc::Any, Nested(65), "nested deeper than the maximum depth of 64", {}},
    {"Depth64InUnknownMember", Doc::Config, ConfigWith(R"("Extra":)" + Nested(63, "1")), "", {}},
    {"Depth65InUnknownMember", Doc::Config, ConfigWith(R"("Extra":)" + Nested(64, "1")), "maximum depth of 64", {}},

    // members: unknown, duplicate, computed
    {"UnknownNestedMembers", Doc::Patch,
     Patch("[" + File("a", R"(,"Extra":{"x":[1,{"y":null}],"Chunks":5},"Chunked":true)") + "]",
           R"(,"VersionId":1,"Date":"2024-01-02","Meta":{"Files":"not a list"})"),
     "", [](const Result& r) {
         // Extra holds a member called Chunks and Meta one called Files, both of the wrong type.
         // They are skipped with the unknown member around them and must not be taken for the real
         // ones. The "Chunked":true of the text is ignored too, since the answer comes from the
         // chunk list.
         const auto& p = AsPatch(r);
         ASSERT_EQ(p.FilesCount(), 1);
         EXPECT_FALSE((*p.Files)[0].Chunked());
     }},
    {"DuplicateMemberLastWins", Doc::Versions, Versions(R"(,"CurrentVersion":5)"), "",
     [](const Result& r) { EXPECT_EQ(AsVersions(r).CurrentVersion, 5); }},
    {"DuplicateMemberEveryValueChecked", Doc::Versions, Versions(R"(,"CurrentVersion":"5","CurrentVersion":5)"),
     "a JSON string is not an integer. Path: $.CurrentVersion.", {}},
    {"FilesCountIsNumberOfFiles", Doc::Patch, Patch(R"(,"FilesCount":99)"), "",
     [](const Result& r) {
         // The method counts the three entries of Files, and the 99 in the text is ignored.
         EXPECT_EQ(AsPatch(r).FilesCount(), 3);
         // The base class has a field of the same name, hidden by the method and reached only by
         // the qualified name. It stays 0 because a patch does not read the member.
         EXPECT_EQ(AsPatch(r).PatchVersionInfo::FilesCount, 0);
     }},
    {"FilesCountOfAnEntryIsRead", Doc::Versions, Versions(""), "",
     [](const Result& r) {
         const auto& v = AsVersions(r);
         ASSERT_EQ(v.Versions->size(), 1u);
         // In an entry of the versions list the same member is read from the text, and is required
         // there, as the next case shows.
         EXPECT_EQ((*v.Versions)[0].FilesCount, 3);
         EXPECT_EQ((*v.Versions)[0].Date, QDateTime(QDate(2024, 1, 2), QTime(3, 4, 5), QTimeZone::utc()));
     }},
    {"EntryMissingFilesCount", Doc::Versions,
     R"({"CurrentVersion":3,"FirstVersion":1,"Versions":[{"Version":"1.0","VersionId":1,"Date":"2024-01-02"}]})",
     "type 'PatchVersionInfo' was missing required properties including: 'FilesCount'. Path: $.Versions[0].", {}},
    {"ChunksEmpty", Doc::Patch, PatchSize(R"(1,"Chunks":[])"), "", [](const Result& r) {
         const auto& f = (*AsPatch(r).Files)[0];
         // The list is present but has no elements, and that alone does not make a file chunked.
         EXPECT_TRUE(f.Chunks && f.Chunks->empty());
         EXPECT_FALSE(f.Chunked());
     }},
    {"ChunksNull", Doc::Patch, PatchSize(R"(1,"Chunks":null)"), "", [](const Result& r) {
         const auto& f = (*AsPatch(r).Files)[0];
         // Null leaves the list unset, and the file counts as not chunked, just as with an empty
         // list.
         EXPECT_FALSE(f.Chunks);
         EXPECT_FALSE(f.Chunked());
     }},
    {"ChunksPresent", Doc::Patch, PatchSize(R"(1,"Chunks":[{"Id":0,"Hash":"ff","Size":1},{"Size":2,"Hash":null,"Id":1}])"), "",
     [](const Result& r) {
         // The second chunk lists its members in another order and has a null hash. Order does not
         // matter, and null is allowed for the hash, while leaving a required member out is an
         // error.
         const auto& f = (*AsPatch(r).Files)[0];
         EXPECT_TRUE(f.Chunked());
         ASSERT_EQ(f.Chunks->size(), 2u);
         EXPECT_EQ((*f.Chunks)[1].Id, 1);
         EXPECT_EQ((*f.Chunks)[1].Size, 2);
         EXPECT_FALSE((*f.Chunks)[1].Hash);
     }},
    {"ChunkMissingId", Doc::Patch, PatchSize(R"(1,"Chunks":[{"Hash":"ff","Size":1}])"),
     "type 'FileChunk' was missing required properties including: 'Id'. Path: $.Files[0].Chunks[0].", {}},
    {"FileMissingHash", Doc::Patch, Patch(R"([{"Path":"a","DownloadUrl":"a.gz","DownloadHash":"1","Size":1,"DownloadSize":1}])",
                                          R"(,"VersionId":1,"Date":"2024-01-02")"),
     "type 'PatchFile' was missing required properties including: 'Hash'. Path: $.Files[0].", {}},
    {"FilesNull", Doc::Patch, Patch("null", R"(,"VersionId":1,"Date":"2024-01-02")"), "",
     [](const Result& r) { EXPECT_FALSE(AsPatch(r).Files); EXPECT_EQ(AsPatch(r).FilesCount(), 0); }},
    {"FilesMissing", Doc::Patch, R"({"Version":"1","VersionId":1,"Date":"2024-01-02"})", "including: 'Files'.", {}},
    {"FileNullElement", Doc::Patch, Patch("[null]", R"(,"VersionId":1,"Date":"2024-01-02")"),
     "PatchFile: an array element cannot be null. Path: $.Files[0].", {}},
    {"PatchTopLevelNull", Doc::Patch, "null", "", [](const Result& r) { EXPECT_TRUE(std::holds_alternative<std::monostate>(r)); }},
    {"VersionsTopLevelNull", Doc::Versions, "\xEF\xBB\xBFnull", "", [](const Result& r) { EXPECT_TRUE(std::holds_alternative<std::monostate>(r)); }},

    // integers
    {"IntegerFraction", Doc::Patch, PatchId("12.0"), "Int32: a number with a fraction or exponent is not an integer. Path: $.VersionId.", {}},
    {"IntegerExponent", Doc::Patch, PatchId("1e1"), "a number with a fraction or exponent is not an integer", {}},
    {"IntegerQuoted", Doc::Patch, PatchId("\"12\""), "a JSON string is not an integer", {}},
    {"IntegerNull", Doc::Patch, PatchId("null"), "Int32: null is not allowed here. Path: $.VersionId.", {}},
    {"IntegerBoolean", Doc::Patch, PatchId("true"), "a JSON boolean is not an integer", {}},
    {"Int32Max", Doc::Patch, PatchId("2147483647"), "", [](const Result& r) { EXPECT_EQ(AsPatch(r).VersionId, 2147483647); }},
    {"Int32Min", Doc::Patch, PatchId("-2147483648"), "", [](const Result& r) { EXPECT_EQ(AsPatch(r).VersionId, -2147483647 - 1); }},
    {"Int32AboveMax", Doc::Patch, PatchId("2147483648"), "Int32: the number is out of range", {}},
    {"Int32BelowMin", Doc::Patch, PatchId("-2147483649"), "Int32: the number is out of range", {}},
    {"NegativeZero", Doc::Patch, PatchId("-0"), "", [](const Result& r) { EXPECT_EQ(AsPatch(r).VersionId, 0); }},
    {"Int64Max", Doc::Patch, PatchSize("9223372036854775807"), "",
     [](const Result& r) { EXPECT_EQ((*AsPatch(r).Files)[0].Size, INT64_MAX); }},
    {"Int64AboveMax", Doc::Patch, PatchSize("9223372036854775808"), "Int64: the number is out of range. Path: $.Files[0].Size.", {}},
    {"IntegerBeyond64Bits", Doc::Patch, PatchSize("-99999999999999999999"), "Int64: the number is out of range", {}},
    {"LeadingZero", Doc::Patch, PatchId("012"), "The JSON text is not valid", {}},
    {"SizeQuotedInNestedRecord", Doc::Patch, Patch("[" + File("a") + "," + File("b", R"(,"Size":"10")") + "]", R"(,"VersionId":1,"Date":"2024-01-02")"),
     "Path: $.Files[1].Size.", {}},

    // dates
    {"DateOnly", Doc::Patch, PatchDate(R"("2024-02-29")"), "",
     [](const Result& r) { EXPECT_EQ(AsPatch(r).Date, QDateTime(QDate(2024, 2, 29), QTime(0, 0), QTimeZone::utc())); }},
    {"DateMinutes", Doc::Patch, PatchDate(R"("2024-01-02T03:04")"), "",
     [](const Result& r) { EXPECT_EQ(AsPatch(r).Date, QDateTime(QDate(2024, 1, 2), QTime(3, 4), QTimeZone::utc())); }},
    {"DateFractionAndOffset", Doc::Patch, PatchDate(R"("2024-01-02T03:04:05.1234567+02:30")"), "",
     [](const Result& r) {
         const QDateTime d = AsPatch(r).Date;
         // 2 h 30 min is 9000 seconds. The offset needs its own check because comparing two
         // QDateTime values compares instants and would not notice that it was lost.
         EXPECT_EQ(d.offsetFromUtc(), 9000);
         // 03:04:05 less 02:30 is 00:34:05 in UTC. Of the seven fraction digits 123 milliseconds
         // remain, the finest step QTime holds.
         EXPECT_EQ(d, QDateTime(QDate(2024, 1, 2), QTime(0, 34, 5, 123), QTimeZone::utc()));
     }},
    {"DateNegativeHourOffset", Doc::Patch, PatchDate(R"("2024-01-02T03:04:05-05")"), "",
     [](const Result& r) { EXPECT_EQ(AsPatch(r).Date, QDateTime(QDate(2024, 1, 2), QTime(8, 4, 5), QTimeZone::utc())); }},
    {"DateZ", Doc::Patch, PatchDate(R"("2024-01-02T03:04:05.5Z")"), "",
     [](const Result& r) { EXPECT_EQ(AsPatch(r).Date.time().msec(), 500); }},
    {"DateInvalidDay", Doc::Patch, PatchDate(R"("2023-02-29")"), "DateTime: the text is not an ISO 8601 date or date and time. Path: $.Date.", {}},
    {"DateSpace", Doc::Patch, PatchDate(R"("2024-01-02 03:04:05")"), "not an ISO 8601 date", {}},
    {"DateBasicForm", Doc::Patch, PatchDate(R"("20240102")"), "not an ISO 8601 date", {}},
    {"DateHour24", Doc::Patch, PatchDate(R"("2024-01-02T24:00:00")"), "not an ISO 8601 date", {}},
    {"DateEightFractionDigits", Doc::Patch, PatchDate(R"("2024-01-02T03:04:05.12345678")"), "not an ISO 8601 date", {}},
    {"DateOffsetBeyond14h", Doc::Patch, PatchDate(R"("2024-01-02T03:04:05+14:01")"), "not an ISO 8601 date", {}},
    {"DateTrailingSpace", Doc::Patch, PatchDate(R"("2024-01-02 ")"), "not an ISO 8601 date", {}},
    {"DateNumber", Doc::Patch, PatchDate("20240102"), "DateTime: a JSON integer is not a date string", {}},
    {"DateNull", Doc::Patch, PatchDate("null"), "DateTime: null is not allowed here", {}},
};

// Adds nothing to the base; TEST_P needs a class of its own to attach the parameter and the table
// to.
class ReadingRules : public ::testing::TestWithParam<Case> {};

TEST_P(ReadingRules, ReadsOrFailsForTheStatedReason)
{
    const Case& c = GetParam();
    // The error text decides which way the case runs, so an expected failure must always name some
    // part of its message.
    if (c.error.empty()) {
        // Declared outside the macro so that the check can still use it afterwards.
        Result result;
        // On an exception the test ends here, and the check never sees the monostate the result
        // started with.
        ASSERT_NO_THROW(result = Read(c.doc, c.text)) << c.text;
        // Calling an empty std::function would throw std::bad_function_call.
        if (c.check)
            c.check(result);
    } else {
        try {
            Read(c.doc, c.text);
            // FAIL returns from the test instead of throwing, so the handler below does not see
            // it. An exception of another type is not caught here either and fails the case.
            FAIL() << "read succeeded: " << c.text;
        } catch (const Json::JsonException& e) {
            EXPECT_NE(std::string(e.what()).find(c.error), std::string::npos) << e.what();
        }
    }
}

// Names each test after its row instead of its index, so a single case can be picked with a filter
// and keeps its name when rows are added above it.
INSTANTIATE_TEST_SUITE_P(Documents, ReadingRules, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

} // namespace
