#pragma once

#include <string>

class CMessageQueue;

// Identifier of the status-text messages (CMessageString) on the progress
// queue.
inline constexpr int kStatusMessageId = 56;

// Posts `text` as a status message (identifier 56) to `progressQueue` and
// writes it to the log.
void ShowStatus(CMessageQueue& progressQueue, const std::string& text);

// The same to the registered progress queue (the scanner object's); with
// none registered the text is only logged.
void ShowStatus(const std::string& text);

// Registers the queue that ShowStatus(text) posts to, or none (nullptr).
// The owner of the queue registers it when the queue is built and clears
// the registration before the queue goes; a post in progress finishes
// before SetProgressQueue returns.
void SetProgressQueue(CMessageQueue* progressQueue);
