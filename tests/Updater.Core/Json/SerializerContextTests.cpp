// Writing, metadata coverage and the generic context API (other JSON names, primitive and
// any-value types) that the launcher's context builds on.

#include "Updater.Core/CoreSerializerContext.h"
#include "Updater.Core/Models/Patches/PatchFile.h"
#include "Updater.Core/Models/UpdaterConfiguration.h"
#include "Updater.Core/Models/UpdaterEvent.h"
#include "Updater.Core/Models/Versions/PatchVersion.h"
#include "Updater.Core/Models/Versions/VersionsList.h"
#include "Updater.Core/SystemTextJsonSerializer.h"

#include <QTimeZone>

#include <gtest/gtest.h>

#include <sstream>

namespace {

using namespace Updater::Core;
using Models::UpdaterConfiguration;
using Models::Patches::FileChunk;
using Models::Patches::PatchFile;
using Models::Versions::PatchVersion;
using Models::Versions::PatchVersionInfo;
using Models::Versions::VersionsList;

// Dereferences the pointer from Default() on each call, so the tests share one context and rely on
// Default() keeping that object alive after the pointer it returned is gone.
const CoreSerializerContext& Core() { return *CoreSerializerContext::Default(); }

// Covers the cases the writer has to tell apart: a file with chunks and one with none (null, not
// an empty list), a chunk without a hash, a path outside ASCII, and a date with a fraction and an
// offset.
PatchVersion SamplePatch()
{
    PatchVersion p;
    p.Version = "2.0";
    p.VersionId = 7;
    // The offset is in seconds: -3 * 3600 = -10800, written as -03:00. The 120 milliseconds come
    // out as ".12", since trailing zeros of the fraction are dropped.
    p.Date = QDateTime(QDate(2024, 5, 6), QTime(7, 8, 9, 120), QTimeZone(-3 * 3600));
    PatchFile chunked{"data/a.pak", "data/a.pak.gz", "DEADBEEF", "0x1", 100, 40, std::vector<FileChunk>{{0, "ff", 20}, {1, std::nullopt, 20}}};
    PatchFile plain{"b \xC3\xA9.txt", "b.gz", "1", "2", 3, 4, std::nullopt};
    p.Files = std::vector<PatchFile>{chunked, plain};
    return p;
}

TEST(CoreSerializerContext, WritesCompactInDeclarationOrderWithNullsAndWithoutComputedMembers)
{
    PatchVersion p = SamplePatch();
    // The qualified name sets the field in the base part of the object. The expected text ends at
    // Date, so the 5 must not show up anywhere in it.
    p.PatchVersionInfo::FilesCount = 5; // not part of a patch list
    EXPECT_EQ(Core().Serialize(p),
              R"({"Files":[{"Path":"data/a.pak","DownloadUrl":"data/a.pak.gz","Hash":"DEADBEEF","DownloadHash":"0x1","Size":100,)"
              R"("DownloadSize":40,"Chunks":[{"Id":0,"Hash":"ff","Size":20},{"Id":1,"Hash":null,"Size":20}]},)"
              R"({"Path":"b \u00e9.txt","DownloadUrl":"b.gz","Hash":"1","DownloadHash":"2","Size":3,"DownloadSize":4,"Chunks":null}],)"
              R"("Version":"2.0","VersionId":7,"Date":"2024-05-06T07:08:09.12-03:00"})");

    // Empty members are written as null, not left out, so each key is present even for a default
    // object.
    EXPECT_EQ(Core().Serialize(UpdaterConfiguration{}),
              R"({"NewsUrl":null,"FileServers":null,"VersionsListUrl":null,"ExePath":null,"ExeArgs":null,)"
              R"("SoftCheck":null,"HardCheck":null,"UpdaterVersion":null,"UpdaterUrl":null})");
    // Versions starts as an empty list and not as null, unlike the lists of the configuration
    // above. An unset date is written as the first day of year 1 in UTC.
    EXPECT_EQ(Core().Serialize(VersionsList{}), R"({"CurrentVersion":0,"FirstVersion":0,"Versions":[]})");
    EXPECT_EQ(Core().Serialize(PatchVersionInfo{}), R"({"Version":null,"VersionId":0,"Date":"0001-01-01T00:00:00Z","FilesCount":0})");
}

TEST(CoreSerializerContext, WrittenDocumentsReadBackEqual)
{
    const PatchVersion patch = SamplePatch();
    // Deserialize gives an optional, so comparing it with the plain value also fails if the
    // document was read as null.
    EXPECT_EQ(Core().Deserialize<PatchVersion>(Core().Serialize(patch)), patch);

    VersionsList list;
    list.CurrentVersion = 3;
    // The arrow needs no check here because a default VersionsList already holds an empty list.
    list.Versions->push_back({"1.0", 1, QDateTime(QDate(2023, 1, 1), QTime(0, 0), Qt::UTC), 9});
    EXPECT_EQ(Core().Deserialize<VersionsList>(Core().Serialize(list)), list);

    // The values are positional, so a member added or moved in UpdaterConfiguration shifts them.
    // ExeArgs and HardCheck are left null to show that null survives the round trip beside lists
    // that are set.
    UpdaterConfiguration config{"n", std::vector<std::string>{"http://127.0.0.1:1/"}, "v.json", "game.exe", std::nullopt,
                                std::vector<std::string>{"*.cfg"}, std::nullopt, 8, "u.zip"};
    EXPECT_EQ(Core().Deserialize<UpdaterConfiguration>(Core().Serialize(config)), config);
}

TEST(CoreSerializerContext, DescribesExactlyTheDocumentTypes)
{
    // These are the document types, then the lists, scalars and date they are made of. A new
    // member type in a model needs its own line here.
    EXPECT_TRUE(Core().HasTypeInfo<UpdaterConfiguration>());
    EXPECT_TRUE(Core().HasTypeInfo<VersionsList>());
    EXPECT_TRUE(Core().HasTypeInfo<PatchVersionInfo>());
    EXPECT_TRUE(Core().HasTypeInfo<PatchVersion>());
    EXPECT_TRUE(Core().HasTypeInfo<PatchFile>());
    EXPECT_TRUE(Core().HasTypeInfo<FileChunk>());
    EXPECT_TRUE(Core().HasTypeInfo<std::vector<PatchFile>>());
    EXPECT_TRUE(Core().HasTypeInfo<std::vector<PatchVersionInfo>>());
    EXPECT_TRUE(Core().HasTypeInfo<std::vector<FileChunk>>());
    EXPECT_TRUE(Core().HasTypeInfo<std::vector<std::string>>());
    EXPECT_TRUE(Core().HasTypeInfo<std::string>());
    EXPECT_TRUE(Core().HasTypeInfo<std::int32_t>());
    EXPECT_TRUE(Core().HasTypeInfo<std::optional<std::int32_t>>());
    EXPECT_TRUE(Core().HasTypeInfo<std::int64_t>());
    EXPECT_TRUE(Core().HasTypeInfo<QDateTime>());

    // Registration is by exact type: the optional 32-bit integer above is known, yet the optional
    // 64-bit one is not, although the plain 64-bit integer is.
    EXPECT_FALSE(Core().HasTypeInfo<bool>());
    EXPECT_FALSE(Core().HasTypeInfo<double>());
    EXPECT_FALSE(Core().HasTypeInfo<std::optional<std::int64_t>>());
    EXPECT_FALSE(Core().HasTypeInfo<nlohmann::ordered_json>());
    EXPECT_FALSE(Core().HasTypeInfo<Models::UpdaterEvent>());

    // The text is valid JSON for a bool, so the failure comes from the missing registration and
    // has a type of its own, distinct from JsonException for bad documents. Parsed values, typed
    // writing and std::any must all fail the same way.
    EXPECT_THROW(Core().Deserialize<bool>("true"), Common::NotSupportedException);
    EXPECT_THROW(Core().Deserialize<double>(nlohmann::ordered_json(1.5)), Common::NotSupportedException);
    EXPECT_THROW(Core().Serialize(true), Common::NotSupportedException);
    EXPECT_THROW(Core().SerializeAny(std::any(1.5)), Common::NotSupportedException);
    EXPECT_THROW(Core().SerializeAny(std::any(Models::UpdaterEvent{})), Common::NotSupportedException);
}

TEST(CoreSerializerContext, ScalarsAtTopLevel)
{
    // White space around a top-level value is accepted.
    EXPECT_EQ(Core().Deserialize<std::int64_t>(" 42 "), 42);
    // A plain integer has no null state, so null is an error here, while the optional integer and
    // the string below read it as an empty result.
    EXPECT_THROW(Core().Deserialize<std::int64_t>("null"), Json::JsonException);
    EXPECT_EQ(Core().Deserialize<std::optional<std::int32_t>>("null"), std::nullopt);
    // The result is an optional within an optional: the outer one tells whether the document held
    // a value, the inner one is the requested type. For "5" both are set; for "null" the outer one
    // is empty.
    EXPECT_EQ(Core().Deserialize<std::optional<std::int32_t>>("5"), std::optional<std::optional<std::int32_t>>(5));
    EXPECT_EQ(Core().Deserialize<std::string>("null"), std::nullopt);
    EXPECT_EQ(Core().Deserialize<std::vector<std::string>>(R"(["a","b"])"), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(Core().Serialize(std::optional<std::int32_t>{}), "null");
    // An empty std::any holds no type to look up, so it is written as null instead of being
    // refused as unsupported.
    EXPECT_EQ(Core().SerializeAny(std::any()), "null");
}

TEST(SystemTextJsonSerializer, ReadsTextAndStreamsAndWritesByHeldType)
{
    const SystemTextJsonSerializer serializer(CoreSerializerContext::Default());
    // Compares addresses: the serializer must use the very context it was given, and a second call
    // to Default() must return that same object.
    EXPECT_EQ(&serializer.Context(), CoreSerializerContext::Default().get());

    // The three leading bytes are the UTF-8 byte order mark, which the stream reader has to skip
    // before parsing.
    std::istringstream stream("\xEF\xBB\xBF{\"Id\":3,\"Hash\":\"a\",\"Size\":9}");
    EXPECT_EQ(serializer.Deserialize<FileChunk>(stream), (FileChunk{3, "a", 9}));
    std::istringstream nullStream("null");
    EXPECT_EQ(serializer.Deserialize<FileChunk>(nullStream), std::nullopt);
    std::istringstream unread("true");
    EXPECT_THROW(serializer.Deserialize<bool>(unread), Common::NotSupportedException);
    // Hash and Size are absent, and a chunk does not fall back to defaults for them. Reply,
    // further down, accepts an empty object.
    EXPECT_THROW(serializer.Deserialize<FileChunk>(R"({"Id":3})"), Json::JsonException);

    const std::any held = FileChunk{1, "b", 2};
    // The any overload looks at the type held inside, so it must give the same text as the typed
    // call that follows.
    EXPECT_EQ(serializer.Serialize(held), R"({"Id":1,"Hash":"b","Size":2})");
    EXPECT_EQ(serializer.Serialize(FileChunk{1, "b", 2}), R"({"Id":1,"Hash":"b","Size":2})");
    EXPECT_THROW(serializer.Serialize(std::any(3.0f)), Common::NotSupportedException);
    EXPECT_THROW(SystemTextJsonSerializer(nullptr), Common::ArgumentNullException);
}

// A context of the launcher's kind: reply members with lower-case JSON names, booleans, int64,
// optional int64, any value and a map of values.
struct Reply {
    bool Success = false;
    std::optional<std::string> Error;
    std::optional<std::int64_t> UserId;
    std::int64_t Count = 0;
    nlohmann::ordered_json Extra;
    std::optional<std::map<std::string, nlohmann::ordered_json>> Values;
    // Compares member by member, which lets the tests match a whole result against Reply{} or
    // another value in one check.
    friend bool operator==(const Reply&, const Reply&) = default;
};

class ReplyContext final : public Json::JsonSerializerContext {
public:
    // Registers the scalar, any-value and map types as well as Reply itself, so that they can also
    // be read or written as whole documents, as the map is in the test below.
    ReplyContext()
    {
        Add<bool>();
        Add<std::int64_t>();
        Add<std::optional<std::int64_t>>();
        Add<std::string>();
        Add<nlohmann::ordered_json>();
        Add<std::map<std::string, nlohmann::ordered_json>>();
        // The second argument is the exact JSON key, and the order of this list is the order of
        // the output. "Count" keeps its capital, so the names follow no common casing rule.
        Add<Reply>("Reply", {
            Member<Reply>(&Reply::Success, "success"),
            Member<Reply>(&Reply::Error, "error"),
            Member<Reply>(&Reply::UserId, "userId"),
            Member<Reply>(&Reply::Count, "Count"),
            Member<Reply>(&Reply::Extra, "extra"),
            Member<Reply>(&Reply::Values, "values"),
        });
    }
};

TEST(JsonSerializerContext, ServesOtherNamesPrimitivesAndAnyValues)
{
    const ReplyContext context;
    // Keys match by exact case, so "Success":false does not overwrite "success":true. For a
    // repeated key the last value wins at both nested places: "a" ends as null and "k" as
    // {"n":true}. Count is absent and keeps its default.
    const auto reply = context.Deserialize<Reply>(
        R"({"success":true,"Success":false,"userId":12,"extra":{"a":[1,2.5,"x"],"a":null},"values":{"k":1,"k":{"n":true}},"error":null})");
    ASSERT_TRUE(reply);
    EXPECT_TRUE(reply->Success);
    EXPECT_EQ(reply->UserId, 12);
    EXPECT_FALSE(reply->Error);
    EXPECT_EQ(reply->Extra, nlohmann::ordered_json::parse(R"({"a":null})"));
    ASSERT_TRUE(reply->Values);
    EXPECT_EQ(reply->Values->at("k"), nlohmann::ordered_json::parse(R"({"n":true})"));

    // Nothing required: an empty object gives the defaults; a string where a boolean belongs fails.
    EXPECT_EQ(context.Deserialize<Reply>("{}"), Reply{});
    EXPECT_THROW(context.Deserialize<Reply>(R"({"success":"true"})"), Json::JsonException);
    // Null is refused for a plain bool, and an array is refused for a map. Null is fine for the
    // optional and any-value members, where it equals the default.
    EXPECT_THROW(context.Deserialize<Reply>(R"({"success":null})"), Json::JsonException);
    EXPECT_THROW(context.Deserialize<Reply>(R"({"values":[]})"), Json::JsonException);
    EXPECT_EQ(context.Deserialize<Reply>(R"({"userId":null,"extra":null})"), Reply{});

    Reply written;
    written.Success = true;
    written.Count = -5;
    // ordered_json keeps insertion order, so "z" stays ahead of "a" in the output. The std::map
    // written below sorts its keys, so "a" comes first although "b" was given first.
    written.Extra = {{"z", 1}, {"a", 2}};
    EXPECT_EQ(context.Serialize(written), R"({"success":true,"error":null,"userId":null,"Count":-5,"extra":{"z":1,"a":2},"values":null})");
    EXPECT_EQ(context.SerializeAny(std::any(written)), context.Serialize(written));
    EXPECT_EQ(context.Serialize(std::map<std::string, nlohmann::ordered_json>{{"b", "x"}, {"a", nullptr}}), R"({"a":null,"b":"x"})");
}

TEST(JsonSerializerContext, ReadsParsedValuesByTheSameRules)
{
    const ReplyContext context;
    EXPECT_EQ(context.Deserialize<Reply>(nlohmann::ordered_json::parse(R"({"success":true,"userId":7})"))->UserId, 7);
    EXPECT_EQ(context.Deserialize<Reply>(nlohmann::ordered_json(nullptr)), std::nullopt);
    // 7.0 was parsed as a floating-point number, and an integer member refuses it even though it
    // is whole. Likewise the text "1" is not converted to a number.
    EXPECT_THROW(context.Deserialize<Reply>(nlohmann::ordered_json::parse(R"({"userId":7.0})")), Json::JsonException);
    EXPECT_THROW(context.Deserialize<Reply>(nlohmann::ordered_json::parse(R"({"Count":"1"})")), Json::JsonException);

    // A value built in code is held to the same depth limit as text.
    auto nested = [](int levels) {
        // Wraps the number 1 in the given count of arrays, from the inside out, and puts the
        // result in an object, so the depth is levels + 1.
        nlohmann::ordered_json value = 1;
        for (int i = 0; i < levels; ++i) {
            nlohmann::ordered_json array = nlohmann::ordered_json::array();
            array.push_back(std::move(value));
            value = std::move(array);
        }
        nlohmann::ordered_json reply = nlohmann::ordered_json::object();
        reply["extra"] = std::move(value); // moved: copying a deep value recurses
        return reply;
    };
    // 63 arrays plus the outer object make 64 levels, the deepest accepted value; one more array
    // fails. With 100000 the depth check must throw before recursion could exhaust the stack.
    EXPECT_NO_THROW(context.Deserialize<Reply>(nested(63)));
    EXPECT_THROW(context.Deserialize<Reply>(nested(64)), Json::JsonException);
    EXPECT_THROW(context.Deserialize<Reply>(nested(100000)), Json::JsonException);
}

TEST(JsonSerializerContext, ParseKeepsTheTextRules)
{
    // Parse skips the byte order mark and outer white space and keeps the last of two equal keys.
    // A trailing comma, a comment and a second value after the first are errors.
    EXPECT_EQ(Json::JsonSerializerContext::Parse("\xEF\xBB\xBF {\"a\":1,\"a\":[true]} "), nlohmann::ordered_json::parse(R"({"a":[true]})"));
    EXPECT_THROW(Json::JsonSerializerContext::Parse("{\"a\":1,}"), Json::JsonException);
    EXPECT_THROW(Json::JsonSerializerContext::Parse("[1] /* c */"), Json::JsonException);
    EXPECT_THROW(Json::JsonSerializerContext::Parse("1 2"), Json::JsonException);
}

} // namespace
