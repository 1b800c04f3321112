#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace sim {

// The two models of the scanner family. The MX-5270A carries the
// ultrasonic double-feed sensor with its own sub-processor ("DFD SUB").
enum class Model { Mx5270A, Mx5290A };

std::string ProductName(Model model);  // "MX-5270A" or "MX-5290A"
std::optional<Model> ModelFromName(std::string_view name);
bool HasUltrasonicSensor(Model model);

// Identity values that do not depend on the loaded firmware.
inline constexpr const char* kVendorName = "VEXOR";
inline constexpr const char* kBootRevision = "B1.0";
inline constexpr std::uint32_t kSdramSize = 16646144;  // FE0000h usable bytes of the 16 MiB SDRAM
inline constexpr std::uint16_t kBaseResolution = 600;
inline constexpr std::uint32_t kMaxWidthDots = 5616;  // full sensor width at 600 dpi, dummy pixels included

}  // namespace sim
