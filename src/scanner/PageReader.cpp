/*
 * Runs one page job on its own thread. RunJob wraps Job, which calls CollectCommands, StartScan,
 * PostPageParameters, ReadPage and FinishPage in turn, all posting to one output queue so
 * settings, data and page end reach the converter in order. The scanner's fields are shared state:
 * commands set them, StartScan derives the line length from them, and the page parameters are read
 * back from them.
 */
#include "scanner/PageReader.h"

#include <chrono>
#include <exception>
#include <memory>
#include <new>
#include <string>

#include "base/CMessageLong.h"
#include "base/CMessageQueue.h"
#include "base/CMsgBuffer.h"
#include "link/CCmdError.h"
#include "link/VendorCommands.h"
#include "platform/Clock.h"
#include "scanner/CScanner.h"
#include "scanner/Capture.h"
#include "scanner/CapturePages.h"

namespace {

// How long the reader waits for the stages behind to take something before
// it reads on regardless.
constexpr std::chrono::milliseconds kStalledAfter{2000};
// The pause between two looks at the queues while the reader waits.
constexpr std::chrono::milliseconds kRoomPoll{2};

// Read modes after which the scanner needs the sensor setting page.
bool NeedsSensorSettings(std::int32_t readMode) {
  return readMode == kReadModeWhite || (readMode >= kReadModeAdjust && readMode <= 511);
}

}  // namespace

PageReader::PageReader(CScanner& scanner, CMessageQueue& commands, CMessageQueue& output)
    : scanner_(scanner), commands_(commands), output_(output) {}

// Cancel comes first because a thread blocked waiting for a command would never return, and the
// join would hang.
PageReader::~PageReader() {
  if (thread_.joinable()) {
    Cancel();
    thread_.join();
  }
}

void PageReader::LimitReadAhead(CMessageQueue& downstream, std::size_t messages) {
  downstream_ = &downstream;
  readAhead_ = messages;
}

// A finished job still leaves the thread joinable, so Start does nothing until Join has been
// called. running_ is set here so that a Cancel right after Start already posts its end message.
void PageReader::Start() {
  if (thread_.joinable()) {
    return;
  }
  cancelled_ = false;
  running_ = true;
  thread_ = std::thread([this] { RunJob(); });
}

void PageReader::Join() {
  if (thread_.joinable()) {
    thread_.join();
  }
}

// The flag alone cannot wake a reader blocked on the command queue, hence the end message. With no
// job running nothing is posted, so no stale end message waits for the next job.
void PageReader::Cancel() {
  cancelled_ = true;
  if (running_) {
    commands_.Post(std::make_unique<CMessageEnd>());
  }
}

// bad_alloc is caught before std::exception, which it derives from. Each caught failure is posted
// before the end message.
void PageReader::RunJob() {
  running_ = true;
  try {
    try {
      Job();
    } catch (const CCmdError& error) {
      output_.Post(std::make_unique<CCmdError>(error));
    } catch (const std::bad_alloc&) {
      output_.Post(std::make_unique<CCmdError>(std::string("Not enough memory.")));
    } catch (const std::exception& error) {
      output_.Post(std::make_unique<CCmdError>(std::string(error.what())));
    }
    output_.Post(std::make_unique<CMessageEnd>());
  } catch (const std::bad_alloc&) {
    // Not even the end message could be made; the converter's owner ends it.
  }
  running_ = false;
}

void PageReader::Job() {
  const bool readerOnly = scanner_.readerOnly != 0;
  if (!readerOnly) {
    if (CollectCommands() == Collected::End) {
      return;
    }
    StartScan();
  }
  PostPageParameters();
  ReadPage();
  FinishPage(readerOnly);
}

// Settings are applied before being forwarded, so StartScan sees them. The start and end messages
// are not forwarded, and an error message that is no CCmdError object is dropped.
PageReader::Collected PageReader::CollectCommands() {
  for (;;) {
    MessagePtr message = commands_.Get(true);
    switch (message->GetKind()) {
      case kMessageStart:
        return Collected::Start;
      case kMessageEnd:
        return Collected::End;
      case kMessageCmdError:
        if (const auto* error = dynamic_cast<const CCmdError*>(message.get())) {
          throw CCmdError(*error);
        }
        break;
      case kMessageLong:
        if (const auto* setting = dynamic_cast<const CMessageLong*>(message.get())) {
          scanner_.SetScanParameter(*setting);
        }
        output_.Post(std::move(message));
        break;
      default:
        output_.Post(std::move(message));
        break;
    }
  }
}

