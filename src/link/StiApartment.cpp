#include "link/StiApartment.h"

#include <exception>
#include <system_error>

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
  posted_.notify_all();
  if (thread_.joinable()) {
    thread_.join();
  }
  {
    std::lock_guard lock(mutex_);
    threadId_ = {};
  }
  library_.reset();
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
    queue_.push_back(&request);
  }
  posted_.notify_all();
  std::unique_lock lock(mutex_);
  finished_.wait(lock, [&request] { return request.done; });
}

bool StiApartment::Running() const {
  std::lock_guard lock(mutex_);
  return accepting_;
}

std::thread::id StiApartment::ThreadId() const {
  return thread_.get_id();
}

void StiApartment::Run() {
  for (;;) {
    StiRequest* request = nullptr;
    {
      std::unique_lock lock(mutex_);
      posted_.wait(lock, [this] { return !queue_.empty() || stopRequested_; });
      if (queue_.empty()) {
        return;  // stop requested and nothing left to do
      }
      request = queue_.front();
      queue_.pop_front();
    }
    try {
      executor_(*request);
    } catch (const std::exception&) {
      request->result = platform::sti::kFailure;
    }
    std::lock_guard lock(mutex_);
    request->done = true;
    finished_.notify_all();
  }
}
