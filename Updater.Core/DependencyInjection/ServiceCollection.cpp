/*
 * Collects service registrations in call order, duplicates included; BuildServiceProvider hands
 * the list to a new provider, whose constructor lets the last duplicate win.
 */
#include "Updater.Core/DependencyInjection/ServiceCollection.h"

namespace Updater::Core::DependencyInjection {

ServiceCollection& ServiceCollection::Add(ServiceDescriptor descriptor)
{
    descriptors_.push_back(std::move(descriptor));
    return *this;
}

std::shared_ptr<ServiceProvider> ServiceCollection::BuildServiceProvider() const
{
    return std::make_shared<ServiceProvider>(descriptors_);
}

} // namespace Updater::Core::DependencyInjection
