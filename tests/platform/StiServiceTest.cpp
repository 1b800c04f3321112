/*
 * Tests the service layer that sti::Library and sti::StillImage put over a DeviceBus: device
 * listing and info, handle creation, the command escape, driver-value escapes, stored device
 * values, launch registration and change subscriptions. The fixture attaches a fake scanner and a
 * fake camera to its own bus, makes a StillImage root through the library, and each test opens
 * handles from it. CommandInput builds command escapes as raw bytes. The answer starts with a
 * 68-byte status block whose first little-endian word is 1 on success and 0 on a failed command,
 * followed by any read data.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <stdexcept>
#include <vector>

#include "platform/DeviceBus.h"
#include "platform/StiFakeDevice.h"
#include "platform/sti/Library.h"
#include "platform/sti/StillImage.h"

namespace sti = platform::sti;
using platform::DataDirection;
using testfake::FakeScsiDevice;

namespace {

// Stores value little-endian: 0x01020304 at offset 0 gives the bytes 04 03 02 01.
void PutLittle32(std::vector<std::uint8_t>& bytes, std::size_t offset, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) {
    bytes[offset + i] = static_cast<std::uint8_t>(value >> (8 * i));
  }
}

// The top byte is widened to uint32 before the 24-bit shift so it cannot shift into an int's sign
// bit; the lower three bytes fit in int as they are.
std::uint32_t Little32(const std::vector<std::uint8_t>& bytes, std::size_t offset) {
  return bytes[offset] | (bytes[offset + 1] << 8) | (bytes[offset + 2] << 16) |
         (static_cast<std::uint32_t>(bytes[offset + 3]) << 24);
}

// The input buffer of the command escape, written out byte by byte.
std::vector<std::uint8_t> CommandInput(std::uint32_t direction, std::vector<std::uint8_t> cdb, std::uint32_t length,
                                       const std::vector<std::uint8_t>& outgoing = {}) {
  // Layout: direction as a little-endian word at 0, CDB from byte 4 with ten bytes reserved, CDB
  // length at 14, zero at 15, transfer length as a word at 20, outgoing data from 24; the data
  // area is at least 4 bytes, so a command with no data is 28 bytes.
  std::vector<std::uint8_t> input(24 + std::max<std::size_t>(outgoing.size(), 4), 0);
  PutLittle32(input, 0, direction);
  std::copy(cdb.begin(), cdb.end(), input.begin() + 4);
  input[14] = static_cast<std::uint8_t>(cdb.size());
  input[15] = 0;
  PutLittle32(input, 20, length);
  std::copy(outgoing.begin(), outgoing.end(), input.begin() + 24);
  return input;
}

class StiServiceTest : public ::testing::Test {
 protected:
  // Members are built in declaration order, so bus_ exists before library_ binds to it; both fakes
  // are attached in the body, and their attach order is the order GetDeviceList reports.
  StiServiceTest() : library_(bus_) {
    bus_.Attach(scanner_);
    bus_.Attach(other_);
    EXPECT_EQ(library_.CreateInstance(sti::kStiVersion, root_), sti::kOk);
  }

  std::unique_ptr<sti::StillImageDevice> Create(const std::string& name = "usb-scanner-1",
                                                std::uint32_t mode = sti::kModeStatusAndData) {
    std::unique_ptr<sti::StillImageDevice> device;
    EXPECT_EQ(root_->CreateDevice(name, mode, device), sti::kOk);
    return device;
  }

  // Runs one command escape; returns the escape's result.
  sti::Result Command(sti::StillImageDevice& device, const std::vector<std::uint8_t>& input,
                      std::vector<std::uint8_t>& output) {
    std::uint32_t returned = 0;
    return device.Escape(sti::kEscapeScsiCommand, input, output, returned);
  }

  platform::DeviceBus bus_;
  sti::Library library_;
  std::unique_ptr<sti::StillImage> root_;
  std::shared_ptr<FakeScsiDevice> scanner_ = std::make_shared<FakeScsiDevice>("usb-scanner-1", "VEXOR MX-5270A USB #2");
  std::shared_ptr<FakeScsiDevice> other_ = std::make_shared<FakeScsiDevice>("usb-camera-7", "Some Camera");
};

}  // namespace

TEST_F(StiServiceTest, ListsRegisteredDevicesInBusOrderWithTheirNames) {
  std::vector<sti::DeviceInformation> list;
  ASSERT_EQ(root_->GetDeviceList(sti::kDeviceTypeAll, 0, list), sti::kOk);
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0].internalName, "usb-scanner-1");
  EXPECT_EQ(list[0].localName, "VEXOR MX-5270A USB #2");
  EXPECT_EQ(list[1].internalName, "usb-camera-7");

  sti::DeviceInformation information;
  EXPECT_EQ(root_->GetDeviceInfo("usb-camera-7", information), sti::kOk);
  EXPECT_EQ(information.localName, "Some Camera");
  EXPECT_EQ(root_->GetDeviceInfo("nothing", information), sti::kNotFound);

  // A type that matches no device still succeeds, with an empty list.
  ASSERT_EQ(root_->GetDeviceList(7, 0, list), sti::kOk);  // a device type nobody has
  EXPECT_TRUE(list.empty());
}

TEST_F(StiServiceTest, CreatesOnlyListedDevicesInAValidMode) {
  std::unique_ptr<sti::StillImageDevice> device;
  EXPECT_EQ(root_->CreateDevice("nothing", sti::kModeStatusAndData, device), sti::kNotFound);
  // Modes 0 and 4 are both refused, and a refused call leaves the handle empty.
  EXPECT_EQ(root_->CreateDevice("usb-scanner-1", 0, device), sti::kInvalidArgument);
  EXPECT_EQ(root_->CreateDevice("usb-scanner-1", 4, device), sti::kInvalidArgument);
  EXPECT_EQ(device, nullptr);
  EXPECT_EQ(root_->CreateDevice("usb-scanner-1", sti::kModeStatusAndData, device), sti::kOk);
  ASSERT_NE(device, nullptr);
  EXPECT_EQ(device->InternalName(), "usb-scanner-1");
}

TEST_F(StiServiceTest, LibraryRefusesUnknownInterfaceVersionsAndLoaderCanBeReplaced) {
  std::unique_ptr<sti::StillImage> root;
  EXPECT_EQ(library_.CreateInstance(0, root), sti::kInvalidArgument);
  EXPECT_EQ(library_.CreateInstance(3, root), sti::kInvalidArgument);
  EXPECT_EQ(root, nullptr);

  // A loader returning null makes Load return null; SetLoader({}) brings back the standard loader,
  // which binds to the process-wide DeviceBus::Instance rather than this fixture's bus.
  sti::Library::SetLoader([] { return std::unique_ptr<sti::Library>{}; });
  EXPECT_EQ(sti::Library::Load(), nullptr);
  sti::Library::SetLoader({});
  auto standard = sti::Library::Load();
  ASSERT_NE(standard, nullptr);
  EXPECT_EQ(&standard->Bus(), &platform::DeviceBus::Instance());
}

TEST_F(StiServiceTest, WriteCommandHandsCdbAndOutgoingDataToTheDevice) {
  auto device = Create();
  const std::vector<std::uint8_t> payload{1, 2, 3, 4, 5, 6, 7};
  // Direction 2 is a write; the 7-byte payload follows the header, and its length 7 is the
  // transfer length.
  auto input = CommandInput(2, {0x2A, 0, 0x8C, 0, 0, 1, 0, 0, 7, 0}, 7, payload);
  // The 0xEE fill shows that the status word was really written.
  std::vector<std::uint8_t> output(72, 0xEE);

  ASSERT_EQ(Command(*device, input, output), sti::kOk);
  EXPECT_EQ(Little32(output, 0), 1u);
  const auto calls = scanner_->Calls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].cdb, (std::vector<std::uint8_t>{0x2A, 0, 0x8C, 0, 0, 1, 0, 0, 7, 0}));
  EXPECT_EQ(calls[0].direction, DataDirection::ToDevice);
  EXPECT_EQ(calls[0].sent, payload);
}

TEST_F(StiServiceTest, ReadCommandPutsDataAfterTheStatusBlock) {
  auto device = Create();
  // Direction 1 is a read of 36 bytes; the output holds exactly the status block plus those 36
  // bytes, and returned counts both.
  auto input = CommandInput(1, {0x12, 0, 0, 0, 36, 0}, 36);
  std::vector<std::uint8_t> output(68 + 36, 0xEE);
  std::uint32_t returned = 0;

  ASSERT_EQ(device->Escape(sti::kEscapeScsiCommand, input, output, returned), sti::kOk);
  EXPECT_EQ(returned, 68u + 36u);
  EXPECT_EQ(Little32(output, 0), 1u);
  // Read data starts at offset 68, and the INQUIRY text sits 8 bytes into it.
  EXPECT_EQ(std::string(output.begin() + 68 + 8, output.begin() + 68 + 24), "VEXOR   MX-5270A");
  ASSERT_EQ(scanner_->Calls().size(), 1u);
  EXPECT_EQ(scanner_->Calls()[0].direction, DataDirection::FromDevice);
  EXPECT_EQ(scanner_->Calls()[0].length, 36u);
}

// The data area is the caller's buffer and is not cleared before the
// command: what the device did not deliver must still read as zero, in the
// one-buffer form and in the two-piece form alike.
TEST_F(StiServiceTest, ReadInTwoPiecesLandsInTheDataAreaAndClearsWhatWasNotDelivered) {
  // Delivers 10 bytes of 0x5A and reports 10 transferred, leaving 22 of the 32 requested bytes
  // undelivered.
  scanner_->SetHandler([](std::span<const std::uint8_t>, DataDirection, std::span<std::uint8_t> data) {
    std::fill_n(data.begin(), 10, std::uint8_t{0x5A});
    platform::ScsiAnswer answer;
    answer.transferred = 10;
    return answer;
  });
  auto device = Create();
  const auto input = CommandInput(1, {0x3B, 0, 0, 0, 0, 0, 0, 0, 32, 0}, 32);

  std::vector<std::uint8_t> status(68, 0xEE);
  std::vector<std::uint8_t> data(32, 0xEE);
  std::uint32_t returned = 0;
  // ScsiEscape takes the status block and the data area as separate buffers; returned still counts
  // 68 + 32.
  ASSERT_EQ(device->ScsiEscape(input, status, data, returned), sti::kOk);
  EXPECT_EQ(returned, 68u + 32u);
  EXPECT_EQ(Little32(status, 0), 1u);
  // Apart from the success word, the status block comes back zeroed.
  EXPECT_TRUE(std::all_of(status.begin() + 4, status.end(), [](std::uint8_t b) { return b == 0; }));
  EXPECT_TRUE(std::all_of(data.begin(), data.begin() + 10, [](std::uint8_t b) { return b == 0x5A; }));
  EXPECT_TRUE(std::all_of(data.begin() + 10, data.end(), [](std::uint8_t b) { return b == 0; }));

  std::vector<std::uint8_t> whole(68 + 32, 0xEE);
  // The one-buffer form must produce byte for byte what the two pieces held.
  ASSERT_EQ(device->Escape(sti::kEscapeScsiCommand, input, whole, returned), sti::kOk);
  EXPECT_TRUE(std::equal(status.begin(), status.end(), whole.begin()));
  EXPECT_TRUE(std::equal(data.begin(), data.end(), whole.begin() + 68));

  // A status buffer one byte short of 68, or a data buffer one byte short of the 32 requested, is
  // refused before the device is called, so the count stays at the two commands above.
  std::vector<std::uint8_t> shortStatus(67);
  EXPECT_EQ(device->ScsiEscape(input, shortStatus, data, returned), sti::kInvalidArgument);
  std::vector<std::uint8_t> shortData(31);
  EXPECT_EQ(device->ScsiEscape(input, status, shortData, returned), sti::kInvalidArgument);
  EXPECT_EQ(scanner_->Calls().size(), 2u);
}

TEST_F(StiServiceTest, MalformedCommandEscapesNeverReachTheDevice) {
  auto device = Create();
  struct Case {
    const char* what;
    std::vector<std::uint8_t> input;
    std::size_t outputSize;
  };
  // Each case breaks one rule of the input layout, and kInvalidArgument must come before the fake
  // logs anything.
  auto unknownDirection = CommandInput(3, {0, 0, 0, 0, 0, 0}, 0);
  auto noCdb = CommandInput(0, {}, 0);
  auto longCdb = CommandInput(0, {0, 0, 0, 0, 0, 0}, 0);
  // Byte 14 is the CDB length; 11 is more than the 10 bytes reserved for the CDB.
  longCdb[14] = 11;
  // A 72-byte output has room for 4 data bytes after the status block, too few for a 64-byte read.
  auto readTooLong = CommandInput(1, {0x28, 0, 0, 0, 0, 0, 0, 0, 64, 0}, 64);
  // Only 4 outgoing bytes follow the header, too few for a 64-byte write.
  auto writeTooLong = CommandInput(2, {0x2A, 0, 0, 0, 0, 0, 0, 0, 64, 0}, 64, {1, 2, 3, 4});
  const std::vector<Case> cases = {
      {"input shorter than its header", std::vector<std::uint8_t>(23, 0), 72},
      {"output shorter than the status block", CommandInput(0, {0, 0, 0, 0, 0, 0}, 0), 67},
      {"unknown direction", unknownDirection, 72},
      {"CDB length 0", noCdb, 72},
      {"CDB length above 10", longCdb, 72},
      {"read longer than the output buffer", readTooLong, 72},
      {"write longer than the input buffer", writeTooLong, 72},
  };
  for (const auto& c : cases) {
    std::vector<std::uint8_t> output(c.outputSize, 0);
    EXPECT_EQ(Command(*device, c.input, output), sti::kInvalidArgument) << c.what;
  }
  EXPECT_TRUE(scanner_->Calls().empty());
}

TEST_F(StiServiceTest, DriverKeepsSenseOfAFailedCommandForTheNextRequestSense) {
  auto device = Create();
  // Every command the device sees fails with sense key 3 and ASC 0x3A; a REQUEST SENSE (0x03) that
  // reaches it throws instead, so forwarding one would fail the test.
  scanner_->SetHandler([](auto cdb, auto, auto) {
    if (cdb[0] == 0x03) {
      throw std::logic_error("the driver should have answered REQUEST SENSE itself");
    }
    return testfake::CheckCondition(testfake::Sense(3, 0x3A, 0x00));
  });
  std::vector<std::uint8_t> output(72, 0);
  // The escape call itself succeeds; the failure shows only in the status word.
  ASSERT_EQ(Command(*device, CommandInput(0, {0x1B, 0, 0, 0, 1, 0}, 0), output), sti::kOk);
  EXPECT_EQ(Little32(output, 0), 0u) << "the status block must report the failure";

  std::vector<std::uint8_t> sense(68 + 14, 0);
  // Answered from the kept sense, with the key at byte 2 and the ASC at byte 12 of the data, and
  // with no new device call.
  ASSERT_EQ(Command(*device, CommandInput(1, {0x03, 0, 0, 0, 14, 0}, 14), sense), sti::kOk);
  EXPECT_EQ(Little32(sense, 0), 1u);
  EXPECT_EQ(sense[68 + 2], 3);
  EXPECT_EQ(sense[68 + 12], 0x3A);
  EXPECT_EQ(scanner_->Calls().size(), 1u);

  // The kept sense is used once; the next REQUEST SENSE goes to the device
  // (whose handler fails it here).
  EXPECT_EQ(Command(*device, CommandInput(1, {0x03, 0, 0, 0, 14, 0}, 14), sense), sti::kOk);
  EXPECT_EQ(Little32(sense, 0), 0u);
  EXPECT_EQ(scanner_->Calls().size(), 2u);
}

// For each way a device can fail a 16-byte read, the command reports failure and the following
// REQUEST SENSE returns 14 usable bytes from the sense the driver kept.
TEST_F(StiServiceTest, MisbehavingDevicesGiveAFailedCommandWithUsableSense) {
  struct Case {
    const char* what;
    FakeScsiDevice::Handler handler;
    std::vector<std::uint8_t> expectedSense;  // first bytes of the REQUEST SENSE answer
  };
  // 300 bytes is far more than the 14 that the REQUEST SENSE asks for.
  std::vector<std::uint8_t> longSense(300, 0x5A);
  const std::vector<Case> cases = {
      {"check condition without sense bytes", [](auto, auto, auto) { return testfake::CheckCondition({}); },
       std::vector<std::uint8_t>(14, 0)},
      {"three sense bytes",
       [](auto, auto, auto) {
         // Three sense bytes are kept as they came and padded with zeros up to the 14 asked for.
         return testfake::CheckCondition({0x70, 0, 4});
       },
       {0x70, 0, 4, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
      {"sense longer than anything asked", [&](auto, auto, auto) { return testfake::CheckCondition(longSense); },
       std::vector<std::uint8_t>(14, 0x5A)},
      {"more bytes claimed than asked for",
       [](auto, auto, auto data) {
         platform::ScsiAnswer answer;
         // Claiming more than the buffer holds makes the driver treat the answer as failed and
         // supply fixed-format sense of its own; the thrown exception below gets the same form
         // with a different ASC.
         answer.transferred = data.size() + 100;
         return answer;
       },
       {0x70, 0, 0x0B, 0, 0, 0, 0, 10, 0, 0, 0, 0, 0x4B, 0}},
      {"driver throws",
       [](auto, auto, auto) -> platform::ScsiAnswer { throw std::runtime_error("usb babble"); },
       {0x70, 0, 0x0B, 0, 0, 0, 0, 10, 0, 0, 0, 0, 0x44, 0}},
  };
  for (const auto& c : cases) {
    auto device = Create();
    // Each case gets its own handle and installs its own failing handler.
    scanner_->SetHandler(c.handler);
    std::vector<std::uint8_t> output(68 + 16, 0);
    ASSERT_EQ(Command(*device, CommandInput(1, {0x28, 0, 0, 0, 0, 0, 0, 0, 16, 0}, 16), output), sti::kOk) << c.what;
    EXPECT_EQ(Little32(output, 0), 0u) << c.what;

    // The default handler is put back so that the REQUEST SENSE below cannot be failed by the
    // case's handler.
    scanner_->SetHandler({});
    // The 0xEE fill makes any byte the driver leaves unwritten stand out against the expected
    // sense.
    std::vector<std::uint8_t> sense(68 + 14, 0xEE);
    ASSERT_EQ(Command(*device, CommandInput(1, {0x03, 0, 0, 0, 14, 0}, 14), sense), sti::kOk) << c.what;
    EXPECT_EQ(std::vector<std::uint8_t>(sense.begin() + 68, sense.end()), c.expectedSense) << c.what;
  }
}

TEST_F(StiServiceTest, HandleOfADeviceThatLeftTheBusFailsEvenWhenTheNameComesBack) {
  auto device = Create();
  // After the device leaves the bus, both a command and LockDevice on the old handle report
  // kDeviceNotConnected.
  bus_.Detach("usb-scanner-1");
  std::vector<std::uint8_t> output(72, 0);
  EXPECT_EQ(Command(*device, CommandInput(0, {0, 0, 0, 0, 0, 0}, 0), output), sti::kDeviceNotConnected);
  EXPECT_EQ(device->LockDevice(std::chrono::milliseconds{0}), sti::kDeviceNotConnected);

  // The restarted device is a new device object: the old handle stays dead,
  // a new handle works.
  auto restarted = std::make_shared<FakeScsiDevice>("usb-scanner-1", "VEXOR MX-5270A USB #2");
  bus_.Attach(restarted);
  // The handle stays tied to the device object it was opened on, not to the name.
  EXPECT_EQ(Command(*device, CommandInput(0, {0, 0, 0, 0, 0, 0}, 0), output), sti::kDeviceNotConnected);
  auto fresh = Create();
  EXPECT_EQ(Command(*fresh, CommandInput(0, {0, 0, 0, 0, 0, 0}, 0), output), sti::kOk);
  EXPECT_EQ(Little32(output, 0), 1u);
}

TEST_F(StiServiceTest, DeviceAnsweringNoDeviceFailsTheEscapeCall) {
  auto device = Create();
  scanner_->SetHandler([](auto, auto, auto) {
    platform::ScsiAnswer answer;
    answer.status = platform::ScsiAnswer::Status::NoDevice;
    return answer;
  });
  std::vector<std::uint8_t> output(72, 0);
  // A NoDevice answer fails the escape call itself, unlike CheckCondition, which only zeroes the
  // status word.
  EXPECT_EQ(Command(*device, CommandInput(0, {0, 0, 0, 0, 0, 0}, 0), output), sti::kDeviceNotConnected);
}

TEST_F(StiServiceTest, StatusOnlyHandleCannotCarryCommands) {
  // A handle opened in kModeStatus is refused command escapes with kAccessDenied.
  auto device = Create("usb-scanner-1", sti::kModeStatus);
  std::vector<std::uint8_t> output(72, 0);
  EXPECT_EQ(Command(*device, CommandInput(0, {0, 0, 0, 0, 0, 0}, 0), output), sti::kAccessDenied);
  EXPECT_TRUE(scanner_->Calls().empty());
}

TEST_F(StiServiceTest, DriverValueEscapesReadAndWriteFourByteValues) {
  auto device = Create();
  // Seeds the value the read escape returns, and opens the write function in the fake.
  scanner_->SetDriverValue(sti::kEscapeReadDriverMode, 1);
  scanner_->AcceptDriverWrites(sti::kEscapeWriteDriverMode);
  std::uint32_t returned = 0;

  std::vector<std::uint8_t> value(4, 0);
  ASSERT_EQ(device->Escape(sti::kEscapeReadDriverMode, {}, value, returned), sti::kOk);
  EXPECT_EQ(Little32(value, 0), 1u);
  EXPECT_EQ(returned, 4u);

  const std::vector<std::uint8_t> one{1, 0, 0, 0};
  ASSERT_EQ(device->Escape(sti::kEscapeWriteDriverMode, one, {}, returned), sti::kOk);
  // The fake logs the write under function number 3 with the value 1 taken from the little-endian
  // input.
  EXPECT_EQ(scanner_->DriverWrites(), (std::vector<std::pair<std::uint32_t, std::uint32_t>>{{3, 1}}));

  // Escape codes without a handler give kNotImplemented, whatever the buffers hold.
  EXPECT_EQ(device->Escape(sti::kEscapeLinkValue, {}, value, returned), sti::kNotImplemented);
  EXPECT_EQ(device->Escape(0x8002, one, {}, returned), sti::kNotImplemented);
  std::vector<std::uint8_t> shortValue(3, 0);
  // A read needs a 4-byte output and no input; a 3-byte output or any input is refused.
  EXPECT_EQ(device->Escape(sti::kEscapeReadDriverMode, {}, shortValue, returned), sti::kInvalidArgument);
  EXPECT_EQ(device->Escape(sti::kEscapeReadDriverMode, one, value, returned), sti::kInvalidArgument);
}

TEST_F(StiServiceTest, DeviceValuesAreKeptPerDeviceAndChecked) {
  const std::vector<std::uint8_t> number{0x10, 0, 0, 0};
  // A number value is 4 bytes; it is stored and read back unchanged together with its type.
  EXPECT_EQ(root_->SetDeviceValue("usb-scanner-1", "PollInterval", sti::kValueNumber, number), sti::kOk);
  std::uint32_t type = 0;
  std::vector<std::uint8_t> data;
  ASSERT_EQ(root_->GetDeviceValue("usb-scanner-1", "PollInterval", type, data), sti::kOk);
  EXPECT_EQ(type, sti::kValueNumber);
  EXPECT_EQ(data, number);

  // Values are kept per device: the camera never got PollInterval.
  EXPECT_EQ(root_->GetDeviceValue("usb-camera-7", "PollInterval", type, data), sti::kNotFound);
  EXPECT_EQ(root_->SetDeviceValue("nothing", "PollInterval", sti::kValueNumber, number), sti::kNotFound);
  // A number of only 3 bytes is refused, and so is the unknown type 9.
  EXPECT_EQ(root_->SetDeviceValue("usb-scanner-1", "Short", sti::kValueNumber, std::vector<std::uint8_t>(3)),
            sti::kInvalidArgument);
  EXPECT_EQ(root_->SetDeviceValue("usb-scanner-1", "Typeless", 9, number), sti::kInvalidArgument);
}

TEST_F(StiServiceTest, LaunchRegistrationsAndBusRefresh) {
  // An empty application name is refused.
  EXPECT_EQ(root_->RegisterLaunchApplication("", "x"), sti::kInvalidArgument);
  EXPECT_EQ(root_->RegisterLaunchApplication("LumoTool", "/usr/bin/lumotool"), sti::kOk);
  EXPECT_EQ(root_->UnregisterLaunchApplication("LumoTool"), sti::kOk);
  // Unregistering a second time finds nothing.
  EXPECT_EQ(root_->UnregisterLaunchApplication("LumoTool"), sti::kNotFound);
  std::string device = "x";
  std::string event = "y";
  // With no launch pending, the call returns kNotFound and empties device, as the check below
  // shows.
  EXPECT_EQ(root_->GetLaunchInformation(device, event), sti::kNotFound);
  EXPECT_TRUE(device.empty());
  EXPECT_EQ(root_->RefreshDeviceBus("usb-scanner-1"), sti::kOk);
  EXPECT_EQ(root_->RefreshDeviceBus("nothing"), sti::kNotFound);
}

TEST_F(StiServiceTest, SubscribersHearArrivalAndRemoval) {
  std::vector<std::pair<platform::DeviceBus::Change, std::string>> seen;
  {
    // The subscription lives only inside this block; while it does, the detach and the attach
    // deliver Removal and then Arrival.
    auto subscription = root_->SubscribeDeviceChanges(
        [&](platform::DeviceBus::Change change, const std::string& name) { seen.emplace_back(change, name); });
    bus_.Detach("usb-scanner-1");
    bus_.Attach(std::make_shared<FakeScsiDevice>("usb-scanner-1", "VEXOR MX-5270A USB"));
  }
  // The subscription is already destroyed, so this removal is not heard and only two events are
  // seen.
  bus_.Detach("usb-camera-7");
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0], std::make_pair(platform::DeviceBus::Change::Removal, std::string("usb-scanner-1")));
  EXPECT_EQ(seen[1], std::make_pair(platform::DeviceBus::Change::Arrival, std::string("usb-scanner-1")));
}
