#pragma once

// Compile-time questions about a type, for code that treats optional values, vectors and shared
// objects by their kind.

#include <memory>
#include <optional>
#include <type_traits>
#include <vector>

namespace Updater::Core::Common {

template <class X>
struct IsOptional : std::false_type {};
template <class X>
struct IsOptional<std::optional<X>> : std::true_type {};

template <class X>
struct IsVector : std::false_type {};
template <class X, class A>
struct IsVector<std::vector<X, A>> : std::true_type {};

template <class X>
struct IsSharedPointer : std::false_type {};
template <class X>
struct IsSharedPointer<std::shared_ptr<X>> : std::true_type {};

} // namespace Updater::Core::Common
