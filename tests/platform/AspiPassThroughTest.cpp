/*
 * Runs ASPI request blocks through the pass-through layer over a DeviceBus holding two fake SCSI
 * devices. Each test builds a block with ExecuteBlock, sends it with SendCommand, then reads back
 * the status the layer writes into the block, the calls the fake device recorded and the sense
 * bytes copied. The fixture attaches both devices before it creates the layer, so target 0 is the
 * first device and target 1 the second. The tests cover support information, data direction,
 * refused requests, sense copying, failing devices, device restarts and rescans, adapter inquiry
 * and the replaceable loader.
 */
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <vector>

#include "platform/DeviceBus.h"
#include "platform/Event.h"
#include "platform/StiFakeDevice.h"
#include "platform/aspi/PassThrough.h"

namespace aspi = platform::aspi;
using platform::DataDirection;
using testfake::FakeScsiDevice;

namespace {

// Fills the execute fields of a block: byte 0 command, 2 adapter, 3 flags, 8 target, 20 sense
// length, 21 CDB length, and the CDB from offset 48; byte 9 (the logical unit) stays 0.
aspi::RequestBlock ExecuteBlock(std::uint8_t adapter, std::uint8_t target, std::uint8_t flags,
                                std::vector<std::uint8_t> cdb, std::uint32_t length) {
  aspi::RequestBlock block{};
  block[0] = aspi::kCommandExecute;
  block[2] = adapter;
  block[3] = flags;
  block[8] = target;
  aspi::SetDataLength(block, length);
  // 14 sense bytes by default; the check-condition test overwrites this byte to vary the limit.
  block[20] = 14;
  block[21] = static_cast<std::uint8_t>(cdb.size());
  std::copy(cdb.begin(), cdb.end(), block.begin() + 48);
  return block;
}

class AspiPassThroughTest : public ::testing::Test {
 protected:
  // Passing nullptr gives the layer no sg system, so it has only the adapter for bus devices; the
  // support word below shows a count of 1.
  AspiPassThroughTest() {
    bus_.Attach(first_);
    bus_.Attach(second_);
    layer_ = aspi::PassThrough::ForSystem(bus_, nullptr);
  }

  std::uint8_t Send(aspi::RequestBlock& block, std::vector<std::uint8_t>& data, platform::Event* done = nullptr) {
    return layer_->SendCommand(block, data, done);
  }

  platform::DeviceBus bus_;
  std::shared_ptr<FakeScsiDevice> first_ = std::make_shared<FakeScsiDevice>("reg-0", "first", "VEXOR   MX-5270A");
  std::shared_ptr<FakeScsiDevice> second_ = std::make_shared<FakeScsiDevice>("reg-1", "second", "OTHER   THING");
  std::unique_ptr<aspi::PassThrough> layer_;
};

}  // namespace

TEST_F(AspiPassThroughTest, SupportInformationCountsTheRegisteredDevicesAdapter) {
  // Bits 8 and up carry the status, and the low byte carries the adapter count, here 1.
  EXPECT_EQ(layer_->GetSupportInfo(), (1u << 8) | 1u);
  // With no adapters at all, the status part of the word becomes kStatusNoAdapters.
  aspi::PassThrough empty({});
  EXPECT_EQ(empty.GetSupportInfo() >> 8, aspi::kStatusNoAdapters);
}

TEST_F(AspiPassThroughTest, TargetsAreTheBusDevicesInOrder) {
  for (std::uint8_t target : {0, 1}) {
    // An INQUIRY CDB with 36 allocation bytes; bytes 8 to 12 of the answer are the start of the
    // vendor field, which the fakes take from their third constructor argument.
    auto block = ExecuteBlock(0, target, aspi::kFlagDataIn, {0x12, 0, 0, 0, 36, 0}, 36);
    std::vector<std::uint8_t> data(36, 0);
    ASSERT_EQ(Send(block, data), aspi::kStatusDone);
    EXPECT_EQ(std::string(data.begin() + 8, data.begin() + 13), target == 0 ? "VEXOR" : "OTHER");
  }
}

