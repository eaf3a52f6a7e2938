/*
 * Runs the AES and the data-protection store through Set, Get and Delete and checks the returned
 * values, the content and mode of credentials.dat, and the log lines. A store serves what it was
 * given from memory, so a test that wants to see the file builds a second store on the same
 * folder. Log lists are compared whole and in order, so one extra line fails a test. Gated stores
 * hold a save in its encryption to bring about an overlap of operations. The tests at the end need
 * POSIX modes, owners and umask.
 */
#include "StoreTestSupport.h"
#include "SyncProbe.h"
#include "TestSerializerContext.h"

#include "Support/Deadline.h"
#include "Support/GatedAesStore.h"
#include "Support/Gates.h"
#include "Support/LogCapture.h"
#include "Support/TempDir.h"
#include "Updater.Core/Common/Exceptions.h"
#include "Updater.Core/Common/Tasks.h"
#include "Updater.Core/Cryptography/AesCbc.h"
#include "Updater.Core/Cryptography/Base64.h"
#include "Updater.Core/Platform/Utf8.h"
#include "Updater.Core/Services/Implementations/AesSecureStore.h"
#include "Updater.Core/Services/Implementations/WindowsSecureStore.h"

#include <gtest/gtest.h>

#include <openssl/evp.h>

#include <QByteArray>

#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

using namespace Updater::Core;
using namespace Updater::Core::Services::Implementations;
using namespace SecureStoreTests;
using Common::Tasks;

namespace {

// Opens the encryption operations to the tests.
class OpenAesStore final : public AesSecureStore {
public:
    using AesSecureStore::AesSecureStore;
    using AesSecureStore::DecryptDataAsync;
    using AesSecureStore::EncryptDataAsync;
};

// GoogleTest builds a new fixture for each test, so the folder and the captured log start fresh,
// and stores made within one test share the folder.
class SecureStoreTest : public ::testing::Test {
protected:
    // Each call gives a new store with nothing in memory. The same password leads to the same key,
    // so one store can read what another wrote; another password makes the file unreadable.
    std::shared_ptr<OpenAesStore> MakeStore(std::string password = "test password")
    {
        return std::make_shared<OpenAesStore>(dir.Path(), TestSerializerContext::Default(), password);
    }
    std::filesystem::path FilePath() const { return dir / "credentials.dat"; }
    // The path in the form in which the stores' log lines show it.
    std::string FileText() const { return FilePath().string(); }

    TestSupport::TempDir dir;
    TestSupport::LogCapture log;
    // The last member does not go into the file. A value equal to this one therefore came from
    // memory, while one read from the file has that member empty.
    const TestUser user{"player", 42, "token-1", "kept in memory only"};
};

} // namespace

TEST_F(SecureStoreTest, FirstUseWithoutFileLogsBothLinesAndCreatesNoFile)
{
    // Neither level exists yet, so the constructor has to make the parent as well.
    const auto folder = dir / "nested" / "store";
    auto store = std::make_shared<AesSecureStore>(folder, TestSerializerContext::Default());
    EXPECT_TRUE(std::filesystem::is_directory(folder));

    // A missing file is a normal start, not an error: the load logs one line, the lookup another,
    // and the caller gets no value.
    EXPECT_EQ(TestSupport::Await(store->GetAsync<TestUser>("CurrentUser")), std::nullopt);
    EXPECT_EQ(Logged(log), (std::vector<std::string>{
                               "INF Файл хранилища не найден: " + (folder / "credentials.dat").string(),
                               "INF Ключ CurrentUser не найден в безопасном хранилище",
                           }));
    EXPECT_TRUE(std::filesystem::is_empty(folder));
}

TEST_F(SecureStoreTest, SetOnFreshStoreKeepsEntriesOnDiskAndFileIsOwnerOnly)
{
    TestSupport::Await(MakeStore()->SetAsync("first", "one"));
    // This second store has never seen "first". It must load the file before it saves, or the
    // entry would be lost.
    TestSupport::Await(MakeStore()->SetAsync("second", user));
    EXPECT_TRUE(OwnerOnly(FilePath()));

    auto reader = MakeStore();
    EXPECT_EQ(TestSupport::Await(reader->GetAsync<std::string>("first")), "one");
    EXPECT_EQ(TestSupport::Await(reader->GetAsync<TestUser>("second"))->Login, "player");
}

