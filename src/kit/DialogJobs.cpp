/*
 * Lets a dialog drain a message queue on a timer. PumpQueue stores a Pump per timer id and starts
 * that timer; each PumpTick takes messages without blocking and hands them to the handler until an
 * end message, then waits for hasEnded before it stops the timer, drops the pump and calls onEnd.
 * PumpJob adds a join of the worker job before the caller's onEnd.
 */
#include <utility>

#include "kit/Dialog.h"

namespace kit {

void Dialog::PumpQueue(int timerId, CMessageQueue& queue, MessageHandler onMessage, std::function<void()> onEnd,
                       std::function<bool()> hasEnded, int milliseconds) {
  pumps_[timerId] = Pump{&queue, std::move(onMessage), std::move(onEnd), std::move(hasEnded), false};
  SetTimer(timerId, milliseconds);
}

void Dialog::PumpJob(int timerId, WorkerJob& job, MessageHandler onMessage, std::function<void()> onEnd,
                     int milliseconds) {
  PumpQueue(
      timerId, job.Queue(), std::move(onMessage),
      [&job, onEnd = std::move(onEnd)] {
        job.Join();
        if (onEnd) {
          onEnd();
        }
      },
      [&job] { return job.HasEnded(); }, milliseconds);
}

void Dialog::PumpTick(int timerId) {
  Pump* pump = &pumps_.at(timerId);
  while (!pump->endTaken) {
    const MessagePtr message = pump->queue->Get(false);
    if (!message) {
      break;
    }
    if (message->GetKind() == kMessageEnd) {
      pump->endTaken = true;
    } else if (pump->onMessage) {
      pump->onMessage(*message);
      // The handler may have started another pump on this timer.
      pump = &pumps_.at(timerId);
    }
  }
  if (!pump->endTaken || (pump->hasEnded && !pump->hasEnded())) {
    return;
  }
  KillTimer(timerId);
  // Moved out first because erase destroys the Pump that holds it, and onEnd runs only after the
  // pump is gone.
  const std::function<void()> onEnd = std::move(pump->onEnd);
  pumps_.erase(timerId);
  if (onEnd) {
    onEnd();
  }
}

}  // namespace kit