TEST_F(AspiPassThroughTest, DirectionFlagsChooseTheDataPhase) {
  struct Case {
    std::uint8_t flags;
    std::uint32_t length;
    DataDirection expected;
  };
  // The third case shows that a length of 0 gives no data phase even when the data-in flag is set.
  const std::vector<Case> cases = {
      {aspi::kFlagDataIn | aspi::kFlagEventNotify, 8, DataDirection::FromDevice},
      {aspi::kFlagDataOut | aspi::kFlagEventNotify, 8, DataDirection::ToDevice},
      {aspi::kFlagDataIn | aspi::kFlagEventNotify, 0, DataDirection::None},
  };
  for (const auto& c : cases) {
    auto block = ExecuteBlock(0, 0, c.flags, {0x28, 0, 0, 0, 0, 0, 0, 0, 8, 0}, c.length);
    // The 0x33 pattern lets the ToDevice case compare the bytes the device received with the
    // buffer.
    std::vector<std::uint8_t> data(8, 0x33);
    platform::Event done(platform::Event::Mode::ManualReset);
    ASSERT_EQ(Send(block, data, &done), aspi::kStatusDone);
    EXPECT_TRUE(done.IsSet()) << "a request that asks for an event gets it";
    const auto call = first_->Calls().back();
    EXPECT_EQ(call.direction, c.expected);
    EXPECT_EQ(call.length, c.length);
    if (c.expected == DataDirection::ToDevice) {
      EXPECT_EQ(call.sent, data);
    }
  }
}

// Each refusal appears both as the return value and in byte 1 of the block, and none of them
// reaches the device.
TEST_F(AspiPassThroughTest, RefusesRequestsItCannotCarry) {
  struct Case {
    const char* what;
    aspi::RequestBlock block;
    std::size_t bufferSize;
    std::uint8_t expected;
  };
  auto badAdapter = ExecuteBlock(1, 0, aspi::kFlagDataIn, {0, 0, 0, 0, 0, 0}, 0);
  auto badCommand = ExecuteBlock(0, 0, aspi::kFlagDataIn, {0, 0, 0, 0, 0, 0}, 0);
  badCommand[0] = 5;
  auto noCdb = ExecuteBlock(0, 0, aspi::kFlagDataIn, {}, 0);
  auto longCdb = ExecuteBlock(0, 0, aspi::kFlagDataIn, {0, 0, 0, 0, 0, 0}, 0);
  // Claims 17 CDB bytes, one more than the 16 a block may carry.
  longCdb[21] = 17;
  auto lun = ExecuteBlock(0, 0, aspi::kFlagDataIn, {0, 0, 0, 0, 0, 0}, 0);
  // Byte 9 selects the logical unit; only unit 0 has a device.
  lun[9] = 1;
  const std::vector<Case> cases = {
      {"adapter that does not exist", badAdapter, 0, aspi::kStatusInvalidAdapter},
      {"unknown command code", badCommand, 0, aspi::kStatusInvalidCommand},
      {"data length beyond the buffer", ExecuteBlock(0, 0, aspi::kFlagDataIn, {0x28, 0, 0, 0, 0, 0}, 64), 63,
       aspi::kStatusInvalidRequest},
      {"no CDB", noCdb, 0, aspi::kStatusInvalidRequest},
      {"CDB longer than 16 bytes", longCdb, 0, aspi::kStatusInvalidRequest},
      {"both directions", ExecuteBlock(0, 0, 0x18, {0x28, 0, 0, 0, 0, 0}, 4), 4, aspi::kStatusInvalidRequest},
      {"data without a direction", ExecuteBlock(0, 0, 0, {0x28, 0, 0, 0, 0, 0}, 4), 4, aspi::kStatusInvalidRequest},
      {"target without a device", ExecuteBlock(0, 5, aspi::kFlagDataIn, {0, 0, 0, 0, 0, 0}, 0), 0,
       aspi::kStatusNoDevice},
      {"logical unit other than 0", lun, 0, aspi::kStatusNoDevice},
  };
  // Iterates by value because Send writes into the block and the case list is const.
  for (auto c : cases) {
    std::vector<std::uint8_t> data(c.bufferSize, 0);
    EXPECT_EQ(Send(c.block, data), c.expected) << c.what;
    EXPECT_EQ(c.block[1], c.expected) << c.what;
  }
  EXPECT_TRUE(first_->Calls().empty());
}

