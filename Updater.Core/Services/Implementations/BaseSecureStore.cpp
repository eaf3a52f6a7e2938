#include "Updater.Core/Services/Implementations/BaseSecureStore.h"

#include "Updater.Core/Common/Exceptions.h"
#include "Updater.Core/Common/Tasks.h"
#include "Updater.Core/Logging/Log.h"
#include "Updater.Core/Platform/PrivateFile.h"
#include "Updater.Core/Platform/PrivateFolder.h"
#include "Updater.Core/Platform/Utf8.h"

#include <QString>

#include <exception>
#include <system_error>

namespace Updater::Core::Services::Implementations {

using Common::Tasks;
using Logging::Log;

namespace {

constexpr std::string_view bom = "\xEF\xBB\xBF";

// Applied twice on loading: to the file's own text and to the decrypted JSON.
std::string WithoutBom(std::string text)
{
    if (text.starts_with(bom))
        text.erase(0, bom.size());
    return text;
}

bool IsBlank(const std::string& text)
{
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())).trimmed().isEmpty();
}

} // namespace

BaseSecureStore::BaseSecureStore(const std::filesystem::path& storageDirectory,
                                 std::shared_ptr<const Json::JsonSerializerContext> serializerContext)
    : SerializerContext(std::move(serializerContext))
{
    if (storageDirectory.empty())
        throw Common::ArgumentNullException("storageDirectory");
    if (!SerializerContext)
        throw Common::ArgumentNullException("serializerContext");
    storageDirectory_ = storageDirectory;
    CreateStorageDirectory();
    FilePath = Platform::Utf8::Display(storageDirectory / "credentials.dat");
}

void BaseSecureStore::CreateStorageDirectory() const
{
    Platform::PrivateFolder::Create(storageDirectory_);
}

template <class F>
QFuture<void> BaseSecureStore::RunKeepingAlive(F work)
{
    return Tasks::Run([self = shared_from_this(), work = std::move(work)]() mutable {
        // Released before the task completes: whoever waits for it may rely on that.
        const std::shared_ptr<BaseSecureStore> store = std::move(self);
        std::lock_guard operation(store->operationLock_);
        work(*store);
    });
}

void BaseSecureStore::Dispose()
{
    // Waits for a running operation to end before anything is released.
    std::lock_guard operation(operationLock_);
    Dispose(true);
}

void BaseSecureStore::Dispose(bool)
{
}

void BaseSecureStore::GetAnyAsync(const std::string& key, const ValueType& type, GetCompletion completion)
{
    if (key.empty()) {
        completion(std::nullopt, std::make_exception_ptr(Common::ArgumentNullException("key")));
        return;
    }
    Tasks::Start([self = shared_from_this(), key, type, completion = std::move(completion)]() mutable {
        std::optional<std::any> value;
        std::exception_ptr error;
        {
            const std::shared_ptr<BaseSecureStore> store = std::move(self);
            try {
                std::lock_guard operation(store->operationLock_);
                value = store->Get(key, type);
            } catch (...) {
                error = std::current_exception();
            }
        }
        if (error)
            completion(std::nullopt, error);
        else
            completion(std::move(value), nullptr);
    });
}

QFuture<void> BaseSecureStore::SetAnyAsync(const std::string& key, std::any value)
{
    if (key.empty())
        return Tasks::FromException(std::make_exception_ptr(Common::ArgumentNullException("key")));
    if (!value.has_value())
        return Tasks::FromException(std::make_exception_ptr(Common::ArgumentNullException("value")));
    return RunKeepingAlive([key, value = std::move(value)](BaseSecureStore& store) { store.Set(key, value); });
}

QFuture<void> BaseSecureStore::DeleteAsync(const std::string& key)
{
    if (key.empty())
        return Tasks::FromException(std::make_exception_ptr(Common::ArgumentNullException("key")));
    return RunKeepingAlive([key](BaseSecureStore& store) { store.Delete(key); });
}

QFuture<void> BaseSecureStore::LoadSecureStoreAsync()
{
    return RunKeepingAlive([](BaseSecureStore& store) { store.LoadSecureStore(); });
}

QFuture<void> BaseSecureStore::SaveSecureStoreAsync()
{
    return RunKeepingAlive([](BaseSecureStore& store) { store.SaveSecureStore(); });
}

