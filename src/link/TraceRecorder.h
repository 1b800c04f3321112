#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>

#include "link/CommandTrace.h"
#include "link/TraceRecord.h"

namespace trace {

// The tap that writes every command and open to a trace file, one JSON line
// each, as it ends. Each line is written out at once, so a program that
// dies keeps the trace up to its last command.
class TraceRecorder final : public Tap {
 public:
  // Creates (or empties) the file; TraceFileError when it cannot.
  TraceRecorder(const std::filesystem::path& path, DataMode mode);

  void Carry(const Command& command, const std::function<void()>& send) override;
  bool Open(std::string_view transport, const std::function<bool()>& open,
            const std::function<std::string()>& deviceName) override;

  // Commands written so far (opens not counted).
  std::uint64_t Commands() const;
  const std::filesystem::path& Path() const { return path_; }
  // Throws TraceFileError when a line could not be written.
  void CheckWritten() const;

 private:
  void Write(Record& record);

  const std::filesystem::path path_;
  const DataMode mode_;
  mutable std::mutex mutex_;
  std::ofstream out_;
  std::uint64_t records_ = 0;
  std::uint64_t commands_ = 0;
  bool failed_ = false;
};

// "2026-12-13T12:34:56.789Z".
std::string UtcTimeText(std::chrono::system_clock::time_point time);

}  // namespace trace
