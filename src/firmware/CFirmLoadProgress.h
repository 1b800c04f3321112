#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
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
    kTiming,         // a block erased, backup bytes read, the block count: for the time estimate only
    kEnded,          // the load's end message
  };

  // Logical milliseconds (the platform clock unless a test gives another).
  using TimeSource = std::function<std::uint64_t()>;

  explicit CFirmLoadProgress(TimeSource now = {});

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

  // Time since Begin().
  std::chrono::milliseconds Elapsed() const;
  // The time the load still needs: the blocks still to be erased and the
  // bytes still to be written and compared, each at the rate measured so
  // far for its kind of work (the time between a message and the one before
  // it belongs to the work the later message reports; the backup's reads
  // measure the rate of reading). Until a rate was measured the flash's
  // usual rate stands in. Nothing before the writer's first message.
  std::optional<std::chrono::milliseconds> Remaining() const;
  // "Elapsed m:ss" and, once known, ", about m:ss left".
  std::string TimeText() const;
  // Whether the flash is being changed: from the first written byte until
  // writing is over.
  bool IsWriting() const { return range_ > 0 && writeTotal_ > 0 && writeTotal_ < range_; }

 private:
  bool waitingForEnd_ = false;
  std::int64_t writeTotal_ = 0;
  std::int64_t compareTotal_ = 0;
  std::int32_t range_ = 0;
  std::string loadingStatus_;
  std::string compareStatus_;
  TimeSource now_;
  std::uint64_t begun_ = 0;
  // Measured work: bytes and the milliseconds they took.
  struct Rate {
    double bytes = 0;
    double ms = 0;
    double PerUnit(double usual) const { return bytes > 0 ? ms / bytes : usual; }
  };
  void Measure(Rate& rate, std::int64_t bytes);
  std::optional<std::uint64_t> lastEvent_;   // time of the writer's last message
  std::optional<std::uint64_t> lastBackup_;  // time of the last backup message
  std::int64_t erasedTotal_ = 0;
  std::int64_t erases_ = 0;
  std::int64_t blocks_ = 0;  // blocks to write; 0 when not told
  Rate erase_;
  Rate write_;
  Rate compare_;
};
