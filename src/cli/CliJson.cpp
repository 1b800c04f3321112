/*
 * Prints the JSON compactly on one line, with invalid UTF-8 replaced.
 */
#include "cli/CliJson.h"

namespace cli {

void PrintJson(std::ostream& out, const Json& json) {
  out << json.dump(-1, ' ', false, Json::error_handler_t::replace) << std::endl;
}

}  // namespace cli
