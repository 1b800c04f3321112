#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <utility>

#include "link/DataPages.h"
#include "scanner/CScannerLumo.h"
#include "sim/Fault.h"
#include "sim/SenseCode.h"
#include "windows/ShellTestBench.h"

namespace maintenancetest {

// READ(10) and WRITE(10) of the service data pages, and the vendor command.
inline constexpr std::uint8_t kRead10 = 0x28;
inline constexpr std::uint8_t kWrite10 = 0x2A;
inline constexpr std::uint8_t kServiceDataType = 0x8C;
inline constexpr std::uint8_t kVendor = 0xFF;

// A virtual scanner opened by a scanner object, with a settings store of
// its own; values are set and checked through the scanner object.
class MaintenanceWindow : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(bench_.Connect(), 1); }

  CScannerLumo& Scanner() { return bench_.Scanner(); }
  sim::VirtualScanner& Device() { return bench_.Device(); }

  void SetCounters(std::initializer_list<std::pair<std::size_t, std::uint32_t>> values) {
    CServiceData page = Scanner().ReadServiceData();
    for (const auto& [offset, value] : values) {
      page.SetU32(offset, value);
    }
    Scanner().WriteServiceData(page);
  }
  std::uint32_t Counter(std::size_t offset) { return Scanner().ReadServiceData().GetU32(offset); }

  void SetSetting(std::size_t offset, std::uint32_t value) {
    CServiceData page = Scanner().ReadServiceData2();
    page.SetU32(offset, value);
    Scanner().WriteServiceData2(page);
  }
  std::uint32_t Setting(std::size_t offset) { return Scanner().ReadServiceData2().GetU32(offset); }

  // The next `count` commands with this operation code and sub-code fail.
  void Fail(std::uint8_t opcode, std::uint8_t subcode, int count = 1) {
    sim::Fault fault;
    fault.match = {opcode, subcode};
    fault.sense = sim::sense::kInvalidFieldInCdb;
    fault.remaining = count;
    Device().InjectFault(fault);
  }

  shelltest::VirtualBench bench_;
};

}  // namespace maintenancetest
