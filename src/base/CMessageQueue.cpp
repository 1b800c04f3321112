/*
 * Guards one deque of owned messages with a mutex and wakes takers through a condition variable.
 * Post appends and notifies, Get and GetFor pop the head, and the data helpers sum or drain the
 * kind-5 buffers in order. Release swaps the whole deque out under the lock; Clear and the
 * destructor use it so that message destructors and the leftover handler run without the lock
 * held.
 */
#include "base/CMessageQueue.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "base/CMsgBuffer.h"
#include "platform/Clock.h"

namespace {

const CMsgBuffer* AsData(const CMessage* message) {
  // The kind is checked first; a kind-5 message that is not a CMsgBuffer still yields nothing from
  // the cast.
  if (message == nullptr || message->GetKind() != kMessageBuffer) {
    return nullptr;
  }
  return dynamic_cast<const CMsgBuffer*>(message);
}

}  // namespace

CMessageQueue::CMessageQueue(bool owning) : owning_(owning) {}

CMessageQueue::CMessageQueue(LeftoverHandler leftovers) : owning_(false), leftovers_(std::move(leftovers)) {}

CMessageQueue::~CMessageQueue() {
  // Without a handler a non-owning queue has nobody to give its leftovers
  // back to; deleting them is the only way not to lose them as leaks.
  if (!owning_ && leftovers_) {
    auto left = Release();
    if (!left.empty()) {
      leftovers_(std::move(left));
    }
  }
}

void CMessageQueue::Post(MessagePtr message) {
  if (!message) {
    return;
  }
  {
    std::lock_guard lock(mutex_);
    messages_.push_back(std::move(message));
  }
  // Notified after the lock is released, so woken takers do not at once block on it; every waiter
  // wakes, and those that find the queue empty again go on waiting.
  arrived_.notify_all();
}

MessagePtr CMessageQueue::Get(bool wait) {
  std::unique_lock lock(mutex_);
  if (wait) {
    // The predicate re-checks emptiness, so a spurious wake-up goes on waiting.
    arrived_.wait(lock, [this] { return !messages_.empty(); });
  } else if (messages_.empty()) {
    return nullptr;
  }
  MessagePtr head = std::move(messages_.front());
  messages_.pop_front();
  return head;
}

MessagePtr CMessageQueue::GetFor(std::chrono::milliseconds timeout) {
  std::unique_lock lock(mutex_);
  if (!platform::Clock::WaitFor(arrived_, lock, timeout, [this] { return !messages_.empty(); })) {
    return nullptr;
  }
  MessagePtr head = std::move(messages_.front());
  messages_.pop_front();
  return head;
}

void CMessageQueue::Clear() {
  std::deque<MessagePtr> taken = Release();
  taken.clear();
}

void CMessageQueue::DiscardUntil(int kind) {
  for (;;) {
    // Blocks with no time limit until a message of `kind` arrives.
    MessagePtr message = Get(true);
    if (message->GetKind() == kind) {
      return;
    }
  }
}

std::size_t CMessageQueue::GetDataSize() const {
  std::lock_guard lock(mutex_);
  std::size_t total = 0;
  for (const auto& message : messages_) {
    if (const CMsgBuffer* data = AsData(message.get())) {
      total += data->Size();
    }
  }
  return total;
}

void CMessageQueue::CollectData(std::vector<std::uint8_t>& bytes) {
  const std::size_t total = GetDataSize();
  bytes.resize(total);
  std::size_t copied = 0;
  while (copied < total) {
    // Non-data messages taken here are deleted. A buffer larger than what is still missing adds
    // only the missing bytes, and the rest of it is dropped.
    MessagePtr message = Get(true);
    if (const CMsgBuffer* data = AsData(message.get())) {
      const std::size_t count = std::min(data->Size(), total - copied);
      if (count > 0) {
        std::memcpy(bytes.data() + copied, data->Data(), count);
      }
      copied += count;
    }
  }
}

std::size_t CMessageQueue::CollectData(std::uint8_t* destination, std::size_t maximum) {
  std::vector<std::uint8_t> bytes;
  // Everything is drained first; bytes beyond `maximum` are taken from the queue and lost.
  CollectData(bytes);
  const std::size_t count = std::min(bytes.size(), maximum);
  if (count > 0) {
    std::memcpy(destination, bytes.data(), count);
  }
  return count;
}

std::size_t CMessageQueue::GetCount() const {
  std::lock_guard lock(mutex_);
  return messages_.size();
}

std::deque<MessagePtr> CMessageQueue::Release() {
  std::lock_guard lock(mutex_);
  std::deque<MessagePtr> taken;
  taken.swap(messages_);
  return taken;
}
