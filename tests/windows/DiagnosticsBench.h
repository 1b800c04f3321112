#pragma once

#include <string>
#include <vector>

#include "base/CMsgBuffer.h"
#include "kit/RenderToPng.h"
#include "kit/testing/GTestKit.h"
#include "platform/SettingsStore.h"
#include "support/DocsPictures.h"
#include "windows/ShellTestBench.h"

namespace diagtest {

// A diagnostics window's test: a connected virtual scanner with its own
// profile, and a few shorthands for its memory and the remembered values.
class DiagnosticsWindow : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(bench_.Connect(), 1); }

  CScannerLumo& Scanner() { return bench_.Scanner(); }
  sim::VirtualScanner& Device() { return bench_.Device(); }

  void Poke(std::uint32_t address, std::vector<std::uint8_t> bytes) {
    Scanner().WriteMemory(address, CMsgBuffer(bytes.data(), bytes.size()));
  }
  std::vector<std::uint8_t> Peek(std::uint32_t address, std::size_t size) {
    CMsgBuffer buffer(size);
    Scanner().ReadMemory(address, buffer);
    return buffer.Vector();
  }

  static std::string Setting(const char* section, const char* entry) {
    return platform::SettingsStore::Instance().GetString(section, entry, "<none>");
  }
  static void SetSetting(const char* section, const char* entry, const std::string& value) {
    platform::SettingsStore::Instance().WriteString(section, entry, value);
  }

  std::size_t ArmedFaults() { return Device().GetStatus().faults.size(); }

  shelltest::VirtualBench bench_;
};

}  // namespace diagtest
