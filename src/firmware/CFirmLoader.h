#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "base/CMessageQueue.h"
#include "firmware/FirmwareBlocks.h"
#include "firmware/FirmwareScanner.h"
#include "link/CCmdError.h"
#include "platform/Event.h"

// Loads a firmware file into the scanner's flash and proves it by reading
// every written byte back. Two threads, both owned and joined here:
//
//  - the loader reads the whole file and cuts it along the flash blocks
//    (every block that gets a byte from the file is written whole, 0xFF
//    where the file has nothing); only then does it send a scanner that runs
//    its main program into its boot program, wait until the scanner really
//    runs there, reopen it and feed the writer;
//  - the writer erases and writes each block, then reads every block back
//    and compares it, and reports progress.
//
// A file that cannot be read, a bad line, data outside the flash (or none
// for it) or a missing flash map end the load before the first command: the
// scanner is left as it was.
//
// The window (or the command line) polls WindowQueue(): texts with
// identifiers 56 and 57, byte counts (49 written, 51 compared) and ranges
// (52), and one end message on every path. After the end message the loader
// thread ends shortly; HasEnded() tells when, Join() collects it.
class CFirmLoader {
 public:
  static constexpr std::chrono::milliseconds kRestartDelay{4000};
  static constexpr std::chrono::milliseconds kWriterEndWait{2000};
  static constexpr std::uint32_t kRangeGranule = 8192;

  // Why the loader itself gave up before anything was written.
  struct Failure {
    std::string text;        // for the operator, localised
    std::string title;       // message box title
    bool endWithOk = false;  // the window closes with OK rather than Cancel
  };

  // Where the blocks a load will erase are copied before the first erase.
  // With no folder (the default) nothing is copied.
  struct BackupOptions {
    std::filesystem::path directory;
    std::size_t keep = 5;  // newest backups of one scanner kept in the folder
  };

  explicit CFirmLoader(firmware::Scanner& scanner);
  // Waits for a load still running: a load is never abandoned half-way.
  ~CFirmLoader();
  CFirmLoader(const CFirmLoader&) = delete;
  CFirmLoader& operator=(const CFirmLoader&) = delete;

  // Before Start(): back up the blocks to be erased first, and refuse to
  // erase anything when the backup cannot be written.
  void SetBackup(BackupOptions options) { backup_ = std::move(options); }

  // Starts the loader thread for `file`. Once per object.
  void Start(const std::filesystem::path& file);
  // Starts the loader thread for whole flash blocks already in memory (a
  // backup being restored), named `source` in the texts. Once per object.
  void StartBlocks(firmware::BlockList blocks, const std::string& source);

  CMessageQueue& WindowQueue() { return windowQueue_; }

  // True once the loader thread has finished its work.
  bool HasEnded() const { return ended_.load(std::memory_order_acquire); }
  // Waits for the loader thread to finish and collects it.
  void Join();

  // After Join(): 1 when every block was written and compared, else 0.
  int Result() const { return result_; }
  // 1 when the writer finished without error.
  int WriterResult() const { return writerResult_; }
  // The command error (failed command or "Data Compare Error") that stopped the writer.
  const std::optional<CCmdError>& StoredError() const { return storedError_; }
  const std::optional<Failure>& LoaderFailure() const { return failure_; }
  // The text the operator is shown for a failed load; empty on success.
  std::string FailureText() const;

  // Flash blocks the writer was given (valid after Join()).
  std::uint32_t BlocksWritten() const { return blocksPosted_; }
  // Whether the load sent the scanner into its boot program (valid after Join()).
  bool SentIntoBootProgram() const { return sentIntoBootProgram_; }
  // The backup this load wrote; empty when it wrote none (valid after Join()).
  const std::filesystem::path& BackupFile() const { return backupFile_; }
  // Whether the writer erased or wrote anything (valid after Join()).
  bool FlashChanged() const { return flashChanged_.load(); }

 private:
  void Launch();
  int RunLoader();
  std::optional<Failure> ReadFile(firmware::BlockList& blocks);
  std::optional<Failure> TakeBackup(const firmware::BlockList& blocks);
  std::optional<Failure> SwitchToBootProgram();
  int EndWithoutWriter(Failure failure);
  void RunWriter();
  void WriterLoop(bool& comparePhase);
  void EraseLeadBlockFirst();

  firmware::Scanner& scanner_;
  std::filesystem::path file_;
  std::optional<firmware::BlockList> presetBlocks_;
  BackupOptions backup_;
  std::filesystem::path backupFile_;
  std::atomic<bool> flashChanged_{false};
  CMessageQueue writerQueue_;
  CMessageQueue windowQueue_;

  std::thread loader_;
  std::thread writer_;
  platform::Event writerDone_{platform::Event::Mode::AutoReset};
  std::atomic<bool> ended_{false};

  // Start addresses of the blocks handed to the writer, in order.
  std::vector<std::uint32_t> postedAddresses_;
  std::uint32_t blocksPosted_ = 0;
  bool sentIntoBootProgram_ = false;

  // Written by the loader and writer threads before the loader ends; read
  // after Join().
  int result_ = 0;
  int writerResult_ = 0;
  std::optional<CCmdError> storedError_;
  std::optional<Failure> failure_;
};
