#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "base/CMessageImage.h"
#include "base/CMessageLong.h"

class CMessageQueue;

// The scan settings the page converter needs to turn raw blocks into image
// lines.
struct PageFormat {
  std::int32_t scanningSide = 0;  // 0 one side, otherwise both
  std::int32_t xResolution = 0;
  std::int32_t yResolution = 0;
  std::int32_t width = 0;         // pixels of one side
  std::int32_t bytesPerLine = 0;  // raw bytes of one line, all planes and sides
  std::int32_t bitsPerSample = 8;
  std::int32_t samplesPerPixel = 1;
};

// The kept positions of one sensor segment at one resolution.
struct SensorSegment {
  std::uint32_t firstKept;
  std::uint32_t keptCount;
};

// The three segments of a side at `xResolution`; nothing for resolutions
// without a table (only 300 and 600 dpi have one).
const SensorSegment* PageSegmentTable(std::int32_t xResolution);

// The middle stage of the page pipeline: takes raw blocks (kind 5) from the
// pipeline's output queue and posts image messages (kind 7) to the image
// queue. Lines that straddle two blocks are joined. Runs on its own thread,
// which the converter joins on every path.
class PageConverter {
 public:
  // Applies one setting message to the converter's own copy of the scan
  // settings and returns the page format that results.
  using SettingsApplier = std::function<PageFormat(const CMessageLong&)>;
  // Receives notices for the operator (a page that ended in a partial line).
  using Notifier = std::function<void(const std::string&)>;

  // Message identifiers with which a page announces its format.
  static constexpr std::int32_t kBitsPerSampleId = 8;
  static constexpr std::int32_t kBytesPerLineId = 10;

  // The queues must outlive the converter. Without `applier` the setting
  // identifiers of the format (1, 2, 3, 4, 8, 9, 10) are applied directly.
  // Without `notifier` notices are logged.
  PageConverter(CMessageQueue& input, CMessageQueue& output, PageFormat format, SettingsApplier applier = {},
                Notifier notifier = {});
  PageConverter(const PageConverter&) = delete;
  PageConverter& operator=(const PageConverter&) = delete;
  // Ends a thread that is still waiting (by posting an end message to the
  // input queue) and joins it.
  ~PageConverter();

  void Start();
  // Waits for the thread to end (it ends at an end message).
  void Join();
  bool IsRunning() const { return running_; }

  // The conversion of whole lines at the front of `raw`: the image (null
  // when there is no whole line) and the number of bytes used. Throws
  // CCmdError "Not enough memory." when the image cannot be made.
  struct Converted {
    std::unique_ptr<CMessageImage> image;
    std::size_t consumed = 0;
  };
  static Converted ConvertLines(const PageFormat& format, std::span<const std::uint8_t> raw);

  // Applies the format's own setting identifiers to `format`.
  static PageFormat ApplySetting(PageFormat format, const CMessageLong& setting);

 private:
  void Run();
  void Loop();
  void ConvertBlock(std::span<const std::uint8_t> block);

  CMessageQueue& input_;
  CMessageQueue& output_;
  PageFormat format_;
  SettingsApplier applier_;
  Notifier notifier_;
  std::vector<std::uint8_t> remainder_;
  bool announced_ = false;
  std::atomic<bool> running_{false};
  std::thread thread_;
};
