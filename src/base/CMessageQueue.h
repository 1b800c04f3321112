#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <vector>

#include "base/CMessage.h"

// A first-in first-out queue of messages between threads, normally fed by
// one thread and drained by another. The queue owns what it holds; a taker
// owns what it takes.
class CMessageQueue {
 public:
  using LeftoverHandler = std::function<void(std::deque<MessagePtr>)>;

  // `owning`: whether the destructor deletes the messages still queued.
  explicit CMessageQueue(bool owning = true);
  // A queue that does not own what is left in it: its destructor hands the
  // leftovers to `leftovers` (the code that posted them).
  explicit CMessageQueue(LeftoverHandler leftovers);
  CMessageQueue(const CMessageQueue&) = delete;
  CMessageQueue& operator=(const CMessageQueue&) = delete;
  ~CMessageQueue();

  bool IsOwning() const { return owning_; }

  // Appends at the tail. An empty pointer carries nothing and is dropped.
  void Post(MessagePtr message);

  // Removes the head. Without `wait` an empty queue gives nothing at once;
  // with `wait` the call blocks until a message arrives.
  MessagePtr Get(bool wait);

  // Like Get(true) but gives up after the logical time-out (platform
  // clock); nothing when the time ran out.
  MessagePtr GetFor(std::chrono::milliseconds timeout);

  // Deletes every queued message; never waits.
  void Clear();

  // Takes messages (waiting for each) and deletes them until one of `kind`
  // has been taken and deleted.
  void DiscardUntil(int kind);

  // Bytes held by the data messages (kind 5) in the queue.
  std::size_t GetDataSize() const;

  // Sizes `bytes` to GetDataSize(), then takes messages (waiting) until that
  // many bytes are copied: data messages are appended in order, every
  // message taken is deleted.
  void CollectData(std::vector<std::uint8_t>& bytes);
  // The same into `destination`, at most `maximum` bytes. Returns the
  // number of bytes copied.
  std::size_t CollectData(std::uint8_t* destination, std::size_t maximum);

  std::size_t GetCount() const;
  bool IsEmpty() const { return GetCount() == 0; }

  // Hands every queued message to the caller.
  std::deque<MessagePtr> Release();

 private:
  const bool owning_;
  LeftoverHandler leftovers_;
  mutable std::mutex mutex_;
  std::condition_variable arrived_;
  std::deque<MessagePtr> messages_;
};
