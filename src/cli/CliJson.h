#pragma once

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

}  // namespace cli
