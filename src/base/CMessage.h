#pragma once

#include <memory>

// Message kinds handed between threads through the message queues.
enum MessageKind : int {
  kMessageStart = 0,
  kMessageEnd = 1,
  kMessageLong = 2,
  kMessageCmdError = 4,
  kMessageBuffer = 5,
  kMessageAddressData = 6,
  kMessageImage = 7,
  kMessagePageStart = 8,
  kMessagePageEnd = 9,
  kMessageString = 11,
};

// Base of everything that travels through a message queue. Whoever holds a
// message owns it (std::unique_ptr); posting hands it to the queue.
class CMessage {
 public:
  CMessage() = default;
  CMessage(const CMessage&) = default;
  CMessage& operator=(const CMessage&) = default;
  CMessage(CMessage&&) = default;
  CMessage& operator=(CMessage&&) = default;
  virtual ~CMessage() = default;

  virtual int GetKind() const = 0;
};

using MessagePtr = std::unique_ptr<CMessage>;

// Start of a job or of a page request.
class CMessageStart : public CMessage {
 public:
  int GetKind() const override { return kMessageStart; }
};

// End of a job or of a stream.
class CMessageEnd : public CMessage {
 public:
  int GetKind() const override { return kMessageEnd; }
};

// A page begins.
class CMessagePageStart : public CMessage {
 public:
  int GetKind() const override { return kMessagePageStart; }
};

// A page has ended.
class CMessagePageEnd : public CMessage {
 public:
  int GetKind() const override { return kMessagePageEnd; }
};
