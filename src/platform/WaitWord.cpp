#include "platform/WaitWord.h"

#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace platform {

static_assert(sizeof(std::atomic<std::uint32_t>) == sizeof(std::uint32_t) &&
                  std::atomic<std::uint32_t>::is_always_lock_free,
              "the kernel waits on the word itself");

void WaitWhileEqual(const std::atomic<std::uint32_t>& word, std::uint32_t expected) {
  // The kernel compares the word with `expected` before it sleeps, so a
  // change made (and woken) between the caller's check and here is not
  // missed. Interrupted or spurious returns are the caller's to loop over.
  ::syscall(SYS_futex, &word, FUTEX_WAIT_PRIVATE, expected, nullptr, nullptr, 0);
}

void WakeOne(const std::atomic<std::uint32_t>& word) {
  ::syscall(SYS_futex, &word, FUTEX_WAKE_PRIVATE, 1, nullptr, nullptr, 0);
}

}  // namespace platform
