#pragma once

#include "scanner/CSetting.h"
#include "scanner/PageConverter.h"
#include "scanner/PageReader.h"

class CMessageQueue;
class CScanner;

// The two threads of a whole-page scan on the scanner's message queues: the
// page reader takes the job from the command queue and posts raw blocks to
// the output queue; the page converter turns them into image messages on the
// image queue. Both threads end by themselves when the job is over; the
// pipeline joins them on every path (the reader first, so that its end
// message reaches the converter), and never outlives the scanner it is
// given. The reader stays at most kReadAhead messages (about as many 1 MiB
// blocks) ahead of whoever takes the images, so a page that is written away
// as it comes is never held whole.
class ScanPagePipeline {
 public:
  // The converter keeps its own copy of the scanner's scan settings, taken
  // here.
  static constexpr std::size_t kReadAhead = 8;

  explicit ScanPagePipeline(CScanner& scanner, PageConverter::Notifier notifier = {});
  ScanPagePipeline(const ScanPagePipeline&) = delete;
  ScanPagePipeline& operator=(const ScanPagePipeline&) = delete;
  // Cancels what still runs and joins both threads.
  ~ScanPagePipeline();

  void Start();
  // Waits for both threads to end.
  void Join();
  // Asks the reader to stop; the converter follows at the reader's end.
  void Cancel();
  // Whether either thread still runs.
  bool IsRunning() const { return reader_.IsRunning() || converter_.IsRunning(); }

  CMessageQueue& Commands();
  CMessageQueue& Images();

  // The converter's format for a settings record.
  static PageFormat FormatOf(const tagSETTING& settings);

 private:
  CScanner& scanner_;
  CSetting converterSettings_;
  PageConverter converter_;
  PageReader reader_;
};
