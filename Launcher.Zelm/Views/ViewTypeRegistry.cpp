/*
 * Keeps a process-wide map from dotted class names to view factories. Static initialisers fill it
 * and Find reads it, both under one mutex.
 */
#include "Launcher.Zelm/Views/ViewTypeRegistry.h"

#include <QHash>

#include <mutex>

namespace Launcher::Zelm::Views {

namespace {

struct Registry {
    std::mutex mutex;
    QHash<QString, ViewTypeRegistry::Entry> entries;
};

Registry& Instance()
{
    // Created on first use, so the order in which source files initialise does not matter, and
    // never deleted, so it outlasts static destructors.
    static auto* registry = new Registry(); // filled by static initialisers of other files
    return *registry;
}

} // namespace

bool ViewTypeRegistry::Register(const QString& fullName, Entry entry)
{
    auto& registry = Instance();
    std::lock_guard lock(registry.mutex);
    registry.entries.insert(fullName, std::move(entry));
    // The constant result gives the registration macro a value to initialise its variable with.
    return true;
}

std::optional<ViewTypeRegistry::Entry> ViewTypeRegistry::Find(const QString& fullName)
{
    auto& registry = Instance();
    std::lock_guard lock(registry.mutex);
    const auto found = registry.entries.constFind(fullName);
    if (found == registry.entries.cend())
        return std::nullopt;
    // Copied while the lock is held, so the caller's entry is unaffected by a later replacement.
    return *found;
}

QString ViewTypeRegistry::FullName(const QMetaObject& type)
{
    return QString::fromLatin1(type.className()).replace(QStringLiteral("::"), QStringLiteral("."));
}

} // namespace Launcher::Zelm::Views