TEST_F(SecureStoreTest, DeleteWritesOnlyWhenTheKeyWasPresent)
{
    TestSupport::Await(MakeStore()->SetAsync("first", std::string("one")));
    const std::string before = ReadFile(FilePath());

    // A new store has no entries in memory, so it must read the file to learn whether a key is
    // there.
    auto store = MakeStore();
    TestSupport::Await(store->DeleteAsync("absent"));
    // Every AES save draws a new IV, so an unchanged file was not written.
    EXPECT_EQ(ReadFile(FilePath()), before);

    TestSupport::Await(store->DeleteAsync("first"));
    EXPECT_NE(ReadFile(FilePath()), before);
    EXPECT_EQ(TestSupport::Await(MakeStore()->GetAsync<std::string>("first")), std::nullopt);
}

TEST_F(SecureStoreTest, UnreadableFilesReadAsEmptyAndTheNextSetReplacesThem)
{
    // A file written under another password has valid Base64 but does not decrypt.
    TestSupport::Await(MakeStore("other password")->SetAsync("old", std::string("value")));
    // Kept for the last case below: sound content that the default password cannot open.
    const std::string otherKeyFile = ReadFile(FilePath());

    // One failure passes through three layers: the decryption logs it, the load logs it again, and
    // the lookup then finds an empty store.
    const std::vector<std::string> decryptFailed = {
        "ERR Ошибка при дешифровании данных +error",
        "ERR Ошибка при загрузке данных из файла хранилища +error",
        "INF Ключ old не найден в безопасном хранилище",
    };
    // "###" lies outside the Base64 alphabet. "AAAA" is valid but decodes to 3 bytes, fewer than
    // the 16 of the IV. Blank and empty files count as empty and log no error.
    const struct {
        const char* name;
        std::string content;
        std::vector<std::string> lines;
    } cases[] = {
        {"blank", " \t\r\n ", {"INF Файл хранилища пуст: " + FileText(), "INF Ключ old не найден в безопасном хранилище"}},
        {"empty", "", {"INF Файл хранилища пуст: " + FileText(), "INF Ключ old не найден в безопасном хранилище"}},
        {"not Base64", "###", decryptFailed},
        {"too short", "AAAA", decryptFailed},
        {"other key", otherKeyFile, decryptFailed},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WriteFile(FilePath(), c.content);
        log.Clear();
        auto store = MakeStore();
        EXPECT_EQ(TestSupport::Await(store->GetAsync<std::string>("old")), std::nullopt);
        // Under CBC a wrong key can by chance leave well-formed padding. Decryption then does not
        // fail by itself and the garbage is refused later, so the decryption line may be absent;
        // both lists pass through the helper to allow for that.
        if (c.content == otherKeyFile)
            EXPECT_EQ(WithoutWrongKeyLine(Logged(log), decryptFailed[0]), WithoutWrongKeyLine(c.lines, decryptFailed[0]));
        else
            EXPECT_EQ(Logged(log), c.lines);

        // The store whose load has just failed must still be usable. Its save starts from an empty
        // map, so what the unreadable file held is gone for good, as the read of "old" shows.
        TestSupport::Await(store->SetAsync("new", std::string("fresh")));
        auto reader = MakeStore();
        EXPECT_EQ(TestSupport::Await(reader->GetAsync<std::string>("new")), "fresh");
        EXPECT_EQ(TestSupport::Await(reader->GetAsync<std::string>("old")), std::nullopt);
    }
}

