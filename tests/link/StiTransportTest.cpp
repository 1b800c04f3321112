/*
 * Drives the still-image transport against scanners attached to the fixture's private device bus,
 * checking how Open picks a device from the candidate list, locks it, confirms the driver mode and
 * releases everything again. Commands are judged by what the device records: data direction, CDB
 * bytes, the thread that made the call and whether calls overlapped. Failures must surface as
 * CCmdError carrying the sense that belongs to them, including when the device sends malformed
 * answers or disappears. Several tests also check, through StiManager, that the shared manager and
 * its apartment thread exist only while some transport holds a reference.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>

#include "link/CCmdError.h"
#include "link/StiTransportSupport.h"
#include "platform/Clock.h"
#include "platform/sti/StillImage.h"

using stitest::CandidateSti;
using stitest::k5270;
using stitest::k5290;
using testfake::FakeScsiDevice;

namespace {

// An empty subclass, so these tests get the fixture's bus and its end-of-test check that no
// manager was left alive.
class StiTransportTest : public stitest::StiBusFixture {};

// /proc/self/task holds one entry per thread of this process, so counting its entries counts the
// threads; this only works on Linux.
std::size_t ThreadCount() {
  std::size_t count = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/task")) {
    ++count;
  }
  return count;
}

}  // namespace

TEST_F(StiTransportTest, CandidateMatchesTheBeginningOfTheLocalNameByteForByte) {
  struct Case {
    const char* what;
    std::string localName;
    std::vector<std::string> candidates;
    std::string expectedName;  // empty: Open fails
  };
  // 300 characters, longer than the 255 that the comparison looks at.
  const std::string longName(300, 'A');
  const std::vector<Case> cases = {
      {"name followed by more text", "VEXOR MX-5270A USB #2", {k5270}, k5270},
      {"exact name", "VEXOR MX-5270A USB", {k5270}, k5270},
      {"case differs", "Vexor MX-5270A USB", {k5270}, ""},
      {"local name shorter than the candidate", "VEXOR MX-5270A", {k5270}, ""},
      {"candidate without the prefix", "VEXOR MX-5270A USB", {"VEXOR MX-5270A USB"}, ""},
      {"prefix in lower case", "VEXOR MX-5270A USB", {"sti\\VEXOR MX-5270A USB"}, ""},
      {"pass-through candidate", "VEXOR MX-5270A USB", {"ASPI\\VEXOR MX-5270A USB"}, ""},
      {"second candidate matches", "VEXOR MX-5270A USB", {k5290, k5270}, k5270},
      {"list ends at the first empty name", "VEXOR MX-5270A USB", {k5290, "", k5270}, ""},
      {"match within the first 255 characters",
       longName,
       {"STI\\" + std::string(255, 'A')},
       "STI\\" + std::string(255, 'A')},
      {"only 255 characters of the name count", longName, {"STI\\" + std::string(256, 'A')}, ""},
  };
  for (const auto& c : cases) {
    // Each case attaches a fresh device under the same internal name and detaches it afterwards,
    // so no case sees an earlier case's scanner.
    AddScanner("scanner", c.localName);
    {
      // The transport's scope ends before its device is detached.
      CandidateSti transport(c.candidates);
      EXPECT_EQ(transport.Open(), !c.expectedName.empty()) << c.what;
      EXPECT_EQ(transport.DeviceName(), c.expectedName) << c.what;
      EXPECT_EQ(transport.IsOpen(), !c.expectedName.empty()) << c.what;
    }
    bus_.Detach("scanner");
  }
}

TEST_F(StiTransportTest, OpensTheFirstMatchingDeviceOfTheList) {
  // The camera is attached first and two devices match. Only the first matching device attached
  // may receive the command.
  auto camera = AddScanner("camera", "Some Camera");
  auto first = AddScanner("first", "VEXOR MX-5270A USB #1");
  auto second = AddScanner("second", "VEXOR MX-5270A USB #2");
  CandidateSti transport({k5270});
  ASSERT_TRUE(transport.Open());
  // A successful Open also holds the device lock.
  EXPECT_TRUE(transport.HoldsLock());
  transport.ExecuteCommand(CCDB{0x00, 0, 0, 0, 0, 0});
  EXPECT_EQ(first->Calls().size(), 1u);
  EXPECT_TRUE(second->Calls().empty());
  EXPECT_TRUE(camera->Calls().empty());
}

TEST_F(StiTransportTest, NoDevicesOrNoMatchLeaveEverythingReleased) {
  {
    CandidateSti transport({k5270});
    EXPECT_FALSE(transport.Open());
    EXPECT_FALSE(StiManager::Exists()) << "an empty device list closes the transport";
  }
  AddScanner("camera", "Some Camera");
  CandidateSti transport({k5270});
  EXPECT_FALSE(transport.Open());
  EXPECT_FALSE(StiManager::Exists());
  EXPECT_TRUE(transport.DeviceName().empty());
}

TEST_F(StiTransportTest, DeviceLockedElsewhereForTheWholeTimeOutLeavesTheTransportClosed) {
  AddScanner("scanner", "VEXOR MX-5270A USB");
  platform::sti::StillImage otherTool(bus_);
  std::unique_ptr<platform::sti::StillImageDevice> held;
  ASSERT_EQ(otherTool.CreateDevice("scanner", platform::sti::kModeStatusAndData, held), platform::sti::kOk);
  // A zero wait takes the lock at once, so every lock attempt the transport makes finds the device
  // held.
  ASSERT_EQ(held->LockDevice(std::chrono::milliseconds{0}), platform::sti::kOk);

  CandidateSti transport({k5270});
  // Open has to use up the whole wait, at least 60000 units of the platform clock, before it gives
  // up.
  const auto before = platform::Clock::Now();
  EXPECT_FALSE(transport.Open());
  EXPECT_GE(platform::Clock::Now() - before, 60000u) << "Open waits the full 60 s on the platform clock";
  EXPECT_FALSE(transport.IsOpen());
  EXPECT_FALSE(transport.HoldsLock());
  // A transport that failed to open throws instead of sending.
  EXPECT_THROW(transport.ExecuteCommand(CCDB{0x00, 0, 0, 0, 0, 0}), CCmdError);

  // Dropping the other tool's device releases its lock, so the same transport object can then
  // open.
  held.reset();
  EXPECT_TRUE(transport.Open());
}

TEST_F(StiTransportTest, DriverModeOneIsConfirmedWithEscapeThree) {
  struct Case {
    const char* what;
    std::optional<std::uint32_t> mode;
    bool acceptsWrite;
    bool opens;
    bool modeOne;
    std::size_t writes;
  };
  // Driver value 2 holds the mode. Mode 1 is accepted only after writing 1 to driver value 3
  // succeeds, which is the single write recorded as (3, 1). When that write is refused, Open fails
  // and the mode is not reported as one. Mode 2, or no value at all, opens without any write.
  const std::vector<Case> cases = {
      {"mode 1 confirmed", 1u, true, true, true, 1},
      {"mode 1 but the confirmation fails", 1u, false, false, false, 0},
      {"mode 2", 2u, true, true, false, 0},
      {"no mode value counts as 2", std::nullopt, true, true, false, 0},
  };
  for (const auto& c : cases) {
    auto scanner = AddScanner("scanner", "VEXOR MX-5270A USB");
    if (c.mode) {
      // Without this call the device has no mode value, and the transport treats that like mode 2.
      scanner->SetDriverValue(2, *c.mode);
    }
    if (c.acceptsWrite) {
      scanner->AcceptDriverWrites(3);
    }
    {
      CandidateSti transport({k5270});
      EXPECT_EQ(transport.Open(), c.opens) << c.what;
      EXPECT_EQ(transport.DriverModeWasOne(), c.modeOne) << c.what;
      EXPECT_EQ(scanner->DriverWrites().size(), c.writes) << c.what;
      if (c.writes == 1) {
        EXPECT_EQ(scanner->DriverWrites()[0], std::make_pair(3u, 1u));
      }
    }
    // Even a failed Open must leave no manager behind.
    EXPECT_FALSE(StiManager::Exists()) << c.what;
    bus_.Detach("scanner");
  }
}

TEST_F(StiTransportTest, CommandsCarryTheirDataInTheRightDirection) {
  auto scanner = AddScanner("scanner", "VEXOR MX-5270A USB");
  // Reads with opcode 0x28 fill byte i with i*3, so byte 9 of the 10-byte page reads 27. Every
  // answer reports the whole buffer as transferred.
  scanner->SetHandler([](auto cdb, auto, std::span<std::uint8_t> data) {
    platform::ScsiAnswer answer;
    if (cdb[0] == 0x28) {
      for (std::size_t i = 0; i < data.size(); ++i) {
        data[i] = static_cast<std::uint8_t>(i * 3);
      }
    }
    answer.transferred = data.size();
    return answer;
  });
  CandidateSti transport({k5270});
  ASSERT_TRUE(transport.Open());

  CMsgBuffer page(10);
  EXPECT_EQ(transport.ReadData(CCDB{0x28, 0, 0x8C, 0, 0, 0, 0, 0, 10, 0}, page), 0);
  EXPECT_EQ(page.GetByte(9), 27);
  const CMsgBuffer outgoing{9, 8, 7};
  EXPECT_EQ(transport.WriteData(CCDB{0x2A, 0, 0x8C, 0, 0, 0, 0, 0, 3, 0}, outgoing), 0);
  EXPECT_EQ(transport.ExecuteCommand(CCDB{0x00, 0, 0, 0, 0, 0}), 0);

  // Calls returns one entry per command in the order sent, with its direction, length, sent bytes
  // and CDB.
  const auto calls = scanner->Calls();
  ASSERT_EQ(calls.size(), 3u);
  EXPECT_EQ(calls[0].direction, platform::DataDirection::FromDevice);
  EXPECT_EQ(calls[0].length, 10u);
  EXPECT_EQ(calls[1].direction, platform::DataDirection::ToDevice);
  EXPECT_EQ(calls[1].sent, outgoing.Vector());
  EXPECT_EQ(calls[2].direction, platform::DataDirection::None);
  // The 6-byte CDB reaches the device unchanged and unpadded.
  EXPECT_EQ(calls[2].cdb, (std::vector<std::uint8_t>{0, 0, 0, 0, 0, 0}));
}

TEST_F(StiTransportTest, FailedCommandThrowsTheSenseThatFollowedIt) {
  auto scanner = AddScanner("scanner", "VEXOR MX-5270A USB");
  // Only opcode 0x1B fails, with a check condition carrying sense key 3, ASC 0x3A and ASCQ 0.
  scanner->SetHandler([](auto cdb, auto, auto) {
    return cdb[0] == 0x1B ? testfake::CheckCondition(testfake::Sense(3, 0x3A, 0x00)) : platform::ScsiAnswer{};
  });
  CandidateSti transport({k5270});
  ASSERT_TRUE(transport.Open());
  try {
    transport.ExecuteCommand(CCDB{0x1B, 0, 0, 0, 1, 0});
    FAIL() << "the command failed";
  } catch (const CCmdError& error) {
    EXPECT_TRUE(error.IsScsiError());
    EXPECT_EQ(error.RequestStatus(), 4);
    // Matches takes the sense key and then ASC and ASCQ packed into one value: 0x3A and 0x00 give
    // 0x3A00.
    EXPECT_TRUE(error.Matches(3, 0x3A00));
    EXPECT_EQ(error.GetErrorText(), "No page was found in the feeder.");
  }
  const auto calls = scanner->Calls();
  ASSERT_EQ(calls.size(), 1u) << "the driver answers the REQUEST SENSE from what it kept";
}

TEST_F(StiTransportTest, FailedCommandWhoseSenseRequestFailsTooThrowsAllZeroSense) {
  auto scanner = AddScanner("scanner", "VEXOR MX-5270A USB");
  CandidateSti transport({k5270});
  ASSERT_TRUE(transport.Open());

  // An earlier failure leaves sense behind; the unplugged device then fails
  // both the command and its REQUEST SENSE, and that old sense must not
  // resurface.
  scanner->SetHandler([](auto, auto, auto) { return testfake::CheckCondition(testfake::Sense(3, 0x80, 0x01)); });
  // This first failure leaves sense key 3, ASC 0x80, ASCQ 0x01 where a later failure could pick it
  // up.
  EXPECT_THROW(transport.ExecuteCommand(CCDB{0x1B, 0, 0, 0, 1, 0}), CCmdError);
  scanner->SetHandler([](auto, auto, auto) {
    platform::ScsiAnswer answer;
    answer.status = platform::ScsiAnswer::Status::NoDevice;
    return answer;
  });
  const auto callsBefore = scanner->Calls().size();
  try {
    transport.ExecuteCommand(CCDB{0x1B, 0, 0, 0, 1, 0});
    FAIL() << "the command failed";
  } catch (const CCmdError& error) {
    // A value-initialised SenseData is all zero, so none of the earlier sense leaked into this
    // error.
    EXPECT_EQ(error.Sense(), CCmdError::SenseData{});
    EXPECT_EQ(error.GetErrorText(), CCmdError::kScannerNotAnsweringText);
  }
  EXPECT_EQ(scanner->Calls().size(), callsBefore + 2) << "one command, one REQUEST SENSE, no second sense";
  // The last recorded call is the REQUEST SENSE asking for 0x0E = 14 bytes, and no further attempt
  // follows it.
  EXPECT_EQ(scanner->Calls().back().cdb, (std::vector<std::uint8_t>{0x03, 0, 0, 0, 0x0E, 0}));
}

TEST_F(StiTransportTest, GarbageFromTheDeviceBecomesACommandErrorOrPlainData) {
  auto scanner = AddScanner("scanner", "VEXOR MX-5270A USB");
  CandidateSti transport({k5270});
  ASSERT_TRUE(transport.Open());
  struct Case {
    const char* what;
    FakeScsiDevice::Handler handler;
    bool throws;
    std::uint8_t senseKey;
  };
  // Each case swaps the handler on the same open transport. A transfer count above the buffer
  // size, or an exception thrown by the driver, becomes sense key 0x0B. A 300-byte sense is still
  // read for its key, 0x05 from the fill byte. A one-byte sense yields key 0. A short transfer is
  // plain data.
  const std::vector<Case> cases = {
      {"claims more bytes than asked",
       [](auto, auto, auto data) {
         platform::ScsiAnswer answer;
         answer.transferred = data.size() * 2 + 1;
         return answer;
       },
       true, 0x0B},
      {"sense of 300 bytes",
       [](auto, auto, auto) { return testfake::CheckCondition(std::vector<std::uint8_t>(300, 0x05)); }, true, 0x05},
      {"sense of 1 byte", [](auto, auto, auto) { return testfake::CheckCondition({0x70}); }, true, 0},
      {"driver throws", [](auto, auto, auto) -> platform::ScsiAnswer { throw std::runtime_error("x"); }, true, 0x0B},
      {"short answer",
       [](auto, auto, auto data) {
         platform::ScsiAnswer answer;
         answer.transferred = data.size() / 2;
         return answer;
       },
       false, 0},
  };
  for (const auto& c : cases) {
    scanner->SetHandler(c.handler);
    // The 0xEE fill shows whether the transport cleared the bytes the device did not write. With
    // the short answer only 8 of the 16 arrive, and byte 15 must read 0.
    CMsgBuffer answer(16);
    answer.Fill(0xEE);
    if (c.throws) {
      try {
        transport.ReadData(CCDB{0x28, 0, 0, 0, 0, 0, 0, 0, 16, 0}, answer);
        ADD_FAILURE() << c.what << ": no error";
      } catch (const CCmdError& error) {
        EXPECT_EQ(error.SenseKey(), c.senseKey) << c.what;
      }
    } else {
      EXPECT_EQ(transport.ReadData(CCDB{0x28, 0, 0, 0, 0, 0, 0, 0, 16, 0}, answer), 0) << c.what;
      EXPECT_EQ(answer.GetByte(15), 0) << c.what << ": bytes the device did not send read as 0";
    }
  }
  // 10-byte CDBs go through above; a 12-byte one must be refused with CCmdError.
  EXPECT_THROW(transport.ExecuteCommand(CCDB{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}), CCmdError)
      << "a 12-byte CDB does not fit the escape";
}

TEST_F(StiTransportTest, CommandsFromSeveralThreadsRunOneAtATimeOnTheApartmentThread) {
  auto scanner = AddScanner("scanner", "VEXOR MX-5270A USB");
  std::mutex seenMutex;
  std::set<std::thread::id> executingThreads;
  // The handler records which thread runs it and sleeps 200 µs, so that any overlapping calls
  // would be caught by Overlapped.
  scanner->SetHandler([&](auto, auto, auto data) {
    {
      std::lock_guard lock(seenMutex);
      executingThreads.insert(std::this_thread::get_id());
    }
    std::this_thread::sleep_for(std::chrono::microseconds(200));
    platform::ScsiAnswer answer;
    answer.transferred = data.size();
    return answer;
  });
  CandidateSti transport({k5270});
  ASSERT_TRUE(transport.Open());
  constexpr int kThreads = 4;
  constexpr int kCommands = 25;
  std::atomic<int> errors{0};
  {
    std::vector<std::jthread> workers;
    for (int t = 0; t < kThreads; ++t) {
      workers.emplace_back([&] {
        for (int i = 0; i < kCommands; ++i) {
          try {
            CMsgBuffer data(8);
            transport.ReadData(CCDB{0x28, 0, 0, 0, 0, 0, 0, 0, 8, 0}, data);
          } catch (const CCmdError&) {
            ++errors;
          }
        }
      });
    }
  }
  EXPECT_EQ(errors.load(), 0);
  EXPECT_FALSE(scanner->Overlapped());
  // 4 threads × 25 commands = 100 recorded calls.
  EXPECT_EQ(scanner->Calls().size(), static_cast<std::size_t>(kThreads * kCommands));
  ASSERT_EQ(executingThreads.size(), 1u) << "every call is made on the one apartment thread";
  // That one thread is not the test thread, so each call was handed over to the apartment thread.
  EXPECT_NE(*executingThreads.begin(), std::this_thread::get_id());
}

TEST_F(StiTransportTest, CloseIsHarmlessInAnyStateAndTwice) {
  AddScanner("scanner", "VEXOR MX-5270A USB");
  CandidateSti transport({k5270});
  // Close before any Open must do nothing.
  transport.Close();
  ASSERT_TRUE(transport.Open());
  transport.Close();
  transport.Close();
  EXPECT_FALSE(transport.IsOpen());
  EXPECT_FALSE(StiManager::Exists());
  // After Close the transport throws instead of sending.
  EXPECT_THROW(transport.ExecuteCommand(CCDB{0, 0, 0, 0, 0, 0}), CCmdError);

  // The lock went with the device: another tool can take it at once.
  platform::sti::StillImage otherTool(bus_);
  std::unique_ptr<platform::sti::StillImageDevice> other;
  ASSERT_EQ(otherTool.CreateDevice("scanner", platform::sti::kModeStatusAndData, other), platform::sti::kOk);
  EXPECT_EQ(other->LockDevice(std::chrono::milliseconds{0}), platform::sti::kOk);
}

TEST_F(StiTransportTest, LastReleaseStopsTheApartmentThreadAndALaterUseStartsANewOne) {
  AddScanner("scanner", "VEXOR MX-5270A USB");
  // Sanitizer runtimes start a helper thread of their own with the first
  // thread the program makes; make it exist before counting.
  std::thread([] {}).join();
  const std::size_t threadsBefore = ThreadCount();
  CandidateSti first({k5270});
  CandidateSti second({k5270});
  // EnsureSti takes a manager reference for this transport. The repeated call on first must not
  // add another, so the count is 2, not 3.
  ASSERT_TRUE(first.EnsureSti());
  ASSERT_TRUE(second.EnsureSti());
  ASSERT_TRUE(first.EnsureSti()) << "a second call takes no second reference";
  EXPECT_EQ(StiManager::ReferenceCount(), 2);
  EXPECT_EQ(ThreadCount(), threadsBefore + 1) << "one apartment thread for the process";

  // Close gives up first's reference; the manager lives on while second still holds one.
  first.Close();
  EXPECT_TRUE(StiManager::Exists());
  // Dropping the last reference ends the manager, and the thread count falls back to where it
  // started.
  second.ReleaseSti();
  EXPECT_FALSE(StiManager::Exists());
  EXPECT_EQ(ThreadCount(), threadsBefore) << "the apartment thread has ended";

  // Open builds a fresh manager with a new apartment thread, which then runs the command.
  ASSERT_TRUE(second.Open());
  EXPECT_EQ(ThreadCount(), threadsBefore + 1);
  EXPECT_EQ(second.ExecuteCommand(CCDB{0, 0, 0, 0, 0, 0}), 0);
  second.Close();
}

TEST_F(StiTransportTest, ResetReopensADeviceThatRestarted) {
  AddScanner("scanner", "VEXOR MX-5270A USB");
  CandidateSti transport({k5270});
  ASSERT_TRUE(transport.Open());
  // The transport keeps its handle to a device that is now gone, so commands throw.
  bus_.Detach("scanner");
  EXPECT_THROW(transport.ExecuteCommand(CCDB{0, 0, 0, 0, 0, 0}), CCmdError);
  auto restarted = AddScanner("scanner", "VEXOR MX-5270A USB");
  EXPECT_THROW(transport.ExecuteCommand(CCDB{0, 0, 0, 0, 0, 0}), CCmdError) << "the old handle stays dead";
  // Reset opens again and gets a handle to the new device under the same name, which then receives
  // exactly one command.
  transport.Reset();
  ASSERT_TRUE(transport.IsOpen());
  EXPECT_EQ(transport.ExecuteCommand(CCDB{0, 0, 0, 0, 0, 0}), 0);
  EXPECT_EQ(restarted->Calls().size(), 1u);
}

TEST_F(StiTransportTest, LinkValueComesFromTheDriverOrIsZero) {
  auto scanner = AddScanner("scanner", "VEXOR MX-5270A USB");
  CandidateSti transport({k5270});
  EXPECT_EQ(transport.GetLinkValue(), 0u) << "not open";
  ASSERT_TRUE(transport.Open());
  EXPECT_EQ(transport.GetLinkValue(), 0u) << "the driver has no link value";
  // Driver value 0x8001 carries the link value; until it is set, GetLinkValue reads 0.
  scanner->SetDriverValue(0x8001, 0x12345678);
  EXPECT_EQ(transport.GetLinkValue(), 0x12345678u);
}

TEST_F(StiTransportTest, DevicePresenceIsSeenWithoutOpeningTheDevice) {
  CandidateSti transport({k5270});
  // With no devices, the presence check closes the transport and leaves no manager.
  EXPECT_FALSE(transport.IsDevicePresent());
  EXPECT_FALSE(StiManager::Exists()) << "an empty list closes the transport";
  AddScanner("camera", "Some Camera");
  EXPECT_FALSE(transport.IsDevicePresent());
  AddScanner("scanner", "VEXOR MX-5270A USB #1");
  // A local name that starts with the candidate's text counts as present even with the " #1"
  // suffix, and checking does not open the transport.
  EXPECT_TRUE(transport.IsDevicePresent());
  EXPECT_FALSE(transport.IsOpen());

  platform::sti::StillImage otherTool(bus_);
  std::unique_ptr<platform::sti::StillImageDevice> other;
  ASSERT_EQ(otherTool.CreateDevice("scanner", platform::sti::kModeStatusAndData, other), platform::sti::kOk);
  EXPECT_EQ(other->LockDevice(std::chrono::milliseconds{0}), platform::sti::kOk) << "presence took no lock";
  other.reset();
  // Once the other tool's handle is gone, Reopen succeeds on the same transport.
  ASSERT_TRUE(transport.Reopen());
  EXPECT_TRUE(transport.IsDevicePresent());
  transport.Close();
}

TEST_F(StiTransportTest, MissingStillImageLibraryFailsQuietly) {
  AddScanner("scanner", "VEXOR MX-5270A USB");
  // With a loader that yields an empty pointer, every entry point that needs the library reports
  // false, and none of them throws.
  platform::sti::Library::SetLoader([] { return std::unique_ptr<platform::sti::Library>{}; });
  CandidateSti transport({k5270});
  EXPECT_FALSE(transport.EnsureSti());
  EXPECT_FALSE(transport.Open());
  EXPECT_FALSE(transport.IsDevicePresent());
}
