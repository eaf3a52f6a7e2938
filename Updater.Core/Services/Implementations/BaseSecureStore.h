#pragma once

// The common part of the secure stores: the entries in memory, the file "credentials.dat" in the
// storage directory, and the conversion of values through the JSON serializer context. A variant
// supplies only how the JSON text is encrypted on disk.
//
// Every operation runs on the task pool. The operations of one store run one at a time (an
// operation waits for the one before it), and the file lock is held only while the file is read or
// written; there is no lock between processes.
//
// A store is owned by a std::shared_ptr (the service container and the factories make it so); each
// task holds a reference to the store until its work has returned, so the store outlives an
// operation that is still running when its owners let go of it. Dispose waits for the running
// operation.

#include "Updater.Core/Json/JsonSerializerContext.h"
#include "Updater.Core/Services/ISecureStore.h"

#include <QFuture>

#include <any>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace Updater::Core::Services::Implementations {

class BaseSecureStore : public ISecureStore, public std::enable_shared_from_this<BaseSecureStore> {
public:
    ~BaseSecureStore() override = default;
    BaseSecureStore(const BaseSecureStore&) = delete;
    BaseSecureStore& operator=(const BaseSecureStore&) = delete;

    QFuture<void> DeleteAsync(const std::string& key) override;

    // Calls Dispose(true). Nothing stops further use afterwards.
    void Dispose() final;

protected:
    // An empty storageDirectory or a null serializerContext is an ArgumentNullException. Creates
    // the storage directory (owner-only) when it does not exist; a folder that cannot be created
    // or, on POSIX, is not the user's own or is open to others is a Common::IOException. The file
    // is not read yet.
    BaseSecureStore(const std::filesystem::path& storageDirectory,
                    std::shared_ptr<const Json::JsonSerializerContext> serializerContext);

    // Plain JSON text -> stored text, and back.
    virtual QFuture<std::string> EncryptDataAsync(const std::string& text) = 0;
    virtual QFuture<std::string> DecryptDataAsync(const std::string& text) = 0;
    // Does nothing here.
    virtual void Dispose(bool disposing);

    void GetAnyAsync(const std::string& key, const ValueType& type, GetCompletion completion) override;
    QFuture<void> SetAnyAsync(const std::string& key, std::any value) override;

    // Replace Values by the file's content (an empty map when there is none or it cannot be
    // read), and write Values to the file (creating the storage directory again when it is gone).
    // Both refuse a storage directory that is not private, as the constructor does.
    QFuture<void> LoadSecureStoreAsync();
    QFuture<void> SaveSecureStoreAsync();

    // Either the objects given to SetAsync or, after a load, parsed JSON values
    // (nlohmann::ordered_json, members in the order read).
    std::map<std::string, std::any> Values;
    std::string FilePath;
    std::mutex FileLock;
    std::shared_ptr<const Json::JsonSerializerContext> SerializerContext;
    bool Disposed = false;

private:
    // Runs work(store) on the task pool, the store kept alive until work has returned.
    template <class F>
    QFuture<void> RunKeepingAlive(F work);

    void CreateStorageDirectory() const;
    void LoadSecureStore();
    void SaveSecureStore();
    std::optional<std::any> Get(const std::string& key, const ValueType& type);
    void Set(const std::string& key, const std::any& value);
    void Delete(const std::string& key);

    std::filesystem::path storageDirectory_;
    // One operation at a time: Values is only touched under this lock.
    std::mutex operationLock_;
};

} // namespace Updater::Core::Services::Implementations