TEST_F(SecureStoreTest, ValueSetInThisRunIsKeptAsGivenAndAfterRestartConvertedFromJson)
{
    {
        auto store = MakeStore();
        TestSupport::Await(store->SetAsync("CurrentUser", user));
        TestSupport::Await(store->SetAsync("name", std::string("Иван \"quoted\"")));
        TestSupport::Await(store->SetAsync("count", std::int64_t{7}));
        // A JSON null is a value that can be stored, unlike the empty optional or null pointer
        // that SetAsync refuses.
        TestSupport::Await(store->SetAsync("nothing", nlohmann::ordered_json()));

        // Equality includes the member that is never written, so this value cannot have come by
        // way of JSON.
        EXPECT_EQ(TestSupport::Await(store->GetAsync<TestUser>("CurrentUser")), user) << "the object itself";
        // An object of another type is not converted.
        EXPECT_EQ(TestSupport::Await(store->GetAsync<std::string>("CurrentUser")), std::nullopt);
    }

    // Drops the lines of the first block, so that the empty list expected below covers only the
    // reads after the reload.
    log.Clear();
    auto store = MakeStore();
    TestUser fromFile = user;
    fromFile.NotStored.clear();
    EXPECT_EQ(TestSupport::Await(store->GetAsync<TestUser>("CurrentUser")), fromFile);
    EXPECT_EQ(TestSupport::Await(store->GetAsync<std::string>("name")), "Иван \"quoted\"");
    EXPECT_EQ(TestSupport::Await(store->GetAsync<std::int64_t>("count")), 7);
    // The file holds just the number 7, with no record of the type it was set as, so both integer
    // widths can read it.
    EXPECT_EQ(TestSupport::Await(store->GetAsync<std::int32_t>("count")), 7);
    // A stored null gives no value, as a missing key does, but without the "not found" line. The
    // empty log tells the two apart.
    EXPECT_EQ(TestSupport::Await(store->GetAsync<TestUser>("nothing")), std::nullopt);
    EXPECT_EQ(Logged(log), std::vector<std::string>{}) << "all of these converted, null included";

    // A JSON value that does not convert to the requested type.
    EXPECT_EQ(TestSupport::Await(store->GetAsync<TestUser>("name")), std::nullopt);
    // The number 7 is not turned into the text "7". A failed conversion is logged as an error with
    // its key, and the caller gets no value instead of an exception.
    EXPECT_EQ(TestSupport::Await(store->GetAsync<std::string>("count")), std::nullopt);
    EXPECT_EQ(Logged(log), (std::vector<std::string>{
                               "ERR Ошибка при получении значения из безопасного хранилища для ключа name +error",
                               "ERR Ошибка при получении значения из безопасного хранилища для ключа count +error",
                           }));
}

TEST_F(SecureStoreTest, GetOfKeyMissingInMemoryReadsTheFileEachTime)
{
    // The same reader is used for both reads. If it remembered the first miss or kept its first
    // load for good, it would not see the entry that another store writes in between.
    auto reader = MakeStore();
    EXPECT_EQ(TestSupport::Await(reader->GetAsync<std::string>("late")), std::nullopt);
    TestSupport::Await(MakeStore()->SetAsync("late", std::string("arrived")));
    EXPECT_EQ(TestSupport::Await(reader->GetAsync<std::string>("late")), "arrived");
}

TEST_F(SecureStoreTest, TwoAesSavesOfTheSameMapDifferAndDecryptAlike)
{
    auto store = MakeStore();
    TestSupport::Await(store->SetAsync("CurrentUser", user));
    const std::string first = ReadFile(FilePath());
    // Sets an equal value once more, so any difference between the two files comes from the
    // encryption and not from the map.
    TestSupport::Await(store->SetAsync("CurrentUser", user));
    const std::string second = ReadFile(FilePath());

    EXPECT_NE(first, second);
    const std::string json = TestSupport::Await(store->DecryptDataAsync(first));
    EXPECT_EQ(TestSupport::Await(store->DecryptDataAsync(second)), json);
    // Pins the exact JSON: no spaces, members in the order login, id, token, and nothing of the
    // member kept in memory only.
    EXPECT_EQ(json, R"({"CurrentUser":{"login":"player","id":42,"token":"token-1"}})");

    // The stored form: Base64 of IV and AES-256-CBC ciphertext of a BOM and the JSON, under
    // PBKDF2-HMAC-SHA256 (10,000 iterations) of the password and the default salt.
    const std::string password = "test password";
    // The key depends on the salt as much as on the password. With another default salt, files
    // already written would no longer decrypt.
    const std::string salt(AesSecureStore::DefaultSalt());
    EXPECT_EQ(salt.size(), 22u);
    std::vector<std::uint8_t> key(32);
    // Derives the key with OpenSSL directly, apart from the store's own code, so a change of the
    // store's derivation shows up here even if its reading and writing still agree.
    ASSERT_EQ(PKCS5_PBKDF2_HMAC(password.data(), static_cast<int>(password.size()),
                                reinterpret_cast<const unsigned char*>(salt.data()), static_cast<int>(salt.size()),
                                10000, EVP_sha256(), 32, key.data()),
              1);
    const std::vector<std::uint8_t> raw = Cryptography::Base64::Decode(first);
    // Must stop the test here: taking the first 16 bytes of a shorter span is undefined behaviour.
    ASSERT_GT(raw.size(), 16u);
    const std::span<const std::uint8_t> all(raw);
    const std::vector<std::uint8_t> plain = Cryptography::AesCbc::Decrypt(key, all.first(16), all.subspan(16));
    // The three bytes EF BB BF are the UTF-8 byte order mark. They are part of the encrypted text,
    // yet DecryptDataAsync returned the JSON without them.
    EXPECT_EQ(std::string(plain.begin(), plain.end()), "\xEF\xBB\xBF" + json);
}

