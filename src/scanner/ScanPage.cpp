/*
 * Runs one page scan and hands its image on. ScanPageStretches empties the scanner's queues, posts
 * the scan settings and a start and end command to a ScanPagePipeline, starts it, and drains its
 * image queue on the calling thread until the page or the commands end. It then joins the
 * pipeline, takes over the page's resolutions and rethrows any failure. ScanPage passes a sink
 * that keeps every stretch in a vector and joins them into one CImage afterwards.
 */
#include "scanner/ScanPage.h"

#include <cstring>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/CMessageImage.h"
#include "base/CMessageLong.h"
#include "base/CMessageQueue.h"
#include "link/CCmdError.h"
#include "scanner/CScanner.h"
#include "scanner/ScanPagePipeline.h"

namespace {

// The progress queue is left alone, so status texts not yet shown survive.
void ClearQueues(CScanner& scanner) {
  for (const CScanner::QueueIndex index : {CScanner::kCommandQueue, CScanner::kOutputQueue, CScanner::kImageQueue}) {
    scanner.MessageQueue(index).Clear();
  }
}

void PostSetting(CMessageQueue& commands, std::int32_t id, std::int32_t value) {
  commands.Post(std::make_unique<CMessageLong>(id, value));
}

// What the image queue brought for one page besides its stretches, which
// went to the sink.
struct CollectedPage {
  bool imageData = false;
  std::exception_ptr sinkError;
  std::optional<CCmdError> error;
  std::optional<std::int32_t> xResolution;
  std::optional<std::int32_t> yResolution;
};

const char* const kLineLengthDiffers = "The image blocks of the page differ in line length.";

// Blocks on the image queue until a page-end or end message arrives. The first stretch fixes the
// line length that the rest must match. `lines` also counts stretches dropped after a sink
// failure, so progress keeps advancing while the rest of the page is drained.
CollectedPage Collect(CMessageQueue& images, const PageSink& sink, const PageProgress& progress) {
  CollectedPage page;
  std::size_t lines = 0;
  std::size_t lineBytes = 0;
  for (;;) {
    MessagePtr message = images.Get(true);
    switch (message->GetKind()) {
      case kMessageImage:
        if (auto* image = dynamic_cast<CMessageImage*>(message.get())) {
          // Ownership moves from the message pointer to `stretch`; the release on the next line
          // keeps the object from being deleted twice.
          std::unique_ptr<CMessageImage> stretch(image);
          message.release();
          if (!page.imageData) {
            lineBytes = stretch->GetLineBytes();
          }
          page.imageData = true;
          lines += stretch->GetLines();
          if (progress) {
            progress(lines);
          }
          if (!page.sinkError) {
            try {
              // A mismatched stretch is not handed on; its error becomes the sink error, which
              // stops all later handing on.
              if (stretch->GetLineBytes() != lineBytes) {
                throw CCmdError(std::string(kLineLengthDiffers));
              }
              sink(std::move(stretch));
            } catch (...) {
              // The pipeline runs on: the rest of the page is read and
              // dropped so that the scanner ends the page cleanly.
              page.sinkError = std::current_exception();
            }
          }
        }
        break;
      case kMessageLong:
        if (const auto* setting = dynamic_cast<const CMessageLong*>(message.get())) {
          // A later resolution message overwrites an earlier one, so the last value of the page
          // wins.
          if (setting->GetId() == kSettingXResolution) {
            page.xResolution = setting->GetValue();
          } else if (setting->GetId() == kSettingYResolution) {
            page.yResolution = setting->GetValue();
          }
        }
        break;
      case kMessageCmdError:
        // Only the first command error is kept; later ones are dropped.
        if (const auto* error = dynamic_cast<const CCmdError*>(message.get()); error != nullptr && !page.error) {
          page.error = *error;
        }
        break;
      case kMessagePageEnd:
      case kMessageEnd:
        return page;
      default:
        break;
    }
  }
}

// Joins the stretches of a page into one image.
void Assemble(const std::vector<std::unique_ptr<CMessageImage>>& stretches, CImage& image) {
  // Reached only after ScanPageStretches returned true with the vector-filling sink, so at least
  // one stretch is present. The page takes its geometry from that first stretch.
  const CMessageImage& first = *stretches.front();
  std::size_t lines = 0;
  for (const auto& stretch : stretches) {
    lines += stretch->GetLines();
  }
  CImage page;
  // A line total that does not fit 32 bits is reported the same way as a failed allocation.
  if (lines > UINT32_MAX || !page.Create(first.GetWidth(), static_cast<std::uint32_t>(lines), first.GetBytesPerLine(),
                                         first.GetBitsPerSample(), first.GetSamplesPerPixel(),
                                         static_cast<std::int32_t>(first.GetXResolution()),
                                         static_cast<std::int32_t>(first.GetYResolution()), first.GetLayout())) {
    throw CCmdError(std::string("Not enough memory."));
  }
  std::uint8_t* target = page.GetData();
  for (const auto& stretch : stretches) {
    const std::size_t bytes = stretch->GetLines() * stretch->GetLineBytes();
    if (bytes > 0) {
      std::memcpy(target, stretch->GetData(), bytes);
      target += bytes;
    }
  }
  image = std::move(page);
}

}  // namespace

