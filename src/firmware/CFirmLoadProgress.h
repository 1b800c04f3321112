#pragma once

#include <cstdint>
#include <string>

#include "base/CMessage.h"

// The progress of a firmware load as its window shows it: bytes written and
// compared, the range of both bars, the two status lines, and whether the
// load's end message has arrived. Fed with the messages of the loader's
// window queue, on the thread that shows them.
class CFirmLoadProgress {
 public:
  enum class Change {
    kNone,           // a message of no interest
    kWritten,        // the write total grew
    kCompared,       // the compare total grew
    kRange,          // a new range for both bars
    kLoadingStatus,  // new text for the "Loading Status" line
    kCompareStatus,  // new text for the "Compare Status" line
    kEnded,          // the load's end message
  };

  // Clears the totals and waits for a new load's end message.
  void Begin();
  // Applies one message and says what it changed.
  Change Apply(const CMessage& message);

  bool IsWaitingForEnd() const { return waitingForEnd_; }
  std::int64_t WriteTotal() const { return writeTotal_; }
  std::int64_t CompareTotal() const { return compareTotal_; }
  std::int32_t Range() const { return range_; }
  const std::string& LoadingStatus() const { return loadingStatus_; }
  const std::string& CompareStatus() const { return compareStatus_; }

  // "%d / %d" with a total and the range.
  static std::string CounterText(std::int64_t total, std::int32_t range);

 private:
  bool waitingForEnd_ = false;
  std::int64_t writeTotal_ = 0;
  std::int64_t compareTotal_ = 0;
  std::int32_t range_ = 0;
  std::string loadingStatus_;
  std::string compareStatus_;
};