TEST_F(SecureStoreTest, AesStoreLetGoWhileItsKeyIsDerivedAndTheNextOneReadsTheFile)
{
    // The key is derived on the pool: a store dropped at once waits for that work, not the other
    // way round (the sanitizer builds see a late write into a gone store).
    for (int i = 0; i < 4; ++i)
        MakeStore().reset();
    // Writer and reader are separate stores that each derive their key anew, and each is used at
    // once, so the first operation has to wait for its key.
    TestSupport::Await(MakeStore()->SetAsync("CurrentUser", user));
    const auto value = TestSupport::Await(MakeStore()->GetAsync<TestUser>("CurrentUser"));
    ASSERT_TRUE(value.has_value());
    EXPECT_EQ(value->Id, 42);
}

TEST_F(SecureStoreTest, MissingArgumentsFailTheTaskWithoutALogLine)
{
    auto store = MakeStore();
    // Only the wait is inside the try. The store call runs before paramOf is entered, so an
    // exception thrown straight from the call would escape and fail the test; the error has to
    // arrive through the future.
    auto paramOf = [](auto future) {
        try {
            TestSupport::Await(std::move(future));
        } catch (const Common::ArgumentNullException& e) {
            return e.ParamName();
        }
        return std::string("no error");
    };
    EXPECT_EQ(paramOf(store->GetAsync<std::string>("")), "key");
    EXPECT_EQ(paramOf(store->SetAsync("", std::string("x"))), "key");
    EXPECT_EQ(paramOf(store->DeleteAsync("")), "key");
    // An empty optional and a null shared_ptr both count as a missing value.
    EXPECT_EQ(paramOf(store->SetAsync("k", std::optional<std::string>())), "value");
    EXPECT_EQ(paramOf(store->SetAsync("k", std::shared_ptr<TestUser>())), "value");
    // Arguments are checked before the store touches the file or the log, so a refused call leaves
    // no trace in either.
    EXPECT_TRUE(log.Events().empty());
    EXPECT_FALSE(std::filesystem::exists(FilePath()));

    // A constructor has no future to carry its error, so here the construction itself stands
    // inside the try.
    auto paramOfConstruction = [&](const std::filesystem::path& folder, std::shared_ptr<const TestSerializerContext> ctx) {
        try {
            AesSecureStore s(folder, ctx);
        } catch (const Common::ArgumentNullException& e) {
            return e.ParamName();
        }
        return std::string("no error");
    };
    EXPECT_EQ(paramOfConstruction({}, TestSerializerContext::Default()), "storageDirectory");
    EXPECT_EQ(paramOfConstruction(dir.Path(), nullptr), "serializerContext");
}

TEST_F(SecureStoreTest, FailedSaveIsLoggedPassedOnAndKeepsTheEntryInMemory)
{
    auto store = MakeStore();
    // A value whose type the context has no metadata for cannot be written.
    struct Unknown {
        int X = 1;
    };
    EXPECT_THROW(TestSupport::Await(store->SetAsync("odd", Unknown{})), Common::NotSupportedException);
    // The store loads before it changes anything, hence the first line. The save then logs its
    // failure and passes it on, and SetAsync logs it once more with the key before the caller gets
    // it.
    EXPECT_EQ(Logged(log), (std::vector<std::string>{
                               "INF Файл хранилища не найден: " + FileText(),
                               "ERR Ошибка при сохранении данных в файл хранилища +error",
                               "ERR Ошибка при сохранении значения в безопасное хранилище для ключа odd +error",
                           }));
    // The value fails to serialize before anything is written, so not even an empty file is left
    // behind.
    EXPECT_FALSE(std::filesystem::exists(FilePath()));
    // The entry was put into the map before the save and is not taken back when the save fails.
    // Memory may thus hold what the file does not.
    EXPECT_EQ(TestSupport::Await(store->GetAsync<Unknown>("odd"))->X, 1);
}