// The layer copies the fewest of three counts: the sense bytes the device sends, the sense length
// in byte 20, and 16. With 40 counting bytes and a limit of 200, 16 bytes are copied; with a limit
// of 14, 14 bytes; with 5 bytes sent, 5; with none, 0.
TEST_F(AspiPassThroughTest, CheckConditionCopiesAtMostTheSenseLengthWhateverTheDeviceSends) {
  struct Case {
    std::vector<std::uint8_t> sense;
    std::uint8_t senseLength;
    std::size_t expectedCopied;
  };
  std::vector<std::uint8_t> counting(40);
  for (std::size_t i = 0; i < counting.size(); ++i) {
    counting[i] = static_cast<std::uint8_t>(i + 1);
  }
  const std::vector<Case> cases = {
      {{}, 14, 0},
      {{1, 2, 3, 4, 5}, 14, 5},
      {counting, 14, 14},
      {counting, 200, 16},
  };
  for (const auto& c : cases) {
    first_->SetHandler([&](auto, auto, auto) { return testfake::CheckCondition(c.sense); });
    auto block = ExecuteBlock(0, 0, aspi::kFlagDataIn, {0x28, 0, 0, 0, 0, 0, 0, 0, 8, 0}, 8);
    block[20] = c.senseLength;
    // Fills the sense area with 0xEE, so any byte past the copied ones that reads 0 must have been
    // cleared by the layer.
    std::fill(block.begin() + 64, block.end(), 0xEE);
    std::vector<std::uint8_t> data(8, 0);
    EXPECT_EQ(Send(block, data), aspi::kStatusError);
    EXPECT_EQ(block[22], aspi::kAdapterOk);
    EXPECT_EQ(block[23], aspi::kTargetCheckCondition);
    for (std::size_t i = 0; i < 16; ++i) {
      // Past the copied count every byte is expected to be 0, never the 0xEE filler.
      const std::uint8_t expected = i < c.expectedCopied ? c.sense[i] : 0;
      EXPECT_EQ(block[64 + i], expected) << "sense byte " << i << " of " << c.sense.size();
    }
  }
}

// Device failures come back as kStatusError, and byte 22 records the kind of adapter failure.
TEST_F(AspiPassThroughTest, MisbehavingDevicesEndInAnAdapterError) {
  struct Case {
    const char* what;
    FakeScsiDevice::Handler handler;
    std::uint8_t adapterStatus;
  };
  const std::vector<Case> cases = {
      {"more bytes claimed than asked for",
       [](auto, auto, auto data) {
         platform::ScsiAnswer answer;
         // Reports one byte more than the buffer holds.
         answer.transferred = data.size() + 1;
         return answer;
       },
       aspi::kAdapterDataOverrun},
      {"driver throws", [](auto, auto, auto) -> platform::ScsiAnswer { throw std::runtime_error("babble"); },
       aspi::kAdapterPhaseError},
      {"device says it is gone",
       [](auto, auto, auto) {
         platform::ScsiAnswer answer;
         answer.status = platform::ScsiAnswer::Status::NoDevice;
         return answer;
       },
       aspi::kAdapterSelectionTimeout},
  };
  for (const auto& c : cases) {
    first_->SetHandler(c.handler);
    auto block = ExecuteBlock(0, 0, aspi::kFlagDataIn, {0x28, 0, 0, 0, 0, 0, 0, 0, 8, 0}, 8);
    std::vector<std::uint8_t> data(8, 0);
    EXPECT_EQ(Send(block, data), aspi::kStatusError) << c.what;
    EXPECT_EQ(block[22], c.adapterStatus) << c.what;
  }
}

