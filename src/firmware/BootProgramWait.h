#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>

#include "firmware/FirmwareScanner.h"
#include "platform/DeviceBus.h"

namespace firmware {

// Waits for a scanner that was told to restart into its boot program until
// it really runs there. The scanner drops off the bus, restarts and comes
// back; until then a command either finds no device or, for a moment, still
// reaches the main program, which refuses every flash write.
//
// Watching starts at construction, before the restart command is sent, so
// that a scanner that comes back quickly is not missed: every removal and
// arrival on the bus wakes the wait for another try. A device without bus
// notifications is asked again every kRetryInterval.
class BootProgramWait {
 public:
  static constexpr std::chrono::milliseconds kRetryInterval{500};
  static constexpr std::chrono::milliseconds kDefaultTimeout{30000};
  // The restart runs in real time whatever the platform clock's scale, so
  // each try gives the scanner at least this much real time to come back.
  static constexpr std::chrono::milliseconds kLeastRealWait{50};

  explicit BootProgramWait(platform::DeviceBus& bus = platform::DeviceBus::Instance());
  ~BootProgramWait();
  BootProgramWait(const BootProgramWait&) = delete;
  BootProgramWait& operator=(const BootProgramWait&) = delete;

  // Reopens the scanner in its boot program (Connect with the boot-program
  // flags) once it answers INQUIRY with a boot revision ("B..."). False when
  // it did not within `timeout` of logical time.
  bool OpenInBootProgram(Scanner& scanner, std::chrono::milliseconds timeout = kDefaultTimeout);

  // True when the scanner answers INQUIRY with a boot program's revision.
  static bool AnswersFromBootProgram(CCommandObject& device);

 private:
  struct Changes {
    std::mutex mutex;
    std::condition_variable changed;
    std::uint64_t count = 0;
  };

  std::uint64_t ChangesSeen() const;
  void WaitForChange(std::uint64_t seen, std::chrono::milliseconds logical) const;

  // Shared with the bus listener, which may still run after unsubscribing.
  std::shared_ptr<Changes> changes_;
  platform::DeviceBus::Subscription subscription_;
};

}  // namespace firmware