TEST_F(SecureStoreTest, DataProtectionStoreRoundTripsAndRejectsADamagedBlob)
{
    // The writing store is gone after this statement, so the read below has only the file to go
    // by.
    TestSupport::Await(std::make_shared<WindowsSecureStore>(dir.Path(), TestSerializerContext::Default())
                     ->SetAsync("CurrentUser", user));
    EXPECT_TRUE(OwnerOnly(FilePath()));
    TestUser fromFile = user;
    fromFile.NotStored.clear();
    EXPECT_EQ(TestSupport::Await(std::make_shared<WindowsSecureStore>(dir.Path(), TestSerializerContext::Default())
                               ->GetAsync<TestUser>("CurrentUser")),
              fromFile);

    std::vector<std::uint8_t> blob = Cryptography::Base64::Decode(ReadFile(FilePath()));
    // Flips the lowest bit of the middle byte and encodes the blob again. The Base64 stays valid,
    // so the refusal comes from the data protection and not from the decoding.
    blob[blob.size() / 2] ^= 0x01;
    WriteFile(FilePath(), Cryptography::Base64::Encode(blob));
    log.Clear();
    EXPECT_EQ(TestSupport::Await(std::make_shared<WindowsSecureStore>(dir.Path(), TestSerializerContext::Default())
                               ->GetAsync<TestUser>("CurrentUser")),
              std::nullopt);
    // Unlike the AES store, this one logs no separate decryption line; the load reports the
    // failure alone.
    EXPECT_EQ(Logged(log), (std::vector<std::string>{
                               "ERR Ошибка при загрузке данных из файла хранилища +error",
                               "INF Ключ CurrentUser не найден в безопасном хранилище",
                           }));
}

TEST_F(SecureStoreTest, SaveCreatesTheDeletedFolderOwnerOnly)
{
    using std::filesystem::perms;
    const auto folder = dir / "store";
    const auto context = TestSerializerContext::Default();
    // Both stores go through the same steps by way of their common interface. The lambdas hold
    // folder and context by reference, so they must not outlive this test.
    const struct {
        const char* name;
        std::function<std::shared_ptr<Services::ISecureStore>()> make;
    } variants[] = {
        {"aes", [&] { return std::make_shared<AesSecureStore>(folder, context, "test password"); }},
        {"data protection", [&] { return std::make_shared<WindowsSecureStore>(folder, context); }},
    };
    auto folderMode = [&] { return std::filesystem::status(folder).permissions() & perms::all; };
    for (const auto& v : variants) {
        SCOPED_TRACE(v.name);
        const auto store = v.make();
        TestSupport::Await(store->SetAsync("first", std::string("one")));
        // The launcher's cache clean-up deletes the whole folder; a sign-in and a sign-out follow.
        std::filesystem::remove_all(folder);
        // The store still has "first" in memory and writes both entries, though the file and its
        // folder are gone. Each save must therefore make the folder again, not just the
        // constructor.
        TestSupport::Await(store->SetAsync("second", std::string("two")));
#ifndef _WIN32
        EXPECT_EQ(folderMode(), perms::owner_all);
#endif
        EXPECT_TRUE(OwnerOnly(folder / "credentials.dat"));
        std::filesystem::remove_all(folder);
        // The delete goes by the map in memory, {first, second}. "first" is present there, so the
        // store saves and leaves a file with "second" alone, even though no file existed just
        // before.
        TestSupport::Await(store->DeleteAsync("first"));
#ifndef _WIN32
        EXPECT_EQ(folderMode(), perms::owner_all);
#endif

        const auto reader = v.make();
        EXPECT_EQ(TestSupport::Await(reader->GetAsync<std::string>("second")), "two");
        EXPECT_EQ(TestSupport::Await(reader->GetAsync<std::string>("first")), std::nullopt);
        // The next variant uses the same folder and must not meet a file encrypted in the other
        // way.
        std::filesystem::remove_all(folder);
    }
}