std::optional<std::any> BaseSecureStore::Get(const std::string& key, const ValueType& type)
{
    try {
        if (!Values.contains(key))
            LoadSecureStore();
        const auto found = Values.find(key);
        if (found == Values.end()) {
            Log::Information("Ключ {Key} не найден в безопасном хранилище", key);
            return std::nullopt;
        }
        const std::any& value = found->second;
        if (value.type() == type.Type)
            return value;
        if (const auto* json = std::any_cast<nlohmann::ordered_json>(&value)) {
            if (json->is_null() || json->is_discarded())
                return std::nullopt;
            if (json->is_string())
                return type.FromText(*SerializerContext, json->dump());
            return type.FromJson(*SerializerContext, *json);
        }
        return std::nullopt;
    } catch (...) {
        Log::Error(std::current_exception(),
                   "Ошибка при получении значения из безопасного хранилища для ключа {Key}", key);
        return std::nullopt;
    }
}

void BaseSecureStore::Set(const std::string& key, const std::any& value)
{
    try {
        // Saving writes the whole map, so the stored entries must be in it first; without this,
        // the first Set of a run on a file with A and B would leave only the new key.
        if (Values.empty())
            LoadSecureStore();
        Values[key] = value;
        SaveSecureStore();
        Values[key] = value;
    } catch (...) {
        Log::Error(std::current_exception(), "Ошибка при сохранении значения в безопасное хранилище для ключа {Key}",
                   key);
        throw;
    }
}

void BaseSecureStore::Delete(const std::string& key)
{
    try {
        if (Values.empty())
            LoadSecureStore();
        // The file is rewritten only when the key was really there.
        if (Values.erase(key) > 0)
            SaveSecureStore();
    } catch (...) {
        Log::Error(std::current_exception(), "Ошибка при удалении значения из безопасного хранилища для ключа {Key}",
                   key);
        throw;
    }
}

void BaseSecureStore::LoadSecureStore()
{
    std::error_code missing;
    if (!std::filesystem::exists(Platform::Utf8::ToPath(FilePath), missing)) {
        Log::Information("Файл хранилища не найден: {FilePath}", FilePath);
        Values = {};
        return;
    }
    try {
        // A folder that others may write could hold a file they put there.
        Platform::PrivateFolder::Verify(storageDirectory_);
        std::string text;
        {
            std::lock_guard file(FileLock);
            text = WithoutBom(Platform::PrivateFile::ReadAll(Platform::Utf8::ToPath(FilePath)));
        }
        if (IsBlank(text)) {
            Log::Information("Файл хранилища пуст: {FilePath}", FilePath);
            Values.clear();
            return;
        }
        const std::string json = WithoutBom(Tasks::Await(DecryptDataAsync(text)));
        std::optional<Json::JsonMapInfo::Map> map;
        try {
            map = SerializerContext->Deserialize<Json::JsonMapInfo::Map>(std::string_view(json));
        } catch (const Json::JsonException& e) {
            // The parser quotes the text it stopped at: decrypted content, which stays out of the log.
            throw Json::JsonException("The decrypted content is not a JSON object of the store. " +
                                      Json::JsonException::WithoutQuotedInput(e.what()));
        }
        std::map<std::string, std::any> values;
        if (map)
            for (auto& [name, item] : *map)
                values.emplace(name, std::any(std::move(item)));
        Values = std::move(values);
    } catch (...) {
        Log::Error(std::current_exception(), "Ошибка при загрузке данных из файла хранилища");
        Values = {};
    }
}

void BaseSecureStore::SaveSecureStore()
{
    try {
        CreateStorageDirectory(); // the launcher's cache clean-up may have deleted it
        nlohmann::ordered_json document = nlohmann::ordered_json::object();
        for (const auto& [name, value] : Values) {
            if (const auto* json = std::any_cast<nlohmann::ordered_json>(&value))
                document[name] = *json;
            else
                document[name] = SerializerContext->ToJsonAny(value);
        }
        const std::string text =
            document.dump(-1, ' ', /*ensure_ascii*/ true, nlohmann::ordered_json::error_handler_t::strict);
        const std::string stored = Tasks::Await(EncryptDataAsync(text));
        std::lock_guard file(FileLock);
        Platform::PrivateFile::WriteAll(Platform::Utf8::ToPath(FilePath), stored);
    } catch (...) {
        Log::Error(std::current_exception(), "Ошибка при сохранении данных в файл хранилища");
        throw;
    }
}

} // namespace Updater::Core::Services::Implementations
