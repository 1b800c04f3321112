#pragma once

#include <cstdint>
#include <iosfwd>
#include <string_view>

#include "app/AccessCode.h"

// `lumotool --set-access-code LEVEL`: reads the new code from the first line
// of `in` and stores its salted hash for the level in the application's
// settings profile. The code itself is never written anywhere. Returns the
// program's exit code: 0 stored, 1 refused, 2 unknown level.
int SetAccessCodeCommand(std::string_view levelName, std::istream& in, std::ostream& out, std::ostream& err,
                         std::uint32_t iterations = accesscode::kDefaultIterations);
