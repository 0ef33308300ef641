#pragma once
#include <nlohmann/json.hpp>

namespace host {
// Objects keep insertion order, as the page wrote them.
using Json = nlohmann::ordered_json;
}  // namespace host
