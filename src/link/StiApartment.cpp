#include "link/StiApartment.h"

#include <chrono>
#include <exception>
#include <system_error>

#include "platform/WaitWord.h"

namespace {

// StiRequest::completion.
constexpr std::uint32_t kPosted = 0;
constexpr std::uint32_t kSenderAsleep = 1;
constexpr std::uint32_t kDone = 2;

// How long either side of a hand-off looks at the word before it sleeps:
// back-to-back commands then never wait for a sleeping thread to be woken,
// which costs tens of microseconds on an idle processor.
constexpr std::chrono::microseconds kSpinTime{50};

// Watches `word` for up to kSpinTime; true once it no longer holds `value`.
bool SpinWhileEqual(const std::atomic<std::uint32_t>& word, std::uint32_t value) {
  const auto end = std::chrono::steady_clock::now() + kSpinTime;
  do {
    for (int i = 0; i < 64; ++i) {
      if (word.load(std::memory_order_acquire) != value) {
        return true;
      }
#if defined(__x86_64__) || defined(__i386__)
      __builtin_ia32_pause();
#endif
    }
  } while (std::chrono::steady_clock::now() < end);
  return false;
}

}  // namespace

StiApartment::~StiApartment() {
  Stop();
}

bool StiApartment::Start(Executor executor) {
  if (thread_.joinable()) {
    return true;
  }
  if (!library_) {
    library_ = platform::sti::Library::Load();
    if (!library_) {
      return false;
    }
  }
  executor_ = std::move(executor);
  {
    std::lock_guard lock(mutex_);
    accepting_ = true;
    stopRequested_ = false;
  }
  try {
    thread_ = std::thread(&StiApartment::Run, this);
    std::lock_guard lock(mutex_);
    threadId_ = thread_.get_id();
  } catch (const std::system_error&) {
    std::lock_guard lock(mutex_);
    accepting_ = false;
    library_.reset();
    return false;
  }
  return true;
}

void StiApartment::Stop() {
  {
    std::lock_guard lock(mutex_);
    accepting_ = false;
    stopRequested_ = true;
  }
  WakeThread();
  if (thread_.joinable()) {
    thread_.join();
  }
  {
    std::lock_guard lock(mutex_);
    threadId_ = {};
  }
  library_.reset();
}

void StiApartment::WakeThread() {
  // After the queue or the stop flag changed under the lock: a thread that
  // set asleep_ before it last looked at them is, or is about to be, asleep.
  if (asleep_.exchange(0) == 1) {
    platform::WakeOne(asleep_);
  }
}

void StiApartment::Send(StiRequest& request) {
  {
    std::lock_guard lock(mutex_);
    if (!accepting_) {
      return;
    }
    if (std::this_thread::get_id() == threadId_) {
      // A request from the apartment thread itself would wait for itself.
      return;
    }
    request.completion.store(kPosted);
    queue_.push_back(&request);
  }
  WakeThread();
  if (SpinWhileEqual(request.completion, kPosted)) {
    return;  // done while we looked
  }
  std::uint32_t expected = kPosted;
  if (!request.completion.compare_exchange_strong(expected, kSenderAsleep)) {
    return;  // done already
  }
  while (request.completion.load() != kDone) {
    platform::WaitWhileEqual(request.completion, kSenderAsleep);
  }
}

bool StiApartment::Running() const {
  std::lock_guard lock(mutex_);
  return accepting_;
}

std::thread::id StiApartment::ThreadId() const {
  return thread_.get_id();
}

StiRequest* StiApartment::Next() {
  for (;;) {
    asleep_.store(1);
    {
      std::lock_guard lock(mutex_);
      if (!queue_.empty()) {
        asleep_.store(0);
        StiRequest* request = queue_.front();
        queue_.pop_front();
        return request;
      }
      if (stopRequested_) {
        asleep_.store(0);
        return nullptr;  // stop requested and nothing left to do
      }
    }
    // A sender that posts from here on finds asleep_ set and clears it, so
    // this wait either does not start or is woken.
    if (!SpinWhileEqual(asleep_, 1)) {
      platform::WaitWhileEqual(asleep_, 1);
    }
  }
}

void StiApartment::Run() {
  while (StiRequest* request = Next()) {
    try {
      executor_(*request);
    } catch (const std::exception&) {
      request->result = platform::sti::kFailure;
    }
    // The sender may destroy the record as soon as it sees it done: nothing
    // of it is read after the exchange (the wake names only its address).
    if (request->completion.exchange(kDone) == kSenderAsleep) {
      platform::WakeOne(request->completion);
    }
  }
}
