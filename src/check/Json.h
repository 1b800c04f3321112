#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

// The little JSON the check history and lumoctl's reports need: quoting a
// string, and reading back one line of flat objects, arrays, strings,
// numbers, true, false and null.
namespace check::json {

// `text` as a JSON string, quotes included (UTF-8 passes through).
std::string Quote(std::string_view text);

struct Value;
using Object = std::map<std::string, Value, std::less<>>;
using Array = std::vector<Value>;

struct Value {
  std::variant<std::nullptr_t, bool, double, std::string, Array, Object> data;

  const std::string* AsString() const { return std::get_if<std::string>(&data); }
  const double* AsNumber() const { return std::get_if<double>(&data); }
  const bool* AsBool() const { return std::get_if<bool>(&data); }
  const Array* AsArray() const { return std::get_if<Array>(&data); }
  const Object* AsObject() const { return std::get_if<Object>(&data); }
};

// The value `text` holds, nothing when it is not one complete JSON value.
std::optional<Value> Parse(std::string_view text);

}  // namespace check::json