TEST_F(SecureStoreTest, ValuesKeepTheirMemberOrderAfterAReload)
{
    // The keys z, a, m are deliberately out of alphabetical order. A container that sorts its keys
    // would give a, m, z and be caught.
    nlohmann::ordered_json document = {{"z", 1}, {"a", {{"y", true}, {"b", nullptr}}}, {"m", "text"}};
    TestSupport::Await(MakeStore()->SetAsync("CurrentUser", user));
    TestSupport::Await(MakeStore()->SetAsync("document", document));

    // Each save after a reload writes the parsed values again.
    auto store = MakeStore();
    // Neither older entry was set in this store. Both come from the file as parsed JSON and are
    // written back beside the new one, so their order must survive parsing as well as writing.
    TestSupport::Await(store->SetAsync("other", std::string("x")));
    const std::string expected =
        R"({"CurrentUser":{"login":"player","id":42,"token":"token-1"},"document":{"z":1,"a":{"y":true,"b":null},"m":"text"},"other":"x"})";
    EXPECT_EQ(TestSupport::Await(store->DecryptDataAsync(ReadFile(FilePath()))), expected);
    // Comparing the dumped text makes the order of members count, nested ones included.
    EXPECT_EQ(TestSupport::Await(MakeStore()->GetAsync<nlohmann::ordered_json>("document"))->dump(), document.dump());
}

TEST_F(SecureStoreTest, ContentThatIsNotJsonIsReportedWithoutQuotingIt)
{
    // Each text breaks the JSON at or near the word SECRET. nlohmann's parse errors quote the text
    // last read, so logging such a message as it is could put a user's token into the log.
    const struct {
        const char* name;
        std::string plain;
    } cases[] = {
        {"cut off", R"({"CurrentUser":{"token":"SECRET-cut)"},
        {"no JSON at all", "SECRET-text and more"},
        {"bad literal", R"({"CurrentUser":SECRET-literal})"},
        {"control character", "{\"CurrentUser\":\"SECRET-control\x01\"}"},
        {"broken UTF-8", "{\"CurrentUser\":\"SECRET-utf8\xFF\"}"},
        {"trailing text", R"({"CurrentUser":1} SECRET-after)"},
    };
    auto store = MakeStore();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Encrypts the text with the right key, so that decryption succeeds and only the parsing
        // can fail. That is why no decryption line is expected below.
        WriteFile(FilePath(), TestSupport::Await(store->EncryptDataAsync(c.plain)));
        log.Clear();
        EXPECT_EQ(TestSupport::Await(MakeStore()->GetAsync<TestUser>("CurrentUser")), std::nullopt);
        EXPECT_EQ(Logged(log), (std::vector<std::string>{
                                   "ERR Ошибка при загрузке данных из файла хранилища +error",
                                   "INF Ключ CurrentUser не найден в безопасном хранилище",
                               }));
        // The list above marks an error only with "+error". The leak would be in the error's own
        // text, so the search runs over everything captured.
        const std::string text = log.AllText();
        EXPECT_EQ(text.find("SECRET"), std::string::npos) << text;
        EXPECT_NE(text.find("not a JSON object of the store"), std::string::npos) << text;
    }
}

TEST_F(SecureStoreTest, AnOperationStillRunningKeepsItsStore)
{
    TestSupport::Gates gates({1});
    auto store =
        std::make_shared<TestSupport::GatedAesStore>(dir.Path(), TestSerializerContext::Default(), "test password", gates);
    // A weak pointer watches the store without keeping it alive.
    const std::weak_ptr<TestSupport::GatedAesStore> watch = store;
    auto set = store->SetAsync("CurrentUser", user);
    // Waits until the save is really held at its gate. Without this the reset could come before
    // the operation had got that far, or the save could already be over.
    gates.WaitStarted({1});
    store.reset(); // the container lets go of its singletons

    EXPECT_FALSE(watch.expired());
    gates.Open(1);
    TestSupport::Await(set);
    // The running task held the last reference. It must let go of it before its future counts as
    // done, or this check would fail now and then.
    EXPECT_TRUE(watch.expired()) << "released when the task ended";
    EXPECT_EQ(TestSupport::Await(MakeStore()->GetAsync<TestUser>("CurrentUser"))->Id, 42);
}

