#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace demo {

using Json = nlohmann::ordered_json;

// The request body as a JSON object; anything else is refused with 400.
Json parseObject(const std::string &body);

// Members of a request object. A member of the wrong kind is refused with a
// German text naming it; null counts as absent.
std::string requireText(const Json &object, const std::string &key);
std::optional<std::string> optionalText(const Json &object, const std::string &key);
std::optional<std::int64_t> optionalInteger(const Json &object, const std::string &key);
std::vector<std::int64_t> integerList(const Json &object, const std::string &key);

} // namespace demo
