/*
 * Tests CScsi as a transport over the aspi pass-through layer. Each test picks the layer that the
 * next Open loads through aspi::Layer::SetLoader. That is either the real PassThrough over the
 * fixture's in-memory DeviceBus with FakeScsiDevice targets, or a ScriptedLayer. A ScriptedLayer
 * records every request block and answers through a function in state the fixture keeps.
 * CandidateScsi supplies the names that the Open walk compares with INQUIRY text. The tests cover
 * the adapter and target walk, request-block layout, status rules, error mapping, serialization
 * across threads, pending completion, rescans on Reset and Close.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>

#include "link/CCmdError.h"
#include "link/CScsi.h"
#include "platform/DeviceBus.h"
#include "platform/StiFakeDevice.h"
#include "platform/aspi/PassThrough.h"

namespace aspi = platform::aspi;
using testfake::FakeScsiDevice;

namespace {

// The part after the "ASPI\\" prefix is what gets compared with the INQUIRY text, and it becomes
// DeviceName() on a match.
const std::string k5270 = "ASPI\\VEXOR   MX-5270A";

class CandidateScsi : public CScsi {
 public:
  explicit CandidateScsi(std::vector<std::string> names) : names_(std::move(names)) {}
  // Indices outside the list, negative ones included, yield an empty string.
  std::string GetDeviceName(int index) const override {
    return index >= 0 && static_cast<std::size_t>(index) < names_.size() ? names_[index] : std::string{};
  }

 private:
  std::vector<std::string> names_;
};

// A pass-through layer whose answers a test scripts; it records every block.
class ScriptedLayer : public aspi::Layer {
 public:
  using Answer = std::function<void(aspi::RequestBlock&, std::span<std::uint8_t>)>;

  // Held through shared_ptr by both the fixture and every layer the loader creates. Recordings
  // survive the layer, and a test can swap the answer between commands.
  struct Shared {
    std::mutex mutex;
    std::vector<aspi::RequestBlock> blocks;
    // The low byte is the adapter count that the reset test varies. The byte above it is what the
    // no-layer test replaces with 0xE8 to leave the layer unready.
    std::uint32_t support = (1u << 8) | 1u;
    // The default marks every block done and leaves the data buffer untouched.
    Answer answer = [](aspi::RequestBlock& block, auto) { block[1] = aspi::kStatusDone; };
  };

  explicit ScriptedLayer(std::shared_ptr<Shared> shared) : shared_(std::move(shared)) {}

  std::uint32_t GetSupportInfo() override { return shared_->support; }
  // The answer is copied under the lock and run after it is released. A slow answer then does not
  // hold the mutex, and the status byte it writes in block[1] is returned.
  std::uint8_t SendCommand(aspi::RequestBlock& block, std::span<std::uint8_t> data, platform::Event*) override {
    Answer answer;
    {
      std::lock_guard lock(shared_->mutex);
      shared_->blocks.push_back(block);
      answer = shared_->answer;
    }
    answer(block, data);
    return block[1];
  }

 private:
  std::shared_ptr<Shared> shared_;
};

class ScsiTransportTest : public ::testing::Test {
 protected:
  // Clears the loader, whose lambdas capture this fixture, so no later test loads a layer over a
  // destroyed bus or script.
  ~ScsiTransportTest() override { aspi::Layer::SetLoader({}); }

  // The real pass-through over this test's bus (no /dev/sg* nodes).
  void UseBus() {
    // The loader runs when Open loads a layer, so each test can switch layers before opening.
    aspi::Layer::SetLoader([this] { return aspi::PassThrough::ForSystem(bus_, nullptr); });
  }
  void UseScript() {
    // script_ is read when the loader runs, not when it is set, so replacing script_ takes effect
    // on the next Open.
    aspi::Layer::SetLoader([this] { return std::make_unique<ScriptedLayer>(script_); });
  }
  std::vector<aspi::RequestBlock> Blocks() {
    std::lock_guard lock(script_->mutex);
    return script_->blocks;
  }

  platform::DeviceBus bus_;
  std::shared_ptr<ScriptedLayer::Shared> script_ = std::make_shared<ScriptedLayer::Shared>();
};

}  // namespace

// No candidate has the "ASPI\\" prefix, so every pair is tried and none is kept. Byte 48 holds the
// CDB opcode, and bytes 2 and 8 are compared as adapter and target.
TEST_F(ScsiTransportTest, OnlyStillImageNamesWalkAllFortyNinePairsAndFindNothing) {
  UseScript();
  CandidateScsi transport({"STI\\VEXOR MX-5270A USB", "STI\\VEXOR MX-5290A USB"});
  EXPECT_FALSE(transport.Open());
  EXPECT_EQ(transport.CurrentAdapter(), -1);
  EXPECT_EQ(transport.CurrentTarget(), -1);
  EXPECT_TRUE(transport.IsLoaded()) << "a failed Open keeps the layer until Close";

  std::set<std::pair<int, int>> pairs;
  const auto blocks = Blocks();
  // 7 adapters times 7 targets times 2 commands gives 98 blocks.
  ASSERT_EQ(blocks.size(), 2u * 49u);
  for (std::size_t i = 0; i < blocks.size(); i += 2) {
    EXPECT_EQ(blocks[i][48], 0x00) << "TEST UNIT READY first";
    EXPECT_EQ(blocks[i + 1][48], 0x12) << "then INQUIRY";
    EXPECT_EQ(aspi::DataLength(blocks[i + 1]), 36u);
    EXPECT_EQ(blocks[i][2], blocks[i + 1][2]);
    EXPECT_EQ(blocks[i][8], blocks[i + 1][8]);
    pairs.emplace(blocks[i][2], blocks[i][8]);
  }
  EXPECT_EQ(pairs.size(), 49u);
  EXPECT_EQ(pairs.rbegin()->first, 6);
  EXPECT_EQ(pairs.rbegin()->second, 6) << "target 7 is never tried";
}

TEST_F(ScsiTransportTest, TargetWhoseInquiryFailsIsSkipped) {
  UseBus();
  // The broken device fails INQUIRY with sense key 4, ASC 0x44, so the walk must skip it. The
  // scanner, attached second, is expected at adapter 0, target 1.
  auto broken = std::make_shared<FakeScsiDevice>("broken", "broken", "VEXOR   MX-5270A");
  broken->SetHandler([](auto cdb, auto, auto) {
    return cdb[0] == 0x12 ? testfake::CheckCondition(testfake::Sense(4, 0x44, 0)) : platform::ScsiAnswer{};
  });
  auto scanner = std::make_shared<FakeScsiDevice>("scanner", "scanner", "VEXOR   MX-5270A1.00");
  bus_.Attach(broken);
  bus_.Attach(scanner);
  CandidateScsi transport({k5270});
  ASSERT_TRUE(transport.Open());
  EXPECT_EQ(transport.CurrentAdapter(), 0);
  EXPECT_EQ(transport.CurrentTarget(), 1);
  // The INQUIRY text carries revision "1.00" after the matched name, and DeviceName keeps only the
  // candidate text.
  EXPECT_EQ(transport.DeviceName(), "VEXOR   MX-5270A") << "the name without its prefix";
  EXPECT_EQ(transport.AdapterCount(), 1);
}

TEST_F(ScsiTransportTest, CandidateMatchesTheInquiryTextByteForByte) {
  struct Case {
    const char* what;
    std::string inquiryText;
    std::vector<std::string> candidates;
    std::string expectedName;  // empty: no match
  };
  // Matching compares the candidate with the start of the 28 INQUIRY text bytes, case-sensitively
  // and only for the "ASPI\\" prefix. A 29-byte candidate can therefore never match.
  const std::vector<Case> cases = {
      {"text followed by the revision", "VEXOR   MX-5270A1.02", {k5270}, "VEXOR   MX-5270A"},
      {"case differs", "Vexor   MX-5270A1.02", {k5270}, ""},
      {"still-image candidate", "VEXOR   MX-5270A1.02", {"STI\\VEXOR   MX-5270A"}, ""},
      {"second candidate matches", "VEXOR   MX-5290A", {k5270, "ASPI\\VEXOR   MX-5290A"}, "VEXOR   MX-5290A"},
      {"candidate longer than the 28 text bytes", "VEXOR   MX-5270A", {"ASPI\\" + std::string(29, 'V')}, ""},
  };
  for (const auto& c : cases) {
    bus_.Attach(std::make_shared<FakeScsiDevice>("scanner", "scanner", c.inquiryText));
    UseBus();
    CandidateScsi transport(c.candidates);
    EXPECT_EQ(transport.Open(), !c.expectedName.empty()) << c.what;
    EXPECT_EQ(transport.DeviceName(), c.expectedName) << c.what;
    // The scanner is detached each round so the next case's device takes its place on the bus.
    bus_.Detach("scanner");
  }
}

TEST_F(ScsiTransportTest, ShortOrEmptyInquiryAnswersNeverMatchOrCrash) {
  UseBus();
  auto mute = std::make_shared<FakeScsiDevice>("mute", "mute");
  // Transfers at most 5 bytes, far short of the text bytes of a 36-byte INQUIRY answer.
  mute->SetHandler([](auto, auto, auto data) {
    platform::ScsiAnswer answer;
    answer.transferred = std::min<std::size_t>(data.size(), 5);
    return answer;
  });
  bus_.Attach(mute);
  // An empty remainder after the prefix matches anyway, giving an empty DeviceName. The full name
  // cannot match the missing text.
  CandidateScsi transport({"ASPI\\"});  // matches any device whose INQUIRY works
  ASSERT_TRUE(transport.Open());
  EXPECT_EQ(transport.DeviceName(), "");
  CandidateScsi picky({k5270});
  EXPECT_FALSE(picky.Open());
}

TEST_F(ScsiTransportTest, RequestBlockCarriesDirectionLengthSenseSizeAndCdb) {
  UseScript();
  // Filling every INQUIRY answer makes the first pair tried match. Blocks after `walked` are then
  // exactly the three commands below.
  script_->answer = [](aspi::RequestBlock& block, std::span<std::uint8_t> data) {
    block[1] = aspi::kStatusDone;
    if (block[48] == 0x12) {
      const auto inquiry = FakeScsiDevice::InquiryAnswer("VEXOR   MX-5270A");
      std::copy_n(inquiry.begin(), std::min(inquiry.size(), data.size()), data.begin());
    }
  };
  CandidateScsi transport({k5270});
  ASSERT_TRUE(transport.Open());
  const auto walked = Blocks().size();

  CMsgBuffer page(20);
  transport.ReadData(CCDB{0x28, 0, 0x8C, 0, 0, 0, 0, 0, 20, 0}, page);
  const CMsgBuffer outgoing{1, 2, 3};
  transport.WriteData(CCDB{0x2A, 0, 0x8C, 0, 0, 0, 0, 0, 3, 0}, outgoing);
  transport.ExecuteCommand(CCDB{0x00, 0, 0, 0, 0, 0});

  const auto blocks = Blocks();
  ASSERT_EQ(blocks.size(), walked + 3);
  const auto& read = blocks[walked];
  const auto& write = blocks[walked + 1];
  const auto& none = blocks[walked + 2];
  // Read and no-data commands carry 0x08|0x40 in byte 3 and the write carries 0x10|0x40. Byte 20
  // holds sense length 14 and byte 21 the CDB length, 10 or 6. The CDB starts at byte 48, so its
  // bytes 2 and 8 sit at 50 and 56.
  EXPECT_EQ(read[0], aspi::kCommandExecute);
  EXPECT_EQ(read[3], 0x08 | 0x40);
  EXPECT_EQ(write[3], 0x10 | 0x40);
  EXPECT_EQ(none[3], 0x08 | 0x40) << "a command without data carries the data-in flag";
  EXPECT_EQ(aspi::DataLength(read), 20u);
  EXPECT_EQ(aspi::DataLength(write), 3u);
  EXPECT_EQ(aspi::DataLength(none), 0u);
  EXPECT_EQ(read[20], 14);
  EXPECT_EQ(read[21], 10);
  EXPECT_EQ(none[21], 6);
  EXPECT_EQ(read[48 + 2], 0x8C);
  EXPECT_EQ(read[48 + 8], 20);
  // The first pair tried was adapter 0, target 0, and byte 9 stays zero.
  EXPECT_EQ(read[2], 0);
  EXPECT_EQ(read[8], 0);
  EXPECT_EQ(read[9], 0);
}

TEST_F(ScsiTransportTest, StatusRulesDecideBetweenSuccessAndError) {
  UseScript();
  CandidateScsi transport({"ASPI\\"});
  ASSERT_TRUE(transport.Open());
  struct Case {
    const char* what;
    std::uint8_t status;
    std::uint8_t adapterStatus;
    std::uint8_t targetStatus;
    bool succeeds;
  };
  const std::vector<Case> cases = {
      {"done", aspi::kStatusDone, 0, 0, true},
      {"done with a target status", aspi::kStatusDone, 0, 0x02, true},
      {"done but the adapter complains", aspi::kStatusDone, aspi::kAdapterSelectionTimeout, 0, false},
      {"error", aspi::kStatusError, 0, 0x02, false},
      {"no device", aspi::kStatusNoDevice, 0, 0, false},
  };
  for (const auto& c : cases) {
    // Only a done request with a zero adapter status succeeds. A target status of 0x02 alone does
    // not fail a done request. The error keeps bytes 1, 22 and 23 as its request, adapter and
    // target status.
    script_->answer = [&](aspi::RequestBlock& block, auto) {
      block[1] = c.status;
      block[22] = c.adapterStatus;
      block[23] = c.targetStatus;
    };
    if (c.succeeds) {
      EXPECT_EQ(transport.ExecuteCommand(CCDB{0, 0, 0, 0, 0, 0}), 0) << c.what;
      continue;
    }
    try {
      transport.ExecuteCommand(CCDB{0, 0, 0, 0, 0, 0});
      ADD_FAILURE() << c.what << ": no error";
    } catch (const CCmdError& error) {
      EXPECT_TRUE(error.IsScsiError()) << c.what;
      EXPECT_EQ(error.RequestStatus(), c.status) << c.what;
      EXPECT_EQ(error.AdapterStatus(), c.adapterStatus) << c.what;
      EXPECT_EQ(error.TargetStatus(), c.targetStatus) << c.what;
      if (c.status == aspi::kStatusNoDevice) {
        EXPECT_EQ(error.GetErrorText(), CCmdError::kScannerNotAnsweringText) << "a gone scanner is named as such";
      }
    }
  }
}

TEST_F(ScsiTransportTest, EmptyFeederSenseReadsAsTheOperatorMessage) {
  UseBus();
  auto scanner = std::make_shared<FakeScsiDevice>("scanner", "scanner", "VEXOR   MX-5270A");
  bus_.Attach(scanner);
  CandidateScsi transport({k5270});
  ASSERT_TRUE(transport.Open());
  // Sense key 3 with ASC 0x3A must map to the feeder message.
  scanner->SetHandler([](auto, auto, auto) { return testfake::CheckCondition(testfake::Sense(3, 0x3A, 0x00)); });
  try {
    transport.ExecuteCommand(CCDB{0x1B, 0, 0, 0, 1, 0});
    FAIL() << "the command failed";
  } catch (const CCmdError& error) {
    EXPECT_EQ(error.RequestStatus(), 4);
    EXPECT_EQ(error.TargetStatus(), 2);
    // The first two CDB bytes, 0x1B and 0x00, are read back as 0x1B00.
    EXPECT_EQ(error.GetU16(CCmdError::kCdbOffset), 0x1B00) << "the record keeps the CDB";
    EXPECT_EQ(error.GetErrorText(), "No page was found in the feeder.");
  }
}

TEST_F(ScsiTransportTest, GarbageFromTheDeviceBecomesACommandError) {
  UseBus();
  auto scanner = std::make_shared<FakeScsiDevice>("scanner", "scanner", "VEXOR   MX-5270A");
  bus_.Attach(scanner);
  CandidateScsi transport({k5270});
  ASSERT_TRUE(transport.Open());
  // A transfer 4096 bytes longer than the buffer, oversized sense, empty sense and a throwing
  // device must each surface as CCmdError.
  const std::vector<FakeScsiDevice::Handler> handlers = {
      [](auto, auto, auto data) {
        platform::ScsiAnswer answer;
        answer.transferred = data.size() + 4096;
        return answer;
      },
      [](auto, auto, auto) { return testfake::CheckCondition(std::vector<std::uint8_t>(500, 0x03)); },
      [](auto, auto, auto) { return testfake::CheckCondition({}); },
      [](auto, auto, auto) -> platform::ScsiAnswer { throw std::runtime_error("babble"); },
  };
  for (const auto& handler : handlers) {
    scanner->SetHandler(handler);
    CMsgBuffer data(32);
    EXPECT_THROW(transport.ReadData(CCDB{0x28, 0, 0, 0, 0, 0, 0, 0, 32, 0}, data), CCmdError);
  }
  // 17 zero bytes exceed the 16-byte CDB room in the block.
  EXPECT_THROW(transport.ExecuteCommand(CCDB{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}), CCmdError)
      << "a CDB longer than 16 bytes does not fit the block";
}

TEST_F(ScsiTransportTest, TwoThreadsNeverHaveRequestsWithTheLayerAtOnce) {
  UseBus();
  auto scanner = std::make_shared<FakeScsiDevice>("scanner", "scanner", "VEXOR   MX-5270A");
  bus_.Attach(scanner);
  CandidateScsi transport({k5270});
  ASSERT_TRUE(transport.Open());

  std::mutex gateMutex;
  std::condition_variable gateChanged;
  bool firstInside = false;
  bool releaseFirst = false;
  // The 0x1B command blocks inside the device until releaseFirst is set, keeping the first request
  // in the layer.
  scanner->SetHandler([&](auto cdb, auto, auto) {
    if (cdb[0] == 0x1B) {  // the first thread's command waits at the device
      std::unique_lock lock(gateMutex);
      firstInside = true;
      gateChanged.notify_all();
      gateChanged.wait(lock, [&] { return releaseFirst; });
    }
    return platform::ScsiAnswer{};
  });

  std::jthread first([&] { transport.ExecuteCommand(CCDB{0x1B, 0, 0, 0, 1, 0}); });
  {
    std::unique_lock lock(gateMutex);
    gateChanged.wait(lock, [&] { return firstInside; });
  }
  EXPECT_TRUE(transport.IsBusy());
  std::atomic<bool> secondDone{false};
  std::jthread second([&] {
    transport.ExecuteCommand(CCDB{0x00, 0, 0, 0, 0, 0});
    secondDone = true;
  });
  // The 50 ms pause only gives the second thread time to reach the device if nothing blocked it.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_FALSE(secondDone.load()) << "the second request waits for the first";
  const auto callsWhileBlocked = scanner->Calls().size();
  {
    std::lock_guard lock(gateMutex);
    releaseFirst = true;
  }
  gateChanged.notify_all();
  first.join();
  second.join();
  EXPECT_TRUE(secondDone.load());
  EXPECT_FALSE(scanner->Overlapped());
  EXPECT_FALSE(transport.IsBusy());
  const auto calls = scanner->Calls();
  // The device gets exactly one more call after release, and it is the second thread's 0x00
  // command.
  ASSERT_EQ(calls.size(), callsWhileBlocked + 1);
  EXPECT_EQ(calls.back().cdb[0], 0x00);
}

TEST_F(ScsiTransportTest, PendingRequestsAreWaitedForThroughTheirEvent) {
  // A layer that completes every request later, on a thread of its own.
  class LateLayer : public aspi::Layer {
   public:
    // Joins the workers so none outlives the layer whose block pointers it holds.
    ~LateLayer() override {
      for (auto& worker : workers_) {
        worker.join();
      }
    }
    std::uint32_t GetSupportInfo() override { return (1u << 8) | 1u; }
    // Returns pending at once and completes 5 ms later on a worker. The worker writes status into
    // the caller's block by reference and then sets the event. ExecuteCommand returning 0 shows
    // the transport waited on the event and reread the status.
    std::uint8_t SendCommand(aspi::RequestBlock& block, std::span<std::uint8_t>, platform::Event* done) override {
      block[1] = aspi::kStatusPending;
      workers_.emplace_back([&block, done] {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        block[1] = aspi::kStatusDone;
        done->Set();
      });
      return aspi::kStatusPending;
    }

   private:
    std::vector<std::thread> workers_;
  };
  aspi::Layer::SetLoader([] { return std::make_unique<LateLayer>(); });
  CandidateScsi transport({"ASPI\\"});
  ASSERT_TRUE(transport.Open());
  EXPECT_EQ(transport.ExecuteCommand(CCDB{0, 0, 0, 0, 0, 0}), 0);
}

TEST_F(ScsiTransportTest, ResetRescansAsManyAdaptersAsReportedWithinTheIdBound) {
  struct Case {
    const char* what;
    std::uint32_t support;
    std::set<int> answeringIds;
    std::vector<int> expectedRescans;
    std::size_t expectedInquiries;
  };
  // Reset probes ids in order until it finds as many as the low byte reports, or runs out of byte
  // values. With 3 reported and ids {0,2,5,9}, it probes 0 to 5, which is 6 inquiries. With only
  // id 4 answering, all 256 ids are probed.
  const std::vector<Case> cases = {
      {"ids in order", (1u << 8) | 2u, {0, 1, 2}, {0, 1}, 2},
      {"a gap in the ids", (1u << 8) | 3u, {0, 2, 5, 9}, {0, 2, 5}, 6},
      {"fewer answer than reported", (1u << 8) | 3u, {4}, {4}, 256},
  };
  for (const auto& c : cases) {
    script_ = std::make_shared<ScriptedLayer::Shared>();
    script_->support = c.support;
    // Execute blocks always fail, so the Open walk finds nothing. Other requests succeed only for
    // ids in answeringIds, otherwise they report an invalid adapter.
    script_->answer = [&](aspi::RequestBlock& block, auto) {
      const bool exists = c.answeringIds.contains(block[2]);
      block[1] = block[0] == aspi::kCommandExecute ? aspi::kStatusError
                 : exists                          ? aspi::kStatusDone
                                                   : aspi::kStatusInvalidAdapter;
    };
    UseScript();
    CandidateScsi transport({"STI\\none"});
    transport.Open();
    const auto walked = Blocks().size();
    transport.Reset();
    const auto blocks = Blocks();
    std::vector<int> rescans;
    std::size_t inquiries = 0;
    for (std::size_t i = walked; i < blocks.size(); ++i) {
      if (blocks[i][0] == aspi::kCommandAdapterInquiry) {
        ++inquiries;
      } else if (blocks[i][0] == aspi::kCommandRescanBus) {
        rescans.push_back(blocks[i][2]);
      }
    }
    EXPECT_EQ(rescans, c.expectedRescans) << c.what;
    EXPECT_EQ(inquiries, c.expectedInquiries) << c.what;
  }
}

TEST_F(ScsiTransportTest, NoLayerOrAnUnreadyLayerFailsOpenQuietly) {
  // A loader that yields no layer makes Open fail without loading, and Reset then has nothing to
  // rescan.
  aspi::Layer::SetLoader([] { return std::unique_ptr<aspi::Layer>{}; });
  CandidateScsi transport({"ASPI\\"});
  EXPECT_FALSE(transport.Open());
  EXPECT_FALSE(transport.IsLoaded());
  transport.Reset();  // nothing loaded: nothing to rescan

  UseScript();
  // With 0xE8 above the low byte, Open stops before sending any request.
  script_->support = (0xE8u << 8);
  EXPECT_FALSE(transport.Open());
  EXPECT_TRUE(Blocks().empty()) << "no device walk without a ready layer";
}

TEST_F(ScsiTransportTest, CloseForgetsEverythingAndLaterCommandsFail) {
  UseScript();
  CandidateScsi transport({"ASPI\\"});
  // Close must be harmless before Open and when repeated.
  transport.Close();
  ASSERT_TRUE(transport.Open());
  transport.Close();
  transport.Close();
  EXPECT_FALSE(transport.IsLoaded());
  EXPECT_EQ(transport.AdapterCount(), 0);
  EXPECT_EQ(transport.CurrentAdapter(), -1);
  EXPECT_EQ(transport.CurrentTarget(), -1);
  // After Close, the link value reads 0xFFFF and a command fails with the generic text.
  EXPECT_EQ(transport.GetLinkValue(), 0xFFFFu);
  try {
    transport.ExecuteCommand(CCDB{0, 0, 0, 0, 0, 0});
    FAIL() << "closed transport";
  } catch (const CCmdError& error) {
    EXPECT_EQ(error.GetErrorText(), "Unknown error.");
  }
}
