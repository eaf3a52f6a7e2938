/*
 * Keeps named values in the map Values and mirrors the whole map to one encrypted file. The
 * asynchronous methods check their arguments and then work in a task under operationLock_, so
 * operations on a store run one at a time; Get, Set, Delete, LoadSecureStore and SaveSecureStore
 * take no operation lock themselves and rely on it being held. An entry is either JSON as loaded
 * from the file or the typed object given to Set. Loading replaces the map, saving writes all of
 * it, and the encryption comes from the derived class.
 */
#include "Updater.Core/Services/Implementations/BaseSecureStore.h"

#include "Updater.Core/Common/Exceptions.h"
#include "Updater.Core/Common/Tasks.h"
#include "Updater.Core/Logging/Log.h"
#include "Updater.Core/Platform/PrivateFile.h"
#include "Updater.Core/Platform/Utf8.h"

#include <QString>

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
    std::error_code error;
    // The error_code overload gives false both for a missing folder and for one that cannot be
    // queried; either way creation is tried and reports the real error.
    if (!std::filesystem::is_directory(storageDirectory, error)) {
        std::filesystem::create_directories(storageDirectory, error);
        if (error)
            throw Common::IOException("Could not create the directory '" + Platform::Utf8::FromPath(storageDirectory) +
                                      "': " + error.message());
    }
    // Kept as UTF-8 text, so it can be logged directly; each file access turns it back with
    // ToPath.
    FilePath = Platform::Utf8::FromPath(storageDirectory / "credentials.dat");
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
        // A bad key is reported at once on the caller's thread, without starting a task.
        completion(std::nullopt, std::make_exception_ptr(Common::ArgumentNullException("key")));
        return;
    }
    // The key and type are copied because the caller's references may be gone when the task runs.
    // The store itself is held by a plain pointer and must outlive the task.
    Tasks::Start([this, key, type, completion = std::move(completion)] {
        std::optional<std::any> value;
        try {
            // The lock ends with the try block, so completion runs without it and may use the
            // store again.
            std::lock_guard operation(operationLock_);
            value = Get(key, type);
        } catch (...) {
            completion(std::nullopt, std::current_exception());
            return;
        }
        // Outside the try block, so an exception thrown by completion itself does not lead to a
        // second call.
        completion(std::move(value), nullptr);
    });
}

QFuture<void> BaseSecureStore::SetAnyAsync(const std::string& key, std::any value)
{
    // Argument errors travel in the returned future instead of being thrown at the call.
    if (key.empty())
        return Tasks::FromException(std::make_exception_ptr(Common::ArgumentNullException("key")));
    if (!value.has_value())
        return Tasks::FromException(std::make_exception_ptr(Common::ArgumentNullException("value")));
    return Tasks::Run([this, key, value = std::move(value)] {
        std::lock_guard operation(operationLock_);
        Set(key, value);
    });
}

QFuture<void> BaseSecureStore::DeleteAsync(const std::string& key)
{
    if (key.empty())
        return Tasks::FromException(std::make_exception_ptr(Common::ArgumentNullException("key")));
    return Tasks::Run([this, key] {
        std::lock_guard operation(operationLock_);
        Delete(key);
    });
}

// For callers that do not hold operationLock_; Get, Set and Delete already run under it and call
// LoadSecureStore directly.
QFuture<void> BaseSecureStore::LoadSecureStoreAsync()
{
    return Tasks::Run([this] {
        std::lock_guard operation(operationLock_);
        LoadSecureStore();
    });
}

QFuture<void> BaseSecureStore::SaveSecureStoreAsync()
{
    return Tasks::Run([this] {
        std::lock_guard operation(operationLock_);
        SaveSecureStore();
    });
}

std::optional<std::any> BaseSecureStore::Get(const std::string& key, const ValueType& type)
{
    try {
        // A miss reads the file again, which also finds a key saved there by another process.
        // Since loading replaces the whole map, entries set earlier in this run are JSON
        // afterwards.
        if (!Values.contains(key))
            LoadSecureStore();
        const auto found = Values.find(key);
        if (found == Values.end()) {
            Log::Information("Ключ {Key} не найден в безопасном хранилище", key);
            return std::nullopt;
        }
        const std::any& value = found->second;
        // The match must be exact, because GetAsync unwraps the result with any_cast to the
        // requested type.
        if (value.type() == type.Type)
            return value;
        if (const auto* json = std::any_cast<nlohmann::json>(&value)) {
            if (json->is_null() || json->is_discarded())
                return std::nullopt;
            // dump() puts the quotes and escapes back, so the text abc is handed on as the valid
            // JSON document "abc".
            if (json->is_string())
                return type.FromText(*SerializerContext, json->dump());
            return type.FromJson(*SerializerContext, *json);
        }
        // A typed object is not converted to another type: a value set as int and asked for as
        // std::string gives none.
        return std::nullopt;
    } catch (...) {
        // A failed read is logged and looks like a missing value to the caller, whereas Set and
        // Delete pass their errors on.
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

// Replaces Values with the file's content. A missing or blank file gives an empty map, and so does
// a failure to read, decrypt or parse, which is logged and not passed on.
void BaseSecureStore::LoadSecureStore()
{
    std::error_code missing;
    if (!std::filesystem::exists(Platform::Utf8::ToPath(FilePath), missing)) {
        Log::Information("Файл хранилища не найден: {FilePath}", FilePath);
        Values = {};
        return;
    }
    try {
        std::string text;
        {
            // FileLock covers just the file access; decrypting and parsing work on the copy in
            // text.
            std::lock_guard file(FileLock);
            text = WithoutBom(Platform::PrivateFile::ReadAll(Platform::Utf8::ToPath(FilePath)));
        }
        if (IsBlank(text)) {
            Log::Information("Файл хранилища пуст: {FilePath}", FilePath);
            Values.clear();
            return;
        }
        const std::string json = WithoutBom(Tasks::Await(DecryptDataAsync(text)));
        auto map = SerializerContext->Deserialize<std::map<std::string, nlohmann::json>>(std::string_view(json));
        std::map<std::string, std::any> values;
        // A document that yields no map leaves values empty. The items stay JSON here, because
        // their types are unknown until a reader asks for one.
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
        nlohmann::ordered_json document = nlohmann::ordered_json::object();
        for (const auto& [name, value] : Values) {
            // Entries still in their loaded form are written back as they are, so they need no
            // type metadata in this run; typed objects go through the serializer context.
            if (const auto* json = std::any_cast<nlohmann::json>(&value))
                document[name] = nlohmann::ordered_json(*json);
            else
                document[name] = SerializerContext->ToJsonAny(value);
        }
        const std::string text =
            document.dump(-1, ' ', /*ensure_ascii*/ true, nlohmann::ordered_json::error_handler_t::strict);
        // Encryption finishes before the file is touched, so an error up to this point leaves the
        // previous file as it was.
        const std::string stored = Tasks::Await(EncryptDataAsync(text));
        std::lock_guard file(FileLock);
        Platform::PrivateFile::WriteAll(Platform::Utf8::ToPath(FilePath), stored);
    } catch (...) {
        Log::Error(std::current_exception(), "Ошибка при сохранении данных в файл хранилища");
        throw;
    }
}

} // namespace Updater::Core::Services::Implementations
