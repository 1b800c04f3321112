/*
 * Turns a stream of raw scanner blocks into image messages on a worker thread. Loop takes messages
 * from the input queue. Buffer blocks go to ConvertBlock, which prepends any partial line left
 * over, lets ConvertLines build an image of the whole lines and keeps the rest in remainder_.
 * Setting messages update format_, page ends and the end message drop the leftover and pass on,
 * and other messages are forwarded unchanged. announced_ makes the first image after a page end or
 * a format change follow its own bits-per-sample and bytes-per-line messages.
 */
#include "scanner/PageConverter.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>
#include <utility>

#include "base/CMessageQueue.h"
#include "base/CMsgBuffer.h"
#include "base/Log.h"
#include "link/CCmdError.h"

namespace {

// Kept positions of segments 1, 2 and 3 of one side.
constexpr SensorSegment kSegments600[3] = {{22, 1850}, {0, 1404}, {0, 1850}};
// Each entry is half its 600 dpi counterpart.
constexpr SensorSegment kSegments300[3] = {{11, 925}, {0, 702}, {0, 925}};

// Where each segment's byte sits within the 3 x sides bytes of one raw
// position: segment 2 first, then segment 1, then segment 3.
constexpr std::size_t kRawSlot[3] = {1, 0, 2};

// Reorders one 8-bit plane-line of `positions` raw positions into the
// kept pixels: front segments 1, 2, 3, then back segments 1, 2, 3.
void ConvertPlaneLine(std::uint8_t* out, const std::uint8_t* raw, std::uint32_t positions, std::size_t sides,
                      const SensorSegment* segments) {
  // Each segment's window is clipped to the positions present. Example at 600 dpi with 1000
  // positions: segment 1 keeps 22..999 (978) and segments 2 and 3 keep 0..999, so sideLength is
  // 2978.
  std::uint32_t begin[3];
  std::uint32_t end[3];
  std::size_t sideLength = 0;
  for (int s = 0; s < 3; ++s) {
    begin[s] = std::min(segments[s].firstKept, positions);
    end[s] = std::min(segments[s].firstKept + segments[s].keptCount, positions);
    sideLength += end[s] - begin[s];
  }
  // Each raw position holds 3 x sides bytes, segment slot first, then side. With two sides,
  // position i has segment 2 front at i*6, segment 1 front at i*6+2 and segment 3 back at i*6+5.
  const std::size_t step = 3 * sides;
  for (std::size_t side = 0; side < sides; ++side) {
    // The front side fills the first sideLength bytes of the output line and the back side the
    // next.
    std::uint8_t* target = out + side * sideLength;
    for (int s = 0; s < 3; ++s) {
      const std::uint8_t* source = raw + kRawSlot[s] * sides + side;
      for (std::uint32_t i = begin[s]; i < end[s]; ++i) {
        *target++ = source[i * step];
      }
    }
  }
}

}  // namespace

const SensorSegment* PageSegmentTable(std::int32_t xResolution) {
  switch (xResolution) {
    case 600:
      return kSegments600;
    case 300:
      return kSegments300;
    default:
      return nullptr;
  }
}

PageFormat PageConverter::ApplySetting(PageFormat format, const CMessageLong& setting) {
  const std::int32_t value = setting.GetValue();
  switch (setting.GetId()) {
    case 1:
      format.scanningSide = value;
      break;
    case 2:
      format.xResolution = value;
      break;
    case 3:
      format.yResolution = value;
      break;
    case 4:
      // A negative width leaves the previous width in place.
      if (value >= 0) {
        format.width = value;
      }
      break;
    case kBitsPerSampleId:
      format.bitsPerSample = value;
      break;
    case 9:
      format.samplesPerPixel = value;
      break;
    case kBytesPerLineId:
      format.bytesPerLine = value;
      break;
    default:
      break;
  }
  return format;
}

