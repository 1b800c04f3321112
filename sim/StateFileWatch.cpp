/*
 * Watches the state file's folder with inotify for writes that close, renames into it and
 * creations, and counts only events naming the file, plus queue overflows. A thread polls the
 * inotify descriptor and a stop pipe, drains events under drainMutex_, records them in pending_
 * and calls the callback. TakeChange drains the same queue itself, so whichever of the two reads
 * an event, the other still sees it through pending_. The destructor signals the pipe and joins
 * the thread before any descriptor is closed.
 */
#include "sim/StateFileWatch.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <string>

namespace sim {

StateFileWatch::StateFileWatch(std::filesystem::path stateFile, std::function<void()> changed)
    : stateFile_(std::move(stateFile)), name_(stateFile_.filename().string()), changed_(std::move(changed)) {
  const std::filesystem::path folder =
      stateFile_.has_parent_path() ? stateFile_.parent_path() : std::filesystem::path(".");
  notify_ = ::inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
  if (notify_ < 0) {
    return;
  }
  if (::inotify_add_watch(notify_, folder.c_str(), IN_CLOSE_WRITE | IN_MOVED_TO | IN_CREATE) < 0 ||
      ::pipe2(stopPipe_, O_CLOEXEC) != 0) {
    ::close(notify_);
    notify_ = -1;
    return;
  }
  thread_ = std::thread([this] { Run(); });
}

StateFileWatch::~StateFileWatch() {
  if (thread_.joinable()) {
    const char stop = 1;
    // One byte makes the pipe's read end ready, so Run's poll wakes and returns; only EINTR is
    // retried.
    while (::write(stopPipe_[1], &stop, 1) < 0 && errno == EINTR) {
    }
    thread_.join();
  }
  for (const int fd : {notify_, stopPipe_[0], stopPipe_[1]}) {
    if (fd >= 0) {
      ::close(fd);
    }
  }
}

bool StateFileWatch::TakeChange() {
  if (!Active()) {
    return true;
  }
  std::lock_guard lock(drainMutex_);
  // Draining first and clearing pending_ in the same locked step means an event read by either
  // side is reported exactly once here.
  const bool changed = DrainLocked() || pending_;
  pending_ = false;
  return changed;
}

bool StateFileWatch::DrainLocked() {
  alignas(inotify_event) std::array<char, 4096> buffer{};
  bool ours = false;
  for (;;) {
    const ssize_t got = ::read(notify_, buffer.data(), buffer.size());
    if (got <= 0) {
      return ours;
    }
    // Each event is a header followed by len bytes of padded name, so the offset advances by both.
    for (ssize_t at = 0; at < got;) {
      const auto* event = reinterpret_cast<const inotify_event*>(buffer.data() + at);
      // Lost events may have been about the file.
      if ((event->mask & IN_Q_OVERFLOW) != 0 || (event->len > 0 && name_ == event->name)) {
        ours = true;
      }
      at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
    }
  }
}

void StateFileWatch::Run() {
  for (;;) {
    std::array<pollfd, 2> waits{{{notify_, POLLIN, 0}, {stopPipe_[0], POLLIN, 0}}};
    if (::poll(waits.data(), waits.size(), -1) < 0) {
      if (errno == EINTR) {
        continue;
      }
      return;
    }
    // The stop request wins over queued events, so shutdown never waits on a drain.
    if (waits[1].revents != 0) {
      return;
    }
    bool ours = false;
    {
      std::lock_guard lock(drainMutex_);
      ours = DrainLocked();
      pending_ = pending_ || ours;
    }
    if (ours) {
      // Called after drainMutex_ is released: the callback takes the scanner's lock, whose holders
      // call TakeChange, which takes drainMutex_.
      changed_();
    }
  }
}

}  // namespace sim
