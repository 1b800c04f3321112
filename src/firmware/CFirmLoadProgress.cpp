/*
 * Turns the loader's queued messages into the numbers the load window shows and into a time
 * estimate. Begin resets everything except the range and the two status texts. Apply then updates
 * totals, rates and texts per message and returns what changed, so the window redraws just that.
 * Remaining and TimeText read the measured rates, using the flash's usual per-block and per-byte
 * times until a rate exists.
 */
#include "firmware/CFirmLoadProgress.h"

#include <algorithm>
#include <cstdio>

#include "base/CMessageLong.h"
#include "base/CMessageString.h"
#include "base/Localisation.h"
#include "firmware/FirmLoadMessages.h"
#include "firmware/FirmLoadPlan.h"
#include "platform/Clock.h"

CFirmLoadProgress::CFirmLoadProgress(TimeSource now)
    : now_(now ? std::move(now) : TimeSource([] { return platform::Clock::Now(); })) {}

void CFirmLoadProgress::Begin() {
  waitingForEnd_ = true;
  writeTotal_ = 0;
  compareTotal_ = 0;
  begun_ = now_();
  lastEvent_.reset();
  lastBackup_.reset();
  erasedTotal_ = 0;
  erases_ = 0;
  blocks_ = 0;
  erase_ = {};
  write_ = {};
  compare_ = {};
}

void CFirmLoadProgress::Measure(Rate& rate, std::int64_t bytes) {
  const std::uint64_t now = now_();
  // The first message of the writer only starts the clock: what came before
  // it (the restart, an extra erase of the lead block) is not its work.
  if (lastEvent_) {
    rate.bytes += static_cast<double>(bytes);
    rate.ms += static_cast<double>(now - *lastEvent_);
  }
  lastEvent_ = now;
}

CFirmLoadProgress::Change CFirmLoadProgress::Apply(const CMessage& message) {
  switch (message.GetKind()) {
    case kMessageLong: {
      const auto& value = static_cast<const CMessageLong&>(message);
      switch (value.GetId()) {
        case firmload::kWrittenBytes:
          Measure(write_, value.GetValue());
          // The write total grows by the bytes reported, and IsWriting holds until it reaches the
          // range.
          writeTotal_ += value.GetValue();
          return Change::kWritten;
        case firmload::kErasedBytes:
          // Erases are timed per block (a unit of 1), while erasedTotal_ and erases_ keep the
          // bytes needed for the average block size.
          Measure(erase_, 1);
          erasedTotal_ += value.GetValue();
          ++erases_;
          return Change::kTiming;
        case firmload::kBlockCount:
          blocks_ = value.GetValue();
          return Change::kTiming;
        case firmload::kBackupBytes: {
          const std::uint64_t now = now_();
          // Backup reads keep their own timestamp and only feed the compare rate; they move
          // neither lastEvent_ nor any total.
          if (lastBackup_) {
            compare_.bytes += value.GetValue();
            compare_.ms += static_cast<double>(now - *lastBackup_);
          }
          lastBackup_ = now;
          return Change::kTiming;
        }
        case firmload::kComparedBytes:
          Measure(compare_, value.GetValue());
          compareTotal_ += value.GetValue();
          return Change::kCompared;
        case firmload::kProgressRange:
          range_ = value.GetValue();
          return Change::kRange;
        default:
          return Change::kNone;
      }
    }
    case kMessageEnd:
      waitingForEnd_ = false;
      return Change::kEnded;
    case kMessageString: {
      const auto& text = static_cast<const CMessageString&>(message);
      if (text.GetId() == firmload::kCompareStatus) {
        compareStatus_ = text.GetText();
        return Change::kCompareStatus;
      }
      loadingStatus_ = text.GetText();
      return Change::kLoadingStatus;
    }
    default:
      return Change::kNone;
  }
}

std::string CFirmLoadProgress::CounterText(std::int64_t total, std::int32_t range) {
  char text[48];
  // A total of 400 with range 1000 gives "400 / 1000"; both are cast to int first.
  std::snprintf(text, sizeof text, "%d / %d", static_cast<int>(total), static_cast<int>(range));
  return text;
}

std::chrono::milliseconds CFirmLoadProgress::Elapsed() const {
  return std::chrono::milliseconds(now_() - begun_);
}

std::optional<std::chrono::milliseconds> CFirmLoadProgress::Remaining() const {
  // There is also no estimate while no range has been received.
  if (!lastEvent_ || range_ <= 0) {
    return std::nullopt;
  }
  // The usual times of the scanner's flash: per block erased, per byte.
  constexpr auto kUsualErase = static_cast<double>(firmware::kEstimatedEraseTime.count());
  constexpr double kUsualWrite = static_cast<double>(firmware::kEstimatedChunkWriteTime.count()) / 1024;
  constexpr double kUsualRead = static_cast<double>(firmware::kEstimatedChunkReadTime.count()) / 1024;
  const auto left = [this](std::int64_t done) { return static_cast<double>(std::max<std::int64_t>(0, range_ - done)); };
  // Without a block count, the bytes not yet erased in blocks of the average size so far.
  double toErase = static_cast<double>(std::max<std::int64_t>(0, blocks_ - erases_));
  if (blocks_ == 0) {
    toErase =
        erases_ == 0 ? 0.0 : left(erasedTotal_) * static_cast<double>(erases_) / static_cast<double>(erasedTotal_);
  }
  double ms = toErase * erase_.PerUnit(kUsualErase) + left(writeTotal_) * write_.PerUnit(kUsualWrite) +
              left(compareTotal_) * compare_.PerUnit(kUsualRead);
  // The time since the last message is already spent on what comes next.
  ms -= static_cast<double>(now_() - *lastEvent_);
  // Clamped at 0 when the gap since the last message already exceeds the estimate.
  return std::chrono::milliseconds(static_cast<std::int64_t>(std::max(0.0, ms)));
}

namespace {

std::string Minutes(std::chrono::milliseconds time) {
  const auto seconds = static_cast<long long>(time.count() / 1000);
  char text[32];
  // Seconds are truncated, so 125999 ms gives "2:05".
  std::snprintf(text, sizeof text, "%lld:%02lld", seconds / 60, seconds % 60);
  return text;
}

}  // namespace

std::string CFirmLoadProgress::TimeText() const {
  std::string text = LocText("Elapsed") + " " + Minutes(Elapsed());
  if (const auto left = Remaining()) {
    text += ", " + LocText("about") + " " + Minutes(*left) + " " + LocText("left");
  }
  return text;
}