PageConverter::Converted PageConverter::ConvertLines(const PageFormat& format, std::span<const std::uint8_t> raw) {
  Converted result;
  if (format.bytesPerLine <= 0) {
    // No line length: nothing can ever form a line, so the bytes go.
    result.consumed = raw.size();
    return result;
  }
  const std::size_t lineBytes = static_cast<std::size_t>(format.bytesPerLine);
  // Only whole lines are converted: 250 bytes at 100 per line give 2 lines and consumed 200,
  // leaving 50 to the caller.
  const std::size_t lines = raw.size() / lineBytes;
  if (lines == 0) {
    return result;
  }
  const std::size_t sides = format.scanningSide != 0 ? 2 : 1;
  // A samples-per-pixel of 0 or 1 counts as one plane; 100 bytes in 3 planes give 33 bytes each.
  const std::size_t planes = format.samplesPerPixel > 1 ? static_cast<std::size_t>(format.samplesPerPixel) : 1;
  const std::size_t planeBytes = lineBytes / planes;

  auto image = std::make_unique<CMessageImage>();
  // Both sides sit side by side in one image line.
  const auto width = static_cast<std::uint32_t>(std::max(format.width, 0)) * static_cast<std::uint32_t>(sides);
  if (!image->Create(width, static_cast<std::uint32_t>(lines), static_cast<std::uint32_t>(planeBytes),
                     static_cast<std::uint32_t>(format.bitsPerSample), static_cast<std::uint32_t>(planes),
                     format.xResolution, format.yResolution, kLayoutPlanar)) {
    throw CCmdError(std::string("Not enough memory."));
  }

  // Only 8-bit data at a resolution with a table is reordered; anything else is copied as is.
  const SensorSegment* segments = format.bitsPerSample == 8 ? PageSegmentTable(format.xResolution) : nullptr;
  const std::uint8_t* source = raw.data();
  const std::size_t imageLineBytes = image->GetLineBytes();
  if (segments == nullptr || planeBytes == 0) {
    // No read-out table for this format: the lines stay as the scanner sent them.
    for (std::size_t line = 0; line < lines; ++line) {
      // The copy is limited to the shorter of the raw line and the image line.
      std::memcpy(image->GetLine(line), source + line * lineBytes, std::min(lineBytes, imageLineBytes));
    }
  } else {
    // Each position gives one pixel per segment, and the count is also bounded by the plane's
    // bytes. Example: width 4200 with 12600 plane bytes and two sides gives min(1400, 2100) =
    // 1400.
    const std::size_t widthPositions = static_cast<std::size_t>(std::max(format.width, 0)) / 3;
    const auto positions = static_cast<std::uint32_t>(std::min(widthPositions, planeBytes / (3 * sides)));
    for (std::size_t line = 0; line < lines; ++line) {
      for (std::size_t plane = 0; plane < planes; ++plane) {
        ConvertPlaneLine(image->GetLine(line) + plane * planeBytes, source + line * lineBytes + plane * planeBytes,
                         positions, sides, segments);
      }
    }
  }
  result.image = std::move(image);
  // Bytes of a trailing partial line are not counted, so the caller keeps them.
  result.consumed = lines * lineBytes;
  return result;
}

PageConverter::PageConverter(CMessageQueue& input, CMessageQueue& output, PageFormat format, SettingsApplier applier,
                             Notifier notifier)
    : input_(input), output_(output), format_(format), applier_(std::move(applier)), notifier_(std::move(notifier)) {}

PageConverter::~PageConverter() {
  // An end message is posted only while the loop still runs; once Run has returned, joining is
  // enough.
  if (thread_.joinable()) {
    if (running_) {
      input_.Post(std::make_unique<CMessageEnd>());
    }
    thread_.join();
  }
}

void PageConverter::Start() {
  // Assigning a new thread to a joinable std::thread would call std::terminate, so a second Start
  // does nothing.
  if (thread_.joinable()) {
    return;
  }
  running_ = true;
  // The thread uses `this`, so the converter must stay alive until the thread is joined, as the
  // destructor ensures.
  thread_ = std::thread([this] { Run(); });
}

void PageConverter::Join() {
  if (thread_.joinable()) {
    thread_.join();
  }
}

