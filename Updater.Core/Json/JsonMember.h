#pragma once

// One member of a record's table: its JSON name, whether the document must hold it, and how to
// read it into and write it from the record.

#include "Updater.Core/Json/JsonReader.h"

#include <nlohmann/json.hpp>

#include <functional>
#include <string>

namespace Updater::Core::Json {

template <class T>
struct JsonMember {
    std::string Name;
    bool Required = false;
    std::function<void(JsonReader&, T&)> Read;
    std::function<void(const T&, nlohmann::ordered_json&)> Write;
};

} // namespace Updater::Core::Json
