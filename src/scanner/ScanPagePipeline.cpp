#include "scanner/ScanPagePipeline.h"

#include <memory>
#include <utility>

#include "base/CMessageLong.h"
#include "scanner/CScanner.h"

ScanPagePipeline::ScanPagePipeline(CScanner& scanner, PageConverter::Notifier notifier)
    : scanner_(scanner),
      converterSettings_(static_cast<const CSetting&>(scanner)),
      converter_(
          scanner.MessageQueue(CScanner::kOutputQueue), scanner.MessageQueue(CScanner::kImageQueue),
          FormatOf(converterSettings_),
          [this](const CMessageLong& setting) {
            converterSettings_.SetScanParameter(setting);
            return FormatOf(converterSettings_);
          },
          std::move(notifier)),
      reader_(scanner, scanner.MessageQueue(CScanner::kCommandQueue), scanner.MessageQueue(CScanner::kOutputQueue)) {
  reader_.LimitReadAhead(scanner.MessageQueue(CScanner::kImageQueue), kReadAhead);
}

ScanPagePipeline::~ScanPagePipeline() {
  // The reader's end message ends the converter; the converter's own
  // destructor covers a reader that could not post it.
  reader_.Cancel();
  reader_.Join();
}

void ScanPagePipeline::Start() {
  converter_.Start();
  reader_.Start();
}

void ScanPagePipeline::Join() {
  reader_.Join();
  if (converter_.IsRunning()) {
    // The reader's end message is on its way unless the reader could not
    // make it; a second one is harmless, it stays behind in the queue.
    scanner_.MessageQueue(CScanner::kOutputQueue).Post(std::make_unique<CMessageEnd>());
  }
  converter_.Join();
}

void ScanPagePipeline::Cancel() {
  reader_.Cancel();
}

CMessageQueue& ScanPagePipeline::Commands() {
  return scanner_.MessageQueue(CScanner::kCommandQueue);
}

CMessageQueue& ScanPagePipeline::Images() {
  return scanner_.MessageQueue(CScanner::kImageQueue);
}

PageFormat ScanPagePipeline::FormatOf(const tagSETTING& settings) {
  PageFormat format;
  format.scanningSide = settings.scanningSide;
  format.xResolution = settings.xResolution;
  format.yResolution = settings.yResolution;
  format.width = settings.width;
  format.bytesPerLine = settings.bytesPerLine;
  format.bitsPerSample = settings.bitsPerSample;
  format.samplesPerPixel = settings.samplesPerPixel;
  return format;
}
