/*
 * Tests the per-device lock that sti::DeviceLockFile keeps as a file in the user runtime folder,
 * and how StillImageDevice handles use it. The lock must hold across processes, and two handles in
 * one process also exclude each other. Several cases fork child processes, and RunInChildProcess
 * and TryLockInChild turn a child's lock attempt into an exit code the parent can check. Other
 * cases drive a DeviceBus with fake SCSI devices. They show that a handle without the lock gets
 * kDeviceBusy, that a lock is borrowed for a single Escape when no handle holds it, and that the
 * device's Locked and Unlocking hooks fire once per take and release.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <thread>

#include "platform/Clock.h"
#include "platform/DeviceBus.h"
#include "platform/Directories.h"
#include "platform/StiFakeDevice.h"
#include "platform/sti/DeviceLockFile.h"
#include "platform/sti/StillImage.h"
#include "support/TempDir.h"

namespace sti = platform::sti;
using std::chrono::milliseconds;

namespace {

// Runs `child` in a forked process and returns its exit code (or -1).
template <class Function>
int RunInChildProcess(Function child) {
  const pid_t pid = ::fork();
  // In the child, fork returns 0, and _exit ends it with the callback's result without running
  // exit handlers or test teardown a second time.
  if (pid == 0) {
    ::_exit(child());
  }
  int status = 0;
  // A failed fork, a failed wait or a child ended by a signal all give -1, which none of the exit
  // codes below can equal; only the low eight bits of a normal exit status come back.
  if (pid < 0 || ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) {
    return -1;
  }
  return WEXITSTATUS(status);
}

// Exit codes that carry the child's lock result back to the parent.
constexpr int kGotLock = 10;
constexpr int kTimedOut = 11;
constexpr int kOtherFailure = 12;

// Opens its own DeviceLockFile handle and folds the Acquire result into one of the three exit
// codes; any result other than kOk or kLockTimeout becomes kOtherFailure.
int TryLockInChild(const std::string& name, milliseconds timeout) {
  sti::DeviceLockFile lock(name);
  const sti::Result result = lock.Acquire(timeout);
  return result == sti::kOk ? kGotLock : result == sti::kLockTimeout ? kTimedOut : kOtherFailure;
}

}  // namespace

// Two handles on one name in one process do not share ownership: the first takes it and may take
// it again, the second waits out its whole 60000 ms time-out, and after one Release the second
// gets it at once.
TEST(StiDeviceLock, SecondHandleInTheSameProcessWaitsTheFullTimeOutThenGetsTheLockOnceFreed) {
  sti::DeviceLockFile first("lock-same-process");
  sti::DeviceLockFile second("lock-same-process");
  ASSERT_EQ(first.Acquire(milliseconds{0}), sti::kOk);
  // Acquiring again while holding returns kOk instead of waiting on itself.
  EXPECT_EQ(first.Acquire(milliseconds{0}), sti::kOk) << "a holder may ask again";

  const auto before = platform::Clock::Now();
  EXPECT_EQ(second.Acquire(milliseconds{60000}), sti::kLockTimeout);
  // Elapsed time is measured with platform::Clock rather than steady_clock, so the 60000 ms bound
  // is checked on the clock the wait runs on.
  EXPECT_GE(platform::Clock::Now() - before, 60000u) << "the time-out runs on the platform clock";
  EXPECT_FALSE(second.Held());

  EXPECT_EQ(first.Release(), sti::kOk);
  // One Release frees the lock even after two Acquire calls; the second Release finds nothing
  // held.
  EXPECT_EQ(first.Release(), sti::kNotLocked);
  EXPECT_EQ(second.Acquire(milliseconds{0}), sti::kOk);
}

// The name is percent-escaped and wrapped as sti-<escaped>.lock directly inside the runtime
// folder, so '..' segments cannot climb out: here '/' becomes %2F, ' ' becomes %20 and '\' becomes
// %5C.
TEST(StiDeviceLock, LockFileNamesCannotLeaveTheRuntimeFolder) {
  const auto path = sti::DeviceLockFile::PathFor("../../etc/passwd \\x");
  EXPECT_EQ(path.parent_path(), platform::directories::UserRuntimeDirectory());
  EXPECT_EQ(path.filename().string(), "sti-..%2F..%2Fetc%2Fpasswd%20%5Cx.lock");
  EXPECT_NE(sti::DeviceLockFile::PathFor("a/b"), sti::DeviceLockFile::PathFor("a%2Fb").filename())
      << "escaping keeps distinct names distinct";
}

// While we hold the lock, a child's 60000 ms wait times out; a child started after Release gets it
// with no wait.
TEST(StiDeviceLock, AnotherProcessCannotLockWhileWeHoldItAndCanAfterwards) {
  sti::DeviceLockFile ours("lock-two-processes");
  ASSERT_EQ(ours.Acquire(milliseconds{0}), sti::kOk);
  // The child is forked while we hold the lock, but TryLockInChild opens its own handle rather
  // than using ours, so it has to wait.
  EXPECT_EQ(RunInChildProcess([] { return TryLockInChild("lock-two-processes", milliseconds{60000}); }), kTimedOut);

  ours.Release();
  EXPECT_EQ(RunInChildProcess([] { return TryLockInChild("lock-two-processes", milliseconds{0}); }), kGotLock);
}

TEST(StiDeviceLock, WaitingProcessGetsTheLockWhenTheHolderLetsGo) {
  // The child is forked before the lock is taken: a child forked later would
  // share our open lock file and so hold the lock with us.
  int pipeEnds[2];
  ASSERT_EQ(::pipe(pipeEnds), 0);
  // The pipe's single byte is the start signal: the child starts waiting only once the parent
  // holds the lock.
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(pipeEnds[1]);
    char go = 0;
    // If the parent closes the pipe without writing, read returns 0 and the child exits with 2,
    // which the final check counts as failure.
    if (::read(pipeEnds[0], &go, 1) != 1) {
      ::_exit(2);
    }
    // The child waits in real time, so the parent's release happens inside
    // its time-out.
    platform::Clock::SetTimeScale(1.0);
    const auto started = std::chrono::steady_clock::now();
    // 20000 ms is far longer than the parent's 300 ms hold, so the release falls inside the wait.
    const int result = TryLockInChild("lock-handover", milliseconds{20000});
    // At least 100 ms of real waiting shows the child was held back by the parent rather than
    // finding the lock free; exit 0 means both the lock and the wait checked out.
    const auto waited = std::chrono::steady_clock::now() - started;
    ::_exit(result == kGotLock && waited >= milliseconds{100} ? 0 : 1);
  }
  ASSERT_GT(pid, 0);
  ::close(pipeEnds[0]);
  sti::DeviceLockFile ours("lock-handover");
  ASSERT_EQ(ours.Acquire(milliseconds{0}), sti::kOk);
  ASSERT_EQ(::write(pipeEnds[1], "g", 1), 1);
  ::close(pipeEnds[1]);
  // Keeps the lock for 300 ms of real time so the child is surely waiting when Release comes.
  std::this_thread::sleep_for(milliseconds{300});
  ours.Release();
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "the child must have waited for, then got, the lock";
}

// Two handles on one device: while one holds the lock, the other's Escape is refused with
// kDeviceBusy before anything reaches the device, and its own LockDevice times out.
TEST(StiDeviceLock, UnlockedHandleCannotSlipACommandInWhileAnotherHandleHoldsTheDevice) {
  platform::DeviceBus bus;
  auto scanner = std::make_shared<testfake::FakeScsiDevice>("lock-escape", "VEXOR MX-5270A USB");
  bus.Attach(scanner);
  sti::StillImage root(bus);
  std::unique_ptr<sti::StillImageDevice> holder;
  std::unique_ptr<sti::StillImageDevice> intruder;
  ASSERT_EQ(root.CreateDevice("lock-escape", sti::kModeStatusAndData, holder), sti::kOk);
  ASSERT_EQ(root.CreateDevice("lock-escape", sti::kModeStatusAndData, intruder), sti::kOk);
  ASSERT_EQ(holder->LockDevice(milliseconds{60000}), sti::kOk);

  // 28 bytes are the 24-byte command header plus the minimum 4-byte data area; direction 0 and an
  // all-zero 6-byte CDB make up the command, and the 72-byte output is the 68-byte status block
  // plus 4.
  std::vector<std::uint8_t> input(28, 0);
  input[14] = 6;  // TEST UNIT READY, no data
  std::vector<std::uint8_t> output(72, 0);
  std::uint32_t returned = 0;
  EXPECT_EQ(intruder->Escape(sti::kEscapeScsiCommand, input, output, returned), sti::kDeviceBusy);
  EXPECT_TRUE(scanner->Calls().empty());
  EXPECT_EQ(intruder->LockDevice(milliseconds{500}), sti::kLockTimeout);

  // The holder's own Escape goes through; this is the first call the scanner records.
  EXPECT_EQ(holder->Escape(sti::kEscapeScsiCommand, input, output, returned), sti::kOk);
  holder.reset();  // destroying the handle gives the lock back
  // With no holder left, the intruder's Escape takes the lock just for this call, giving the
  // second recorded call.
  EXPECT_EQ(intruder->Escape(sti::kEscapeScsiCommand, input, output, returned), sti::kOk);
  EXPECT_FALSE(intruder->HoldsLock()) << "the lock taken for one call is given back";
  EXPECT_EQ(scanner->Calls().size(), 2u);
  // The lock borrowed for the Escape was already given back, so UnLockDevice has nothing to
  // release.
  EXPECT_EQ(intruder->UnLockDevice(), sti::kNotLocked);
}

// A runtime folder with mode 0777 is writable by anyone, so Acquire refuses with kAccessDenied and
// creates no lock file; XDG_RUNTIME_DIR is pointed at such a folder and set back afterwards.
TEST(StiDeviceLock, RefusesALockFolderOthersCanWriteTo) {
  const std::string saved = platform::directories::UserRuntimeDirectory().string();
  testsupport::TempDir shared;
  std::filesystem::permissions(shared.Path(), std::filesystem::perms::all);
  ::setenv("XDG_RUNTIME_DIR", shared.Path().c_str(), 1);
  sti::DeviceLockFile lock("lock-shared-folder");
  EXPECT_EQ(lock.Acquire(milliseconds{0}), sti::kAccessDenied);
  EXPECT_FALSE(std::filesystem::exists(lock.Path())) << "no file is planted in a folder others control";
  ::setenv("XDG_RUNTIME_DIR", saved.c_str(), 1);
}

namespace {

// A device reached under another device's lock, which counts when its lock
// is taken and let go (as a shared virtual scanner picks up and hands back
// its state).
class SharedLockDevice : public testfake::FakeScsiDevice {
 public:
  // Takes its lock under lockName instead of its internal name, so a test can choose which devices
  // share a lock.
  SharedLockDevice(std::string internalName, std::string lockName)
      : FakeScsiDevice(internalName, "VEXOR MX-5270A USB"), lockName_(std::move(lockName)) {}
  std::string LockName() const override { return lockName_; }
  // Locked and Unlocking only count their calls, so tests can check how often the lock was taken
  // and let go.
  void Locked() override { ++locked; }
  void Unlocking() override { ++unlocking; }

  std::atomic<int> locked{0};
  std::atomic<int> unlocking{0};

 private:
  std::string lockName_;
};

}  // namespace

// Each device's lock is named by its LockName. Two devices with different lock names lock
// independently. Taking or borrowing a lock calls Locked once, and releasing it calls Unlocking
// once.
TEST(StiDeviceLock, TheLockIsTheDevicesOwnAndTheDeviceHearsWhenItIsTakenAndLetGo) {
  platform::DeviceBus bus;
  auto first = std::make_shared<SharedLockDevice>("same-name-a", "one-scanner");
  auto second = std::make_shared<SharedLockDevice>("same-name-b", "other-scanner");
  bus.Attach(first);
  bus.Attach(second);
  sti::StillImage root(bus);
  std::unique_ptr<sti::StillImageDevice> a;
  std::unique_ptr<sti::StillImageDevice> b;
  ASSERT_EQ(root.CreateDevice("same-name-a", sti::kModeStatusAndData, a), sti::kOk);
  ASSERT_EQ(root.CreateDevice("same-name-b", sti::kModeStatusAndData, b), sti::kOk);

  ASSERT_EQ(a->LockDevice(milliseconds{0}), sti::kOk);
  // b's device has a different lock name, so taking it does not contend with a.
  EXPECT_EQ(b->LockDevice(milliseconds{0}), sti::kOk) << "another lock name is another device";
  EXPECT_EQ(first->locked, 1);
  // The lock file is named after LockName, not after the internal name same-name-a.
  EXPECT_TRUE(std::filesystem::exists(sti::DeviceLockFile::PathFor("one-scanner")));
  EXPECT_EQ(a->LockDevice(milliseconds{0}), sti::kOk);
  EXPECT_EQ(first->locked, 1) << "asking again takes nothing new";

  std::vector<std::uint8_t> input(28, 0);
  input[14] = 6;
  std::vector<std::uint8_t> output(72, 0);
  std::uint32_t returned = 0;
  // b lets go first, so its next Escape must borrow the lock: locked goes from 1 to 2 and
  // unlocking from 1 to 2.
  EXPECT_EQ(b->UnLockDevice(), sti::kOk);
  EXPECT_EQ(second->unlocking, 1);
  EXPECT_EQ(b->Escape(sti::kEscapeScsiCommand, input, output, returned), sti::kOk);
  EXPECT_EQ(second->locked, 2) << "a lock borrowed for one call is announced too";
  EXPECT_EQ(second->unlocking, 2);

  EXPECT_EQ(first->unlocking, 0);
  // a still holds its lock, so destroying the handle is what triggers Unlocking.
  a.reset();
  EXPECT_EQ(first->unlocking, 1) << "destroying the holding handle lets go";
}

// BusyHolder stays empty until an Acquire times out, then gives the process id of the holder; a
// later successful Acquire clears it again.
TEST(StiDeviceLock, AWaiterThatTimesOutLearnsWhichProcessHoldsTheLock) {
  sti::DeviceLockFile ours("lock-holder-pid");
  sti::DeviceLockFile waiter("lock-holder-pid");
  EXPECT_FALSE(waiter.BusyHolder());
  ASSERT_EQ(ours.Acquire(milliseconds{0}), sti::kOk);
  EXPECT_EQ(waiter.Acquire(milliseconds{100}), sti::kLockTimeout);
  ASSERT_TRUE(waiter.BusyHolder());
  // Within one process the holder named is this process itself.
  EXPECT_EQ(*waiter.BusyHolder(), static_cast<long>(::getpid()));

  // In another process the waiter names us too, and its wait takes real
  // time even at time scale 0.
  EXPECT_EQ(RunInChildProcess([] {
              // The child's parent holds the lock, so its 1000 ms wait must time out and name
              // getppid as the holder.
              sti::DeviceLockFile lock("lock-holder-pid");
              const auto started = std::chrono::steady_clock::now();
              const bool timedOut = lock.Acquire(milliseconds{1000}) == sti::kLockTimeout;
              // At least 100 ms of real time shows the cross-process wait is not shortened by the
              // platform clock's time scale.
              const bool waitedForReal = std::chrono::steady_clock::now() - started >= milliseconds{100};
              const bool named = lock.BusyHolder() && *lock.BusyHolder() == static_cast<long>(::getppid());
              return timedOut && waitedForReal && named ? 0 : 1;
            }),
            0);

  ours.Release();
  EXPECT_EQ(waiter.Acquire(milliseconds{0}), sti::kOk);
  EXPECT_FALSE(waiter.BusyHolder());
}