void PageReader::StartScan() {
  // The converter cuts the data into lines of this length, so it must be
  // the length the scanner sends for the geometry about to be set.
  scanner_.bytesPerLine = CSetting::BytesPerLine(scanner_.width, scanner_.scanningSide != 0, scanner_.bitsPerSample,
                                                 scanner_.samplesPerPixel);
  scanner_.DefineScanMode(BuildScanModePage(scanner_.Record()));
  SendScanWindows(scanner_);
  const std::int32_t readMode = scanner_.scanOption;
  const bool sensorSettings = NeedsSensorSettings(readMode);
  if (sensorSettings) {
    SendSensorSettings(scanner_);
  }
  scanner_.StartScan(scanner_.scanningSide != 0, readMode);
  if (sensorSettings) {
    PostSetting(kScanParameterId, scanner_.scanParameter);
  }
}

void PageReader::PostPageParameters() {
  PostSetting(kSettingScanOption, scanner_.scanOption);
  PostSetting(kSettingXResolution, scanner_.xResolution);
  PostSetting(kSettingYResolution, scanner_.yResolution);
  PostSetting(kSettingWidth, scanner_.width);
  PostSetting(kSettingLength, scanner_.length);
  PostSetting(kSettingBitsPerSample, scanner_.bitsPerSample);
  PostSetting(kSettingSamplesPerPixel, scanner_.samplesPerPixel);
  PostSetting(kSettingBytesPerLine, scanner_.bytesPerLine);
  PostSetting(kModeId, scanner_.GetModeFlags());
}

// Example with a read-ahead of 8: under 8 held messages it returns at once; at 8 or more it polls
// every 2 ms until 4 or fewer are held. The two-second timer restarts whenever the count drops, so
// only two seconds with nothing taken set the stall flag. Every message kind counts, not only data
// blocks.
void PageReader::WaitForRoom() {
  if (downstream_ == nullptr || readAheadStalled_) {
    return;
  }
  const auto held = [this] { return output_.GetCount() + downstream_->GetCount(); };
  std::size_t last = held();
  if (last < readAhead_) {
    return;
  }
  // Once full, the reader waits until half the read-ahead is free again and
  // then reads on for a while, rather than waking for every block taken.
  std::uint64_t since = platform::Clock::Now();
  while (last > readAhead_ / 2 && !StopRequested()) {
    if (platform::Clock::Now() - since >= static_cast<std::uint64_t>(kStalledAfter.count())) {
      readAheadStalled_ = true;
      return;
    }
    platform::Clock::Sleep(kRoomPoll);
    const std::size_t now = held();
    if (now < last) {
      since = platform::Clock::Now();
    }
    last = now;
  }
}

void PageReader::ReadPage() {
  scanner_.SetEndOfData(false);
  // The stall flag lasts for the rest of this page only.
  readAheadStalled_ = false;
  while (!scanner_.IsEndOfData() && !StopRequested()) {
    WaitForRoom();
    if (StopRequested()) {
      break;
    }
    auto block = std::make_unique<CMsgBuffer>(vendor::kImageBlockSize);
    // End-of-data is cleared before each read so that it reflects only this block; the last block
    // is posted too.
    scanner_.SetEndOfData(false);
    const bool end = scanner_.ReadImageBlock(*block);
    scanner_.SetEndOfData(end);
    output_.Post(std::move(block));
  }
}

// Only a CCmdError from the page information read is ignored. After the page end, commands other
// than errors are discarded until the end message, so an error arriving now is posted after the
// page end.
void PageReader::FinishPage(bool readerOnly) {
  try {
    scanner_.ReadPageInformation();
  } catch (const CCmdError&) {
    // The page information only describes the page; the data are complete.
  }
  output_.Post(std::make_unique<CMessagePageEnd>());
  if (readerOnly) {
    return;
  }
  for (;;) {
    MessagePtr message = commands_.Get(true);
    if (message->GetKind() == kMessageEnd) {
      return;
    }
    if (message->GetKind() == kMessageCmdError) {
      if (const auto* error = dynamic_cast<const CCmdError*>(message.get())) {
        throw CCmdError(*error);
      }
    }
  }
}

void PageReader::PostSetting(std::int32_t id, std::int32_t value) {
  output_.Post(std::make_unique<CMessageLong>(id, value));
}

bool PageReader::StopRequested() const {
  return cancelled_ || scanner_.IsStopRequested();
}
