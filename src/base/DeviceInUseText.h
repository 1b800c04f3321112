#pragma once

#include <string>

// What the tools say when the scanner is there but another program holds
// it: "The scanner is in use by another program (process 1234)." (without
// the process when it is not known, 0).
std::string DeviceInUseText(long holderProcess);