bool ScanPageStretches(CScanner& scanner, const PageSink& sink, PageConverter::Notifier notifier,
                       const PageProgress& progress) {
  ClearQueues(scanner);
  // The guard empties the queues on every exit path, including exceptions from Collect or the
  // rethrows below.
  struct EmptyAfterwards {
    CScanner& scanner;
    ~EmptyAfterwards() { ClearQueues(scanner); }
  } emptyAfterwards{scanner};

  CollectedPage page;
  {
    ScanPagePipeline pipeline(scanner, std::move(notifier));
    CMessageQueue& commands = pipeline.Commands();
    PostSetting(commands, kSettingScanOption, 0);
    PostSetting(commands, kSettingXResolution, scanner.xResolution);
    PostSetting(commands, kSettingYResolution, scanner.yResolution);
    // -1 requests the maximum width and length, and the origin is the top left corner.
    PostSetting(commands, kSettingWidth, -1);
    PostSetting(commands, kSettingLength, -1);
    PostSetting(commands, kSettingLeft, 0);
    PostSetting(commands, kSettingTop, 0);
    PostSetting(commands, kSettingBitsPerSample, 8);
    PostSetting(commands, kSettingSamplesPerPixel, 1);
    // One start followed by end gives a single page, after which the commands are finished.
    commands.Post(std::make_unique<CMessageStart>());
    commands.Post(std::make_unique<CMessageEnd>());
    pipeline.Start();
    // Collect must run while the pipeline is running so that the image queue is drained; Join
    // comes only after the end message.
    page = Collect(pipeline.Images(), sink, progress);
    pipeline.Join();
  }

  // The reader has changed the settings on its thread; the page's own
  // resolutions are taken over now that it has ended.
  if (page.xResolution) {
    scanner.SetScanParameter(kSettingXResolution, *page.xResolution);
  }
  if (page.yResolution) {
    scanner.SetScanParameter(kSettingYResolution, *page.yResolution);
  }
  // A command error takes precedence over a sink error.
  if (page.error) {
    throw *page.error;
  }
  if (page.sinkError) {
    std::rethrow_exception(page.sinkError);
  }
  return page.imageData;
}

bool ScanPage(CScanner& scanner, CImage& image, PageConverter::Notifier notifier, const PageProgress& progress) {
  std::vector<std::unique_ptr<CMessageImage>> stretches;
  const bool scanned = ScanPageStretches(
      scanner, [&stretches](std::unique_ptr<CMessageImage> stretch) { stretches.push_back(std::move(stretch)); },
      std::move(notifier), progress);
  if (!scanned) {
    return false;
  }
  // A stretch with a different line length would have raised the sink error, so every stretch here
  // shares the first one's line length.
  Assemble(stretches, image);
  return true;
}
