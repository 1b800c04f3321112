/*
 * Checks CMessageQueue, the queue through which threads hand over owned messages. The tests cover
 * taking messages in post order, blocking and timed taking, discarding up to a kind, joining data
 * blocks into bytes, and what becomes of messages still queued when the queue is destroyed. A
 * counting message type shares an atomic with the test so the test can tell when the queue has
 * deleted what it took or cleared. A helper builds data messages from byte lists.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <thread>
#include <vector>

#include "base/CMessage.h"
#include "base/CMessageLong.h"
#include "base/CMessageQueue.h"
#include "base/CMsgBuffer.h"
#include "link/CCmdError.h"

namespace {

// A message that counts how many of its kind are alive.
class CountedMessage : public CMessage {
 public:
  // The shared counter rises in the constructor and falls in the destructor, so it equals the
  // number of instances not yet destroyed. The referenced atomic must outlive every instance.
  explicit CountedMessage(int kind, std::atomic<int>& alive) : kind_(kind), alive_(alive) { ++alive_; }
  ~CountedMessage() override { --alive_; }
  // The kind is a plain number given by the test. The discard test relies on kind 1 being
  // kMessageEnd and kind 0 being kMessageStart.
  int GetKind() const override { return kind_; }

 private:
  int kind_;
  std::atomic<int>& alive_;
};

// Wraps the bytes in a CMsgBuffer, the kind of message that GetDataSize and CollectData count as
// data.
MessagePtr Data(std::initializer_list<std::uint8_t> bytes) {
  return std::make_unique<CMsgBuffer>(bytes);
}

TEST(MessageQueue, GetWithoutWaitingOnAnEmptyQueueGivesNothingAtOnce) {
  CMessageQueue queue;
  // Get(false) returns null at once instead of blocking when nothing is queued.
  EXPECT_EQ(queue.Get(false), nullptr);
  EXPECT_TRUE(queue.IsEmpty());
}

TEST(MessageQueue, GetWithWaitingReturnsTheFirstMessagePostedLater) {
  CMessageQueue queue;
  // The producer sleeps first so that Get(true) is most likely already blocked. Only the first
  // message is taken, so after the join the second one is still queued and the count is 1.
  std::thread producer([&queue] {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    queue.Post(std::make_unique<CMessageLong>(1, 111));
    queue.Post(std::make_unique<CMessageLong>(1, 222));
  });
  MessagePtr first = queue.Get(true);
  producer.join();
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(static_cast<CMessageLong&>(*first).GetValue(), 111);
  EXPECT_EQ(queue.GetCount(), 1u);
}

TEST(MessageQueue, MessagesArriveInOrderAcrossThreads) {
  CMessageQueue queue;
  constexpr int kMessages = 5000;
  std::thread producer([&queue] {
    for (int i = 0; i < kMessages; ++i) {
      queue.Post(std::make_unique<CMessageLong>(2, i));
    }
    queue.Post(std::make_unique<CMessageEnd>());
  });
  int expected = 0;
  // Get(true) blocks between posts. Each value must equal its post position from 0 to 4999 until
  // the producer's end message arrives.
  for (MessagePtr message = queue.Get(true); message->GetKind() != kMessageEnd; message = queue.Get(true)) {
    ASSERT_EQ(static_cast<CMessageLong&>(*message).GetValue(), expected);
    ++expected;
  }
  producer.join();
  EXPECT_EQ(expected, kMessages);
}

TEST(MessageQueue, EmptyPointerIsNotQueued) {
  CMessageQueue queue;
  // A null pointer is dropped instead of being stored as an entry.
  queue.Post(nullptr);
  EXPECT_TRUE(queue.IsEmpty());
}

TEST(MessageQueue, GetForGivesUpAfterTheTimeOut) {
  CMessageQueue queue;
  // With nothing queued, GetFor waits the whole 500 ms and returns null. Once a message is there,
  // it returns that message.
  EXPECT_EQ(queue.GetFor(std::chrono::milliseconds(500)), nullptr);
  queue.Post(std::make_unique<CMessageEnd>());
  EXPECT_NE(queue.GetFor(std::chrono::milliseconds(500)), nullptr);
}

TEST(MessageQueue, DiscardUntilEndDeletesUpToAndIncludingTheEnd) {
  std::atomic<int> alive = 0;
  CMessageQueue queue;
  // Kinds 5, 5 and 2 come before the end message of kind 1, and kind 0 comes after it.
  // DiscardUntil deletes the first four, so only the kind 0 message stays alive and Get returns
  // it.
  for (int kind : {5, 5, 2, 1, 0}) {
    queue.Post(std::make_unique<CountedMessage>(kind, alive));
  }
  queue.DiscardUntil(kMessageEnd);
  EXPECT_EQ(alive, 1) << "the four taken messages are deleted";
  MessagePtr left = queue.Get(false);
  ASSERT_NE(left, nullptr);
  EXPECT_EQ(left->GetKind(), kMessageStart);
}

TEST(MessageQueue, DiscardUntilWaitsForTheKindToArrive) {
  CMessageQueue queue;
  // At first only a kind 3 message is queued, so DiscardUntil has to block until the page end is
  // posted. It removes that page end as well and leaves the start message.
  queue.Post(std::make_unique<CMessageLong>(3, 0));
  std::thread producer([&queue] {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    queue.Post(std::make_unique<CMessagePageEnd>());
    queue.Post(std::make_unique<CMessageStart>());
  });
  queue.DiscardUntil(kMessagePageEnd);
  producer.join();
  ASSERT_EQ(queue.GetCount(), 1u);
  EXPECT_EQ(queue.Get(false)->GetKind(), kMessageStart);
}

TEST(MessageQueue, DataSizeCountsOnlyDataMessages) {
  CMessageQueue queue;
  queue.Post(Data({1, 2, 3}));
  queue.Post(std::make_unique<CCmdError>(std::uint32_t{8}));  // bytes, but kind 4
  queue.Post(std::make_unique<CMessageLong>(10, 100));
  queue.Post(Data({4, 5}));
  // Only the two CMsgBuffer blocks count, so the size is 3 + 2 = 5 bytes.
  EXPECT_EQ(queue.GetDataSize(), 5u);
}

TEST(MessageQueue, CollectDataJoinsBlocksInOrderAndLeavesWhatFollows) {
  CMessageQueue queue;
  queue.Post(Data({1, 2, 3}));
  queue.Post(Data({}));
  // The empty block adds nothing. The long message between the data blocks is taken without adding
  // bytes, because afterwards the page end is the only message left.
  queue.Post(std::make_unique<CMessageLong>(2, 600));
  queue.Post(Data({4, 5, 6, 7, 8}));
  queue.Post(std::make_unique<CMessagePageEnd>());

  std::vector<std::uint8_t> bytes;
  queue.CollectData(bytes);
  EXPECT_EQ(bytes, (std::vector<std::uint8_t>{1, 2, 3, 4, 5, 6, 7, 8}));
  ASSERT_EQ(queue.GetCount(), 1u);
  EXPECT_EQ(queue.Get(false)->GetKind(), kMessagePageEnd);
}

TEST(MessageQueue, CollectDataIntoAPointerStopsAtTheMaximum) {
  CMessageQueue queue;
  queue.Post(Data({1, 2, 3}));
  queue.Post(Data({4, 5}));
  std::uint8_t target[8] = {};
  // A maximum of 4 takes the whole first block and one byte of the second, so target[3] is 4. The
  // second block's leftover byte is neither written nor left in the queue.
  EXPECT_EQ(queue.CollectData(target, 4), 4u);
  EXPECT_EQ(target[3], 4);
  EXPECT_EQ(target[4], 0) << "nothing past the maximum is written";
  EXPECT_TRUE(queue.IsEmpty()) << "every block was taken";
}

TEST(MessageQueue, CollectDataOfAQueueWithoutDataTakesNothing) {
  CMessageQueue queue;
  queue.Post(std::make_unique<CMessageEnd>());
  // The vector starts with one element to show that CollectData empties it even when it takes
  // nothing. The end message stays queued.
  std::vector<std::uint8_t> bytes{9};
  queue.CollectData(bytes);
  EXPECT_TRUE(bytes.empty());
  EXPECT_EQ(queue.GetCount(), 1u);
}

TEST(MessageQueue, ClearDeletesEverythingWithoutWaiting) {
  std::atomic<int> alive = 0;
  CMessageQueue queue;
  // Clearing an empty queue is allowed. The second Clear deletes both counted messages, so the
  // count drops to 0.
  queue.Clear();
  queue.Post(std::make_unique<CountedMessage>(5, alive));
  queue.Post(std::make_unique<CountedMessage>(1, alive));
  queue.Clear();
  EXPECT_EQ(alive, 0);
  EXPECT_TRUE(queue.IsEmpty());
}

TEST(MessageQueue, OwningQueueDeletesLeftoversWhenDestroyed) {
  std::atomic<int> alive = 0;
  {
    // Passing true makes the queue owning, so its destructor deletes the two messages still
    // queued.
    CMessageQueue queue(true);
    queue.Post(std::make_unique<CountedMessage>(5, alive));
    queue.Post(std::make_unique<CountedMessage>(9, alive));
    EXPECT_EQ(alive, 2);
  }
  EXPECT_EQ(alive, 0);
}

TEST(MessageQueue, NonOwningQueueHandsLeftoversBack) {
  std::atomic<int> alive = 0;
  std::deque<MessagePtr> returned;
  {
    // A queue built with a callback is not owning. At destruction it moves its leftover messages,
    // in post order, into the callback, and they stay alive in returned until the test ends.
    CMessageQueue queue([&returned](std::deque<MessagePtr> left) { returned = std::move(left); });
    EXPECT_FALSE(queue.IsOwning());
    queue.Post(std::make_unique<CountedMessage>(5, alive));
    queue.Post(std::make_unique<CountedMessage>(9, alive));
  }
  EXPECT_EQ(alive, 2) << "the queue deleted nothing";
  ASSERT_EQ(returned.size(), 2u);
  EXPECT_EQ(returned[0]->GetKind(), 5);
  EXPECT_EQ(returned[1]->GetKind(), 9);
}

}  // namespace
