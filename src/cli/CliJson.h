#pragma once

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>
#include <ostream>

// The JSON that lumoctl's --json options print: members keep the order in
// which a command adds them.
namespace cli {

using Json = nlohmann::ordered_json;

// One object on one line. Text that is not valid UTF-8 (a scanner's answer
// passed through) is printed with replacement characters, never as
// broken JSON.
void PrintJson(std::ostream& out, const Json& json);

// A hand-built object, for the commands that print theirs member by member.

// Text as a JSON string: quotes, backslashes and control characters
// escaped; UTF-8 passes through.
inline std::string JsonString(std::string_view text) {
  std::string out = "\"";
  for (const char c : text) {
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\b':
        out += "\\b";
        break;
      case '\f':
        out += "\\f";
        break;
      default:
        if (static_cast<unsigned char>(c) < 0x20) {
          char escaped[8];
          std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned>(static_cast<unsigned char>(c)));
          out += escaped;
        } else {
          out += c;
        }
    }
  }
  out += '"';
  return out;
}

// Builds one JSON object member by member.
class JsonObject {
 public:
  JsonObject& Add(std::string_view key, std::string_view text) { return Raw(key, JsonString(text)); }
  JsonObject& Add(std::string_view key, const char* text) { return Raw(key, JsonString(text)); }
  JsonObject& Add(std::string_view key, long long number) { return Raw(key, std::to_string(number)); }
  JsonObject& Add(std::string_view key, int number) { return Raw(key, std::to_string(number)); }
  JsonObject& Add(std::string_view key, unsigned number) { return Raw(key, std::to_string(number)); }
  JsonObject& Add(std::string_view key, bool value) { return Raw(key, value ? "true" : "false"); }
  JsonObject& Add(std::string_view key, const JsonObject& object) { return Raw(key, object.Text()); }
  JsonObject& Add(std::string_view key, const std::vector<int>& numbers) {
    std::string list = "[";
    for (std::size_t i = 0; i < numbers.size(); ++i) {
      list += (i == 0 ? "" : ",") + std::to_string(numbers[i]);
    }
    return Raw(key, list + "]");
  }
  JsonObject& Add(std::string_view key, const std::vector<std::string>& texts) {
    std::string list = "[";
    for (std::size_t i = 0; i < texts.size(); ++i) {
      list += (i == 0 ? "" : ",") + JsonString(texts[i]);
    }
    return Raw(key, list + "]");
  }

  std::string Text() const { return "{" + members_ + "}"; }

 private:
  JsonObject& Raw(std::string_view key, const std::string& value) {
    members_ += (members_.empty() ? "" : ",") + JsonString(key) + ":" + value;
    return *this;
  }

  std::string members_;
};

}  // namespace cli