void PageConverter::Run() {
  try {
    Loop();
  } catch (const std::exception& error) {
    // Whatever stopped the loop reaches the consumer as an error followed
    // by the end of the stream, so that nobody waits for pages that will
    // never come.
    try {
      // A bad_alloc while posting is swallowed, because an exception leaving the thread function
      // would call std::terminate.
      output_.Post(std::make_unique<CCmdError>(std::string(error.what())));
      output_.Post(std::make_unique<CMessageEnd>());
    } catch (const std::bad_alloc&) {
    }
  }
  // Cleared on every path out of Run, so the destructor does not post an end to a loop that has
  // already stopped.
  running_ = false;
}

void PageConverter::Loop() {
  for (;;) {
    MessagePtr message = input_.Get(true);
    switch (message->GetKind()) {
      case kMessageBuffer: {
        const auto* block = dynamic_cast<const CMsgBuffer*>(message.get());
        // Conversion errors do not end the loop: the leftover is dropped and an error message
        // takes the image's place, so the next block starts on a line boundary.
        try {
          if (block != nullptr) {
            ConvertBlock(block->Bytes());
          }
        } catch (const CCmdError& error) {
          remainder_.clear();
          output_.Post(std::make_unique<CCmdError>(error));
        } catch (const std::bad_alloc&) {
          remainder_.clear();
          output_.Post(std::make_unique<CCmdError>(std::string("Not enough memory.")));
        }
        break;
      }
      case kMessagePageEnd:
        if (!remainder_.empty()) {
          char text[64];
          // The notice reports the size of the discarded leftover.
          std::snprintf(text, sizeof text, "pData->GetSize() = %d", static_cast<int>(remainder_.size()));
          if (notifier_) {
            notifier_(text);
          } else {
            LogPrint("%s\n", text);
          }
          // A partial line belongs to the page that ended; the next page
          // starts with clean lines.
          remainder_.clear();
        }
        // The next page announces its format again with its first image.
        announced_ = false;
        output_.Post(std::move(message));
        break;
      case kMessageEnd:
        // The leftover is dropped, the end is forwarded, and the return lets Run clear running_.
        remainder_.clear();
        output_.Post(std::move(message));
        return;
      case kMessageLong: {
        const auto* setting = dynamic_cast<const CMessageLong*>(message.get());
        if (setting == nullptr) {
          output_.Post(std::move(message));
          break;
        }
        // With an applier, its result replaces the whole format; otherwise only the identifiers
        // ApplySetting knows change it.
        format_ = applier_ ? applier_(*setting) : ApplySetting(format_, *setting);
        // Ids 8 and 10 are not forwarded because the converter posts its own values ahead of the
        // next image; other settings pass on.
        if (setting->GetId() == kBitsPerSampleId || setting->GetId() == kBytesPerLineId) {
          announced_ = false;
        } else {
          output_.Post(std::move(message));
        }
        break;
      }
      default:
        output_.Post(std::move(message));
        break;
    }
  }
}

void PageConverter::ConvertBlock(std::span<const std::uint8_t> block) {
  // Without a leftover the block is converted in place. With one, the block is appended. Example:
  // 30 left over plus 250 new at 100 per line make 2 lines and leave 80.
  const bool joined = !remainder_.empty();
  if (joined) {
    remainder_.insert(remainder_.end(), block.begin(), block.end());
  }
  const std::span<const std::uint8_t> data = joined ? std::span<const std::uint8_t>(remainder_) : block;
  Converted converted = ConvertLines(format_, data);
  if (converted.image) {
    if (!announced_) {
      output_.Post(std::make_unique<CMessageLong>(kBitsPerSampleId,
                                                  static_cast<std::int32_t>(converted.image->GetBitsPerSample())));
      output_.Post(std::make_unique<CMessageLong>(kBytesPerLineId,
                                                  static_cast<std::int32_t>(converted.image->GetBytesPerLine())));
      announced_ = true;
    }
    output_.Post(std::move(converted.image));
  }
  if (joined) {
    // The consumed prefix is erased only after ConvertLines has finished reading remainder_.
    remainder_.erase(remainder_.begin(), remainder_.begin() + static_cast<std::ptrdiff_t>(converted.consumed));
  } else {
    // The unconverted tail becomes the new leftover; it is empty when the block ends on a line
    // boundary, and bytesPerLine <= 0 consumes everything.
    remainder_.assign(block.begin() + static_cast<std::ptrdiff_t>(converted.consumed), block.end());
  }
}
