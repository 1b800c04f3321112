/*
 * Drives the virtual scanner through the still-image transport the way the tool drives a real one.
 * Each fixture builds a private device bus, points the still-image library loader at it and
 * attaches the scanner before any test opens the transport. The tests check opening by candidate
 * name, the inquiry data, how failed commands and short reads arrive as CCmdError, and reopening
 * the transport after the scanner restarts.
 */
#include <gtest/gtest.h>

#include "base/CMsgBuffer.h"
#include "link/CCDB.h"
#include "link/CCmdError.h"
#include "link/CSTIIF.h"
#include "link/StiManager.h"
#include "platform/DeviceBus.h"
#include "platform/sti/Library.h"
#include "sim/VirtualScanner.h"

namespace {

// Offers two candidate device names, for index 0 and index 1, and an empty string for any other
// index; the first test expects Open to settle on the index 0 name.
class CandidateSti : public CSTIIF {
 public:
  std::string GetDeviceName(int index) const override {
    static const std::string names[] = {"STI\\VEXOR MX-5270A USB", "STI\\VEXOR MX-5290A USB"};
    return index >= 0 && index < 2 ? names[index] : std::string{};
  }
};

// The virtual scanner reached the way the tool reaches a real one: through
// the still-image service and the still-image transport.
class LinkTest : public ::testing::Test {
 protected:
  LinkTest() {
    // The loader captures this and builds each Library over bus_, so the transport finds the
    // scanner attached to this fixture's bus. The destructor clears the loader because the lambda
    // would otherwise point at a destroyed fixture.
    platform::sti::Library::SetLoader([this] { return std::make_unique<platform::sti::Library>(bus_); });
    scanner_.Attach(bus_);
  }
  ~LinkTest() override {
    transport_.Close();
    // Checked right after Close, so no StiManager is left over from this test.
    EXPECT_FALSE(StiManager::Exists());
    platform::sti::Library::SetLoader({});
  }

  // Declared first, so the bus is built before the scanner attaches to it and is destroyed after
  // the scanner and the transport.
  platform::DeviceBus bus_;
  sim::VirtualScanner scanner_;
  CandidateSti transport_;
};

TEST_F(LinkTest, OpensByTheCandidateNameAndIdentifiesTheScanner) {
  ASSERT_TRUE(transport_.Open());
  EXPECT_EQ(transport_.DeviceName(), "STI\\VEXOR MX-5270A USB");
  CMsgBuffer inquiry(36);
  // Inquiry bytes 8 to 35 hold the vendor, product and revision fields, 28 characters in all.
  transport_.ReadData(CCDB{0x12, 0, 0, 0, 36, 0}, inquiry);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(inquiry.Data()) + 8, 28), "VEXOR   MX-5270A        1.05");
}

TEST_F(LinkTest, FailedCommandsArriveAsCommandErrorsWithTheScannersSense) {
  ASSERT_TRUE(transport_.Open());
  scanner_.SetCoverOpen(true);
  scanner_.LoadPaper(1);
  try {
    transport_.ExecuteCommand(CCDB{0x31, 0x05, 0, 0, 0, 0, 0, 0, 0, 0});
    FAIL() << "feeding with the cover open succeeded";
  } catch (const CCmdError& error) {
    EXPECT_TRUE(error.Matches(3, 0x8001));
    EXPECT_EQ(error.GetErrorText(), "Scanner cover is open.");
  }
  scanner_.SetCoverOpen(false);
  // With the cover closed again, the same feed succeeds with the sheet already loaded.
  EXPECT_NO_THROW(transport_.ExecuteCommand(CCDB{0x31, 0x05, 0, 0, 0, 0, 0, 0, 0, 0}));
}

TEST_F(LinkTest, ShortReadCarriesTheResidue) {
  ASSERT_TRUE(transport_.Open());
  scanner_.InjectShortRead(1000, *sim::CommandMatch::Parse("3B"));
  CMsgBuffer data(4096);
  try {
    // Bytes 6 to 8 of the CDB ask for 0x001000 = 4096 bytes. The scanner is made to deliver 1000,
    // so the residue is 4096 − 1000 = 3096.
    transport_.ReadData(CCDB{0x3B, 0, 0x10, 0, 0, 0, 0x00, 0x10, 0x00, 0}, data);
    FAIL() << "the short read was not reported";
  } catch (const CCmdError& error) {
    EXPECT_TRUE(error.Ili());
    EXPECT_EQ(error.Information(), 4096u - 1000u);
  }
}

TEST_F(LinkTest, AfterAReselectTheTransportReopensTheReturnedScanner) {
  ASSERT_TRUE(transport_.Open());
  // Vendor subcode 0xC7 restarts the scanner and takes it off the bus. The transport must be
  // closed, and the scanner online again, before Open can find it.
  transport_.ExecuteCommand(CCDB{0xFF, 0, 0xC7, 0, 0, 0, 0, 0, 0, 0});
  transport_.Close();
  ASSERT_TRUE(scanner_.WaitUntilOnline());
  ASSERT_TRUE(transport_.Open());
  EXPECT_NO_THROW(transport_.ExecuteCommand(CCDB{0x00, 0, 0, 0, 0, 0}));
}

}  // namespace
