/*
 * Retries opening the scanner in its boot program until it answers with a boot revision or the
 * logical deadline passes. Bus changes counted by the subscribed listener cut each wait short;
 * without a change each wait lasts the retry interval.
 */
#include "firmware/BootProgramWait.h"

#include <algorithm>

#include "link/CCmdError.h"
#include "link/VendorCommands.h"
#include "platform/Clock.h"

namespace firmware {

namespace {

constexpr std::uint8_t kInquiryLength = 36;
constexpr std::size_t kRevisionOffset = 32;

}  // namespace

BootProgramWait::BootProgramWait(platform::DeviceBus& bus) : changes_(std::make_shared<Changes>()) {
  // The lambda holds its own share of Changes, so the counter stays alive for a listener that
  // still runs after this object is gone.
  subscription_ = bus.Subscribe([changes = changes_](platform::DeviceBus::Change, const std::string&) {
    {
      std::lock_guard lock(changes->mutex);
      ++changes->count;
    }
    changes->changed.notify_all();
  });
}

BootProgramWait::~BootProgramWait() = default;

bool BootProgramWait::AnswersFromBootProgram(CCommandObject& device) {
  try {
    const CMsgBuffer answer = vendor::Inquiry(device, kInquiryLength);
    // A failed or short answer counts as not in the boot program; the revision field of a 36-byte
    // INQUIRY answer starts at byte 32.
    return answer.Size() > kRevisionOffset && answer.GetByte(kRevisionOffset) == 'B';
  } catch (const CCmdError&) {
    return false;
  }
}

bool BootProgramWait::OpenInBootProgram(Scanner& scanner, std::chrono::milliseconds timeout) {
  const std::uint64_t deadline = platform::Clock::Now() + static_cast<std::uint64_t>(timeout.count());
  for (;;) {
    // Taken before the try, so that a change during it still wakes the wait.
    const std::uint64_t seen = ChangesSeen();
    if (scanner.Connect(Scanner::kConnectBootProgram) && AnswersFromBootProgram(scanner.Device())) {
      return true;
    }
    // The deadline is checked after the try, so even a zero timeout makes one attempt.
    if (platform::Clock::Now() >= deadline) {
      return false;
    }
    WaitForChange(seen, kRetryInterval);
  }
}

std::uint64_t BootProgramWait::ChangesSeen() const {
  std::lock_guard lock(changes_->mutex);
  return changes_->count;
}

void BootProgramWait::WaitForChange(std::uint64_t seen, std::chrono::milliseconds logical) const {
  const auto real = std::max(platform::Clock::RealDuration(logical), kLeastRealWait);
  const auto started = std::chrono::steady_clock::now();
  std::unique_lock lock(changes_->mutex);
  // Returns early when the count moved since seen. Only a full timeout reports the real time spent
  // to the logical clock through AccountWait.
  if (!changes_->changed.wait_for(lock, real, [&] { return changes_->count != seen; })) {
    const auto spent =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);
    platform::Clock::AccountWait(logical, spent);
  }
}

}  // namespace firmware
