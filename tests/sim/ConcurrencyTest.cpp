/*
 * Drives one virtual scanner from seven threads at once and checks that no command fails or reads
 * torn data. Each of four threads writes and reads back its own 4-byte area, 1000h apart, so a
 * mismatch can only come from commands interleaving. One thread rewrites byte 4 of a 128-byte
 * page, one toggles the cover and loads paper, and one polls status. After the join the final
 * state is flushed and reloaded from the state file.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "SimCommands.h"
#include "sim/VirtualScanner.h"
#include "support/TempDir.h"

namespace {

using namespace simtest;

// Several threads drive the scanner at once, as the tool's window thread,
// monitor threads and workers do. Every command must see a consistent device.
TEST(ConcurrencyTest, CommandsFromManyThreadsLeaveStateConsistent) {
  testsupport::TempDir dir;
  sim::VirtualScanner scanner(ScannerOptions(sim::Model::Mx5270A, dir / "scanner.state"));
  auto& device = *scanner.Device();
  constexpr int kRounds = 150;
  std::atomic<int> mismatches{0};
  std::atomic<int> failures{0};
  std::vector<std::thread> threads;

  for (std::uint32_t t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      // Each thread uses its own address, so any thread's read should see exactly what it last
      // wrote.
      const std::uint32_t address = 0x00300000 + t * 0x1000;
      for (int i = 0; i < kRounds; ++i) {
        const Bytes value = {static_cast<std::uint8_t>(t), static_cast<std::uint8_t>(i), 0x5A,
                             static_cast<std::uint8_t>(i ^ 0xFF)};
        if (!Write(device, AddressCdb(0x3C, address, 4), value).Good()) {
          ++failures;
        }
        const auto back = Read(device, AddressCdb(0x3B, address, 4), 4);
        if (!back.Good() || back.data != value) {
          ++mismatches;
        }
      }
    });
  }
  threads.emplace_back([&] {
    for (int i = 0; i < kRounds; ++i) {
      auto page = Read(device, Cdb10(0x28, 0x8C, 0, 128), 128);
      // Only this thread writes byte 4, so after the join it must hold the last round's value,
      // kRounds - 1.
      page.data[4] = static_cast<std::uint8_t>(i);
      if (!Write(device, Cdb10(0x2A, 0x8C, 0, 128), page.data).Good()) {
        ++failures;
      }
    }
  });
  threads.emplace_back([&] {
    for (int i = 0; i < kRounds; ++i) {
      scanner.SetCoverOpen(i % 2 == 0);
      // Each call adds one sheet, so the feeder ends at kRounds.
      scanner.LoadPaper(1);
      (void)scanner.GetStatus();
    }
    scanner.SetCoverOpen(false);
  });
  threads.emplace_back([&] {
    for (int i = 0; i < kRounds; ++i) {
      if (!Read(device, Cdb10(0xFF, 0x52, 0, 4), 4).Good() || !Exec(device, Cdb6(0x00, 0, 0, 0)).Good()) {
        ++failures;
      }
    }
  });
  for (auto& thread : threads) {
    thread.join();
  }
  EXPECT_EQ(mismatches.load(), 0);
  EXPECT_EQ(failures.load(), 0);
  EXPECT_EQ(Read(device, Cdb10(0x28, 0x8C, 0, 128), 128).data[4], kRounds - 1);
  EXPECT_EQ(scanner.GetStatus().sheetsInFeeder, kRounds);
  // Flush writes the state file, and a second scanner built on the same file must show the same
  // sheets. Its service counter 4 equals the last byte written to the page.
  scanner.Flush();
  sim::VirtualScanner reloaded(ScannerOptions(sim::Model::Mx5270A, dir / "scanner.state"));
  EXPECT_EQ(reloaded.GetStatus().sheetsInFeeder, kRounds);
  EXPECT_EQ(reloaded.GetStatus().service.counters[4], kRounds - 1);
}

TEST(ConcurrencyTest, RestartWhileOtherThreadsPollEndsWithTheScannerBack) {
  sim::VirtualScanner scanner;
  auto& device = *scanner.Device();
  std::atomic<bool> stop{false};
  std::atomic<int> unexpected{0};
  std::thread poller([&] {
    while (!stop) {
      const auto result = Read(device, Cdb10(0xFF, 0x52, 0, 4), 4);
      // While C7h restarts the scanner, NoDevice answers are expected; any other failure counts.
      if (!result.Good() && result.answer.status != platform::ScsiAnswer::Status::NoDevice) {
        ++unexpected;
      }
    }
  });
  for (int i = 0; i < 5; ++i) {
    // The restart command may itself fail when the scanner is already offline, so either outcome
    // is accepted before waiting for it to come back.
    ASSERT_TRUE(Exec(device, Cdb10(0xFF, 0xC7, 0, 0)).Good() || !scanner.IsOnline());
    ASSERT_TRUE(scanner.WaitUntilOnline());
  }
  stop = true;
  poller.join();
  EXPECT_EQ(unexpected.load(), 0);
  EXPECT_TRUE(Exec(device, Cdb6(0x00, 0, 0, 0)).Good());
}

}  // namespace
