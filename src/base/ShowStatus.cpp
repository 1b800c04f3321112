/*
 * Sends status texts to a progress queue and to the log; the one-argument form posts to a queue
 * registered for the whole process, guarded by a mutex that SetProgressQueue takes too, so the
 * registration cannot change during a post.
 */
#include "base/ShowStatus.h"

#include <memory>
#include <mutex>

#include "base/CMessageQueue.h"
#include "base/CMessageString.h"
#include "base/Log.h"

namespace {

std::mutex& RegistrationMutex() {
  static std::mutex mutex;
  return mutex;
}

CMessageQueue*& RegisteredQueue() {
  static CMessageQueue* queue = nullptr;
  return queue;
}

}  // namespace

void ShowStatus(CMessageQueue& progressQueue, const std::string& text) {
  progressQueue.Post(std::make_unique<CMessageString>(kStatusMessageId, text));
  LogPrint("%s\n", text.c_str());
}

void ShowStatus(const std::string& text) {
  {
    std::lock_guard lock(RegistrationMutex());
    if (CMessageQueue* queue = RegisteredQueue()) {
      queue->Post(std::make_unique<CMessageString>(kStatusMessageId, text));
    }
  }
  // Logging happens outside the lock, so the lock covers only the post.
  LogPrint("%s\n", text.c_str());
}

void SetProgressQueue(CMessageQueue* progressQueue) {
  std::lock_guard lock(RegistrationMutex());
  RegisteredQueue() = progressQueue;
}