// After a detach, target 0 fails with a selection timeout. A new device with the same internal
// name "reg-0" takes target 0 again without a rescan, while a device with a new name gets a target
// only after kCommandRescanBus.
TEST_F(AspiPassThroughTest, TargetsFollowTheirDeviceNameAcrossARestartAndRescanFindsNewDevices) {
  bus_.Detach("reg-0");
  auto block = ExecuteBlock(0, 0, aspi::kFlagDataIn, {0, 0, 0, 0, 0, 0}, 0);
  std::vector<std::uint8_t> none;
  EXPECT_EQ(Send(block, none), aspi::kStatusError);
  EXPECT_EQ(block[22], aspi::kAdapterSelectionTimeout);

  auto restarted = std::make_shared<FakeScsiDevice>("reg-0", "first");
  bus_.Attach(restarted);
  bus_.Attach(std::make_shared<FakeScsiDevice>("reg-2", "third"));
  block = ExecuteBlock(0, 0, aspi::kFlagDataIn, {0, 0, 0, 0, 0, 0}, 0);
  EXPECT_EQ(Send(block, none), aspi::kStatusDone);
  // A single recorded call proves the request reached the new object, not the detached one.
  EXPECT_EQ(restarted->Calls().size(), 1u);

  auto third = ExecuteBlock(0, 2, aspi::kFlagDataIn, {0, 0, 0, 0, 0, 0}, 0);
  EXPECT_EQ(Send(third, none), aspi::kStatusNoDevice) << "not seen before a rescan";
  aspi::RequestBlock rescan{};
  rescan[0] = aspi::kCommandRescanBus;
  EXPECT_EQ(Send(rescan, none), aspi::kStatusDone);
  third = ExecuteBlock(0, 2, aspi::kFlagDataIn, {0, 0, 0, 0, 0, 0}, 0);
  EXPECT_EQ(Send(third, none), aspi::kStatusDone);
}

// The answer goes into the block itself: byte 8 holds the adapter count and byte 10 starts a
// NUL-terminated adapter name. Adapter 1 is refused because only adapter 0 exists.
TEST_F(AspiPassThroughTest, AdapterInquiryReportsCountAndName) {
  aspi::RequestBlock inquiry{};
  inquiry[0] = aspi::kCommandAdapterInquiry;
  std::vector<std::uint8_t> none;
  ASSERT_EQ(Send(inquiry, none), aspi::kStatusDone);
  EXPECT_EQ(inquiry[8], 1);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(inquiry.data() + 10)), "Registered");
  inquiry[2] = 1;
  EXPECT_EQ(Send(inquiry, none), aspi::kStatusInvalidAdapter);
}

// SetLoader changes which factory Load calls for the whole process. Setting an empty function at
// the end restores the default loader, whose layer is not null, so later tests see the default.
TEST(AspiLayer, LoaderCanBeReplacedAndRestored) {
  platform::DeviceBus bus;
  aspi::Layer::SetLoader([&bus] { return aspi::PassThrough::ForSystem(bus, nullptr); });
  auto layer = aspi::Layer::Load();
  ASSERT_NE(layer, nullptr);
  EXPECT_EQ(layer->GetSupportInfo(), (1u << 8) | 1u);
  aspi::Layer::SetLoader([] { return std::unique_ptr<aspi::Layer>{}; });
  EXPECT_EQ(aspi::Layer::Load(), nullptr);
  aspi::Layer::SetLoader({});
  EXPECT_NE(aspi::Layer::Load(), nullptr);
}
