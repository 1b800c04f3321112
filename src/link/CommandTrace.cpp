#include "link/CommandTrace.h"

#include <mutex>

namespace trace {

namespace {

std::mutex tapMutex;
std::shared_ptr<Tap> attachedTap;

}  // namespace

Tap::~Tap() = default;

void Attach(std::shared_ptr<Tap> tap) {
  std::lock_guard lock(tapMutex);
  attachedTap = std::move(tap);
  detail::anyTap.store(attachedTap != nullptr, std::memory_order_relaxed);
}

std::shared_ptr<Tap> Attached() {
  std::lock_guard lock(tapMutex);
  return attachedTap;
}

}  // namespace trace
