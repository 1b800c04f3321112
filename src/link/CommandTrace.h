#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "link/CCDB.h"

// A tap on the command path of the transports. Every command that reaches a
// transport, and every attempt to open a device, passes through the tap that
// is attached to the process, if any: a recorder writes each one to a trace,
// a replayer answers from a recorded trace in place of the scanner. With no
// tap attached a command costs one relaxed atomic load more.
namespace trace {

enum class Direction { None, In, Out };

// One command as a transport hands it on. `incoming` is the caller's read
// buffer (filled by the command), `outgoing` the bytes it writes.
struct Command {
  std::string_view transport;  // "sti" or "aspi"
  const CCDB& cdb;
  Direction direction = Direction::None;
  std::span<std::uint8_t> incoming;
  std::span<const std::uint8_t> outgoing;
};

class Tap {
 public:
  Tap() = default;
  Tap(const Tap&) = delete;
  Tap& operator=(const Tap&) = delete;
  virtual ~Tap();

  // Carries `command`: `send` sends it to the device (and throws CCmdError
  // when it fails); a tap either calls it or answers in its place, throwing
  // what the device's failure would have thrown.
  virtual void Carry(const Command& command, const std::function<void()>& send) = 0;
  // One attempt of `transport` to open a device: `open` does it (and never
  // throws); `deviceName` gives the name it opened afterwards.
  virtual bool Open(std::string_view transport, const std::function<bool()>& open,
                    const std::function<std::string()>& deviceName) = 0;
};

// Attaches `tap` to the process (replacing the one attached before);
// nullptr detaches. A command already under way finishes with the tap it
// started with.
void Attach(std::shared_ptr<Tap> tap);
std::shared_ptr<Tap> Attached();

namespace detail {
inline std::atomic<bool> anyTap{false};
}  // namespace detail

inline bool Active() noexcept {
  return detail::anyTap.load(std::memory_order_relaxed);
}

// The transports' hooks: straight to `send` / `open` without a tap.
template <class Send>
void Carried(const Command& command, Send&& send) {
  if (!Active()) [[likely]] {
    send();
    return;
  }
  if (const auto tap = Attached()) {
    tap->Carry(command, std::function<void()>(std::forward<Send>(send)));
    return;
  }
  send();
}

template <class Opener, class Namer>
bool Opened(std::string_view transport, Opener&& open, Namer&& deviceName) {
  if (Active()) {
    if (const auto tap = Attached()) {
      return tap->Open(transport, std::function<bool()>(std::forward<Opener>(open)),
                       std::function<std::string()>(std::forward<Namer>(deviceName)));
    }
  }
  return open();
}

}  // namespace trace