TEST_F(SecureStoreTest, ASignOutWhileASignInSavesLeavesTheFileWithoutTheUser)
{
    // The delete comes while the save of the sign-in is held in its encryption. Were the two not
    // run one after the other, the delete could write first and the held save put the user back;
    // a few rounds give that race its chances.
    for (int round = 0; round < 8; ++round) {
        SCOPED_TRACE(round);
        TestSupport::TempDir folder;
        // Gives the file an entry that neither operation touches, so a save that drops the rest of
        // the map is noticed too.
        TestSupport::Await(std::make_shared<AesSecureStore>(folder.Path(), TestSerializerContext::Default(), "test password")
                         ->SetAsync("Language", std::string("ru")));
        TestSupport::Gates gates({1});
        auto store = std::make_shared<TestSupport::GatedAesStore>(folder.Path(), TestSerializerContext::Default(),
                                                                  "test password", gates);
        auto signIn = store->SetAsync("CurrentUser", user);
        gates.WaitStarted({1});
        // Must be issued while the gate is still closed, since otherwise the two operations would
        // not overlap. The delete has to wait for the held save, so it is not awaited before the
        // gate opens; that would hang.
        auto signOut = store->DeleteAsync("CurrentUser");
        gates.Open(1);
        TestSupport::Await(signIn);
        TestSupport::Await(signOut);

        const auto reader =
            std::make_shared<AesSecureStore>(folder.Path(), TestSerializerContext::Default(), "test password");
        EXPECT_EQ(TestSupport::Await(reader->GetAsync<TestUser>("CurrentUser")), std::nullopt);
        EXPECT_EQ(TestSupport::Await(reader->GetAsync<std::string>("Language")), "ru");
        // The store's own memory must agree with the file, so the user is gone from there as well.
        EXPECT_EQ(TestSupport::Await(store->GetAsync<TestUser>("CurrentUser")), std::nullopt);
    }
}

#ifndef _WIN32

namespace {

// The process's umask for a test's time.
class ScopedUmask {
public:
    // umask sets the new mask and returns the old one in a single call, which is what the
    // destructor puts back. The mask belongs to the whole process, so files made by other threads
    // meanwhile follow it too.
    explicit ScopedUmask(mode_t mask) : saved_(::umask(mask)) {}
    ~ScopedUmask() { ::umask(saved_); }
    // A copy would restore the mask a second time, perhaps after someone else had changed it.
    ScopedUmask(const ScopedUmask&) = delete;
    ScopedUmask& operator=(const ScopedUmask&) = delete;

private:
    mode_t saved_;
};

// Reduces the mode to the nine read, write and search bits, so that a set-group-ID bit inherited
// from a parent folder does not upset the comparison.
std::filesystem::perms Mode(const std::filesystem::path& path)
{
    return std::filesystem::status(path).permissions() & std::filesystem::perms::all;
}

} // namespace

TEST_F(SecureStoreTest, TheFolderIsMadeOwnerOnlyAndAnExistingOneMustBeTheUsersAndClosedToOthers)
{
    using std::filesystem::perms;
    // With a mask of 0 the system takes nothing away from the mode asked for. A folder made with
    // the usual 0777 would stay open to all, so 0700 can only come from the store itself.
    const ScopedUmask permissive(0);
    const auto context = TestSerializerContext::Default();

    // The folder and the parents the store makes are 0700 from the start.
    const auto made = dir / "Документы" / "Морване";
    const auto store = std::make_shared<AesSecureStore>(made, context, "pw");
    EXPECT_EQ(Mode(dir / "Документы"), perms::owner_all);
    EXPECT_EQ(Mode(made), perms::owner_all);

    // Returns a function that makes a folder with the given mode. chmod sets the mode exactly,
    // whatever the umask.
    const auto folderWith = [](mode_t mode) {
        return [mode](const std::filesystem::path& folder) {
            std::filesystem::create_directory(folder);
            ASSERT_EQ(::chmod(folder.c_str(), mode), 0);
        };
    };
    // Any right for the group or for others is enough for a refusal: 0730 and 0704 both fail. 0500
    // grants nothing outside the owner, so the constructor takes it although the owner cannot
    // write there.
    const struct {
        const char* name;
        std::function<void(const std::filesystem::path&)> make;
        bool usable;
        bool needsRoot = false;
    } cases[] = {
        {"owner only", folderWith(0700), true},
        {"owner read and search only", folderWith(0500), true},
        {"open to all", folderWith(0777), false},
        {"writable by the group", folderWith(0730), false},
        {"readable by others", folderWith(0704), false},
        {"a file", [](const std::filesystem::path& folder) { WriteFile(folder, "x"); }, false},
        {"another user's",
         [&](const std::filesystem::path& folder) {
             folderWith(0700)(folder);
             // The mode stays 0700, so the owner is the only reason left to refuse the folder. A
             // group of -1 leaves the group unchanged.
             ASSERT_EQ(::chown(folder.c_str(), ::geteuid() + 1, static_cast<gid_t>(-1)), 0);
         },
         false, true},
    };
    int number = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.needsRoot && ::geteuid() != 0)
            continue; // only root can give a folder away
        // Each case that runs gets a folder of its own, so no mode or owner carries over from the
        // one before.
        const auto folder = dir / ("case" + std::to_string(++number));
        c.make(folder);
        if (c.usable) {
            EXPECT_NO_THROW(std::make_shared<AesSecureStore>(folder, context, "pw"));
        } else {
            EXPECT_THROW(std::make_shared<AesSecureStore>(folder, context, "pw"), Common::IOException);
        }
    }
}

