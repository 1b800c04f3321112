/*
 * Checks, once per model, what the virtual scanner reports about itself: the standard inquiry
 * data, its friendly name, vendor page 0xF0 at three allocation lengths, and the list of module
 * versions. A separate test checks that an unsupported page is refused.
 */
#include <gtest/gtest.h>

#include "SimCommands.h"
#include "sim/VirtualScanner.h"

namespace {

using namespace simtest;

struct ModelCase {
  sim::Model model;
  const char* product;
  bool dfdSub;
  std::uint8_t capabilities;
};

class IdentityTest : public ::testing::TestWithParam<ModelCase> {
 protected:
  sim::VirtualScanner scanner{ScannerOptions(GetParam().model)};
  platform::ScsiDevice& device = *scanner.Device();
};

TEST_P(IdentityTest, InquiryNamesVendorProductAndMainRevision) {
  const auto result = Read(device, Cdb6(0x12, 0, 0, 36), 36);
  ASSERT_TRUE(result.Good());
  EXPECT_EQ(result.answer.transferred, 36u);
  EXPECT_EQ(result.data[0], 0x06);  // scanner device
  EXPECT_EQ(result.Text(8, 8), "VEXOR   ");
  // The 8-character product name is padded with eight spaces to fill the 16-byte field.
  EXPECT_EQ(result.Text(16, 16), std::string(GetParam().product) + "        ");
  EXPECT_EQ(result.Text(32, 4), "1.05");
}

TEST_P(IdentityTest, FriendlyNameMatchesTheStillImageCandidate) {
  const std::string candidate = std::string("STI\\VEXOR ") + GetParam().product + " USB";
  // substr(4) drops the four-character prefix, and rfind at position 0 returns 0 only when the
  // friendly name starts with the rest.
  EXPECT_EQ(scanner.FriendlyName().rfind(candidate.substr(4), 0), 0u);
  EXPECT_EQ(device.FriendlyName(), scanner.FriendlyName());
}

TEST_P(IdentityTest, VendorPageCarriesLimitsAndSdramSize) {
  const auto limits = Read(device, Cdb6(0x12, 0x01, 0xF0, 30), 30);
  ASSERT_TRUE(limits.Good());
  EXPECT_EQ(limits.answer.transferred, 30u);
  EXPECT_EQ(limits.U16(5), 600u);
  EXPECT_EQ(limits.U16(7), 600u);
  EXPECT_EQ(limits.U32(20), 5616u);
  // Worked value: 355600 * 600 / 25400 = 8400.
  EXPECT_EQ(limits.U32(24), 355600u * 600 / 25400);  // the maximum document length setting
  EXPECT_EQ(limits.data[29], GetParam().capabilities);

  // Longer allocations carry more fields: at 38 bytes a 32-bit value at byte 34 is present, and at
  // 48 bytes all 48 are delivered.
  const auto firmwareCheck = Read(device, Cdb6(0x12, 0x01, 0xF0, 38), 38);
  ASSERT_TRUE(firmwareCheck.Good());
  EXPECT_EQ(firmwareCheck.U32(34), 16646144u);

  const auto full = Read(device, Cdb6(0x12, 0x01, 0xF0, 48), 48);
  ASSERT_TRUE(full.Good());
  EXPECT_EQ(full.answer.transferred, 48u);
}

TEST_P(IdentityTest, ModuleVersionsEndWithAnAllZeroAnswer) {
  std::vector<std::string> names;
  // Indexes are read until an answer of 24 zero bytes, up to at most 100; c_str cuts each name at
  // its first NUL so the padding does not count.
  for (std::uint16_t index = 0; index < 100; ++index) {
    const auto result = Read(device, Cdb10(0xFF, 0xCF, index, 24), 24);
    ASSERT_TRUE(result.Good());
    unsigned sum = 0;
    for (auto b : result.data) {
      sum += b;
    }
    if (sum == 0) {
      break;
    }
    names.push_back(result.Text(0, 16).c_str());
    if (names.back() == "MAIN") {
      EXPECT_EQ(std::string(result.Text(16, 8).c_str()), "1.05");
    }
  }
  ASSERT_FALSE(names.empty());
  EXPECT_EQ(names.front(), "MAIN");
  // Only models with dfdSub set list the DFD SUB module.
  EXPECT_EQ(std::find(names.begin(), names.end(), "DFD SUB") != names.end(), GetParam().dfdSub);
}

INSTANTIATE_TEST_SUITE_P(Models, IdentityTest,
                         ::testing::Values(ModelCase{sim::Model::Mx5270A, "MX-5270A", true, 0x07},
                                           ModelCase{sim::Model::Mx5290A, "MX-5290A", false, 0x05}));

TEST(IdentityUnknownPages, UnsupportedVitalProductPageIsAnInvalidField) {
  sim::VirtualScanner scanner;
  const auto result = Read(*scanner.Device(), Cdb6(0x12, 0x01, 0x83, 30), 30);
  EXPECT_EQ(result.Sense(), sim::sense::kInvalidFieldInCdb);
}

}  // namespace
