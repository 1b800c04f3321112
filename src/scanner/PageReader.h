#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <thread>

class CMessageQueue;
class CScanner;

// The first stage of the page pipeline: a thread that serves one page scan
// job from a command queue and posts what the scanner sends to an output
// queue, where the page converter takes it.
//
// A job: setting messages (kind 2) are applied to the scanner's settings and
// passed on, other messages passed on, until a start message (kind 0); an
// end message (kind 1) instead ends the job, an error (kind 4) fails it. Then
// the scan mode page and both windows go to the scanner and the scan starts
// (with the sensor setting page and the scan parameter (identifier 12) for
// the read modes 253 and 509 to 511); the page parameters follow as setting
// messages (11 option word, 2 and 3 resolutions, 4 width, 5 length, 8 bits,
// 9 colour mode, 10 line length, 53 mode); then the 1 MiB data blocks (kind
// 5) until the data end, the page information read, and a page end (kind 9).
// The job is over when the command queue brings an end message; the reader
// then posts an end message and its thread ends. A job therefore carries one
// page.
//
// With the settings' reader-only flag set the reader neither takes commands
// nor starts a scan: it reads the data of a scan someone else started and
// ends the job at the page end.
//
// Any failure is posted as a CCmdError (kind 4) followed by an end message,
// so that the stages behind never wait for a page that will not come.
class PageReader {
 public:
  // Identifiers of the messages that announce a page.
  static constexpr std::int32_t kScanParameterId = 12;
  static constexpr std::int32_t kModeId = 53;

  // The queues and the scanner must outlive the reader.
  PageReader(CScanner& scanner, CMessageQueue& commands, CMessageQueue& output);
  PageReader(const PageReader&) = delete;
  PageReader& operator=(const PageReader&) = delete;
  // Cancels a job still running and joins the thread.
  ~PageReader();

  // Keeps the reader from running ahead of the stages behind it: before
  // each data block it waits while the output queue and `downstream` (the
  // queue the next stage posts to) hold `messages` messages or more, so a
  // page in progress holds about that many blocks however slow the last
  // stage is. When nothing is taken for two seconds (the stage behind has
  // ended), the reader reads the rest of the page without waiting, so that
  // the page still ends. Set before Start(); `downstream` must outlive the
  // reader.
  void LimitReadAhead(CMessageQueue& downstream, std::size_t messages);

  void Start();
  // Waits for the job to end.
  void Join();
  // Asks a running job to stop: the reading loop ends after the block in
  // progress and a reader waiting for a command gets an end message.
  void Cancel();
  bool IsRunning() const { return running_; }

  // One job on the calling thread (what the thread runs); never throws.
  void RunJob();

 private:
  enum class Collected { Start, End };

  void Job();
  Collected CollectCommands();
  void StartScan();
  void PostPageParameters();
  void ReadPage();
  void FinishPage(bool readerOnly);
  void PostSetting(std::int32_t id, std::int32_t value);
  bool StopRequested() const;
  void WaitForRoom();

  CScanner& scanner_;
  CMessageQueue& commands_;
  CMessageQueue& output_;
  CMessageQueue* downstream_ = nullptr;
  std::size_t readAhead_ = 0;
  bool readAheadStalled_ = false;
  std::atomic<bool> running_{false};
  std::atomic<bool> cancelled_{false};
  std::thread thread_;
};