TEST_F(SecureStoreTest, AFolderOpenedToOthersAfterTheStartIsNeitherReadNorWritten)
{
    auto store = MakeStore();
    TestSupport::Await(store->SetAsync("CurrentUser", user));
    const std::string stored = ReadFile(FilePath());
    // The store checked the folder when it was built, and it was closed then. Only a check
    // repeated at each load and save can notice this change.
    std::filesystem::permissions(dir.Path(), std::filesystem::perms::all);
    log.Clear();

    // This key is not in memory, which sends the store to the file. Get turns the refusal into "no
    // value", while Set has to tell its caller that nothing was saved.
    EXPECT_EQ(TestSupport::Await(store->GetAsync<TestUser>("other")), std::nullopt);
    EXPECT_THROW(TestSupport::Await(store->SetAsync("other", user)), Common::IOException);
    // The failed load leaves the store empty, so the Set loads once more before its save.
    EXPECT_EQ(Logged(log), (std::vector<std::string>{
                               "ERR Ошибка при загрузке данных из файла хранилища +error",
                               "INF Ключ other не найден в безопасном хранилище",
                               "ERR Ошибка при загрузке данных из файла хранилища +error",
                               "ERR Ошибка при сохранении данных в файл хранилища +error",
                               "ERR Ошибка при сохранении значения в безопасное хранилище для ключа other +error",
                           }));
    // The refused save left the old content as it was, byte for byte.
    EXPECT_EQ(ReadFile(FilePath()), stored);
}

TEST(SecureStoreFiles, TheTemporaryFilesOfAWriteAreClosedOnExec)
{
    TestSupport::TempDir dir;
    // A fresh data-protection key: its file is written too.
    const std::string savedConfig = qEnvironmentVariable("XDG_CONFIG_HOME").toStdString();
    // Noted separately because an unset variable and an empty one both read as empty text, yet
    // must be put back differently.
    const bool hadConfig = qEnvironmentVariableIsSet("XDG_CONFIG_HOME");
    // The new configuration folder holds no key yet, so the first protection has to create one.
    qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString(Platform::Utf8::FromPath(dir / "config")));
    {
        const SyncProbe probe;
        TestSupport::Await(std::make_shared<WindowsSecureStore>(dir / "store", TestSerializerContext::Default())
                         ->SetAsync("CurrentUser", TestUser{"player", 42, "token", ""}));
        const std::vector<SyncedFile> files = probe.Files();
        // The entries are indexed below, so a wrong count must end the test here.
        ASSERT_EQ(files.size(), 2U);
        // The key comes first because the map cannot be encrypted, and so its file cannot be
        // written, until the key exists.
        EXPECT_EQ(files[0].Path.parent_path(), dir / "config" / "Updater" / "DataProtection");
        EXPECT_TRUE(Platform::Utf8::FromPath(files[0].Path.filename()).starts_with(".user.key.")) << files[0].Path;
        EXPECT_EQ(files[1].Path.parent_path(), dir / "store");
        EXPECT_TRUE(Platform::Utf8::FromPath(files[1].Path.filename()).starts_with(".credentials.dat.")) << files[1].Path;
        for (const auto& file : files)
            EXPECT_TRUE(file.CloseOnExec) << file.Path;
    }
    if (hadConfig)
        qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString(savedConfig));
    else
        qunsetenv("XDG_CONFIG_HOME");
}

#endif
