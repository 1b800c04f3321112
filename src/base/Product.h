#pragma once

#include <array>
#include <string_view>

// The names that make this program the service tool of one scanner family.
// Everything that names the product takes it from here.
namespace product {

// The program's name: its settings profile, its message-box title and the
// name of its own translation file (with ".LOC").
inline constexpr const char* kProgramName = "5270CTool";
inline constexpr const char* kProfileName = kProgramName;
// The key under which the settings profiles live.
inline constexpr const char* kRegistryKey = "Vexor Electronics Inc.\\Lumo-VoruvudIzad";
// The caption of the main windows and the about window.
inline constexpr const char* kWindowCaption = "5270Tool";
// The shared translation file of the product family.
inline constexpr const char* kFamilyLocFile = "VoruvudIzad.LOC";
// The scanners the tool looks for, in the order it tries them.
inline constexpr std::array<std::string_view, 2> kDeviceNames = {"STI\\VEXOR MX-5270A USB", "STI\\VEXOR MX-5290A USB"};

}  // namespace product
