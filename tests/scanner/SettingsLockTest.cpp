// The settings record's lock: a writer on another thread waits while the
// record is held (as a capture holds it), and the holder's own thread may
// still use the setters.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "base/WorkerJob.h"
#include "platform/Event.h"
#include "scanner/CSetting.h"

namespace {

TEST(SettingsLock, AWriterOnAnotherThreadWaitsUntilTheHolderLetsGo) {
  CSetting settings;
  settings.SetWidth(1000);
  std::atomic<bool> written{false};
  WorkerJob writer;
  {
    const CSetting::SettingsLock held = settings.LockSettings();
    settings.SetLength(2000);  // the holder's own writes go through
    writer.Start([&] {
      settings.SetWidth(3000);
      written = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(written) << "the write went through while the record was held";
    EXPECT_EQ(settings.width, 1000);
  }
  writer.RethrowFailure();
  EXPECT_TRUE(written);
  EXPECT_EQ(settings.width, 3000);
  EXPECT_EQ(settings.length, 2000);
}

TEST(SettingsLock, ACopyOfTheRecordHasALockOfItsOwn) {
  CSetting settings;
  const CSetting::SettingsLock held = settings.LockSettings();
  CSetting copy = settings;
  WorkerJob other;
  other.Start([&copy] { copy.SetWidth(42); });
  other.RethrowFailure();
  EXPECT_EQ(copy.width, 42);
}

}  // namespace
