/*
 * Writes a command trace while commands run. Carry wraps one send, timing it and recording its
 * CDB, data and outcome even when it throws. Open records a transport's attempt to open a device.
 * Both hand the record to Write, which numbers it under a mutex and writes and flushes one line. A
 * write failure is remembered, and only CheckWritten reports it.
 */
#include "link/TraceRecorder.h"

#include <chrono>
#include <ctime>
#include <exception>

namespace trace {

// The millisecond part is the epoch count modulo 1000; 1234 ms past the epoch gives ".234Z".
// strftime fills the seconds, and snprintf appends after them.
std::string UtcTimeText(std::chrono::system_clock::time_point time) {
  const auto milliseconds =
      std::chrono::duration_cast<std::chrono::milliseconds>(time.time_since_epoch()).count() % 1000;
  const std::time_t seconds = std::chrono::system_clock::to_time_t(time);
  std::tm utc{};
  gmtime_r(&seconds, &utc);
  char text[40];
  const std::size_t length = std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &utc);
  std::snprintf(text + length, sizeof text - length, ".%03dZ", static_cast<int>(milliseconds));
  return text;
}

TraceRecorder::TraceRecorder(const std::filesystem::path& path, DataMode mode)
    : path_(path), mode_(mode), out_(path, std::ios::binary | std::ios::trunc) {
  if (!out_) {
    throw TraceFileError("cannot write the trace " + path.string());
  }
}

// The wall time is taken before the send, and the CDB and buffers after it, so incoming holds what
// the command left. finish runs on success and in each handler, which rethrows, so a traced error
// still reaches the caller. Exceptions of other types are not recorded.
void TraceRecorder::Carry(const Command& command, const std::function<void()>& send) {
  Record record;
  record.time = UtcTimeText(std::chrono::system_clock::now());
  record.transport = std::string(command.transport);
  const auto started = std::chrono::steady_clock::now();
  const auto finish = [&] {
    record.milliseconds = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
    record.cdb = command.cdb.Vector();
    record.direction = command.direction;
    if (command.direction == Direction::Out) {
      record.out = TracedData::Of(command.outgoing, mode_ == DataMode::Full);
    } else if (command.direction == Direction::In) {
      const std::uint32_t residue = record.Residue();
      // The residue comes from the error already stored, so it is nonzero only for a check. The
      // bound keeps the subtraction from wrapping. Example: a 65536-byte read with residue 1000
      // keeps 64536 bytes.
      if (mode_ == DataMode::Replay && residue != 0 && residue <= command.incoming.size()) {
        // The end of the image data: only the bytes that moved matter.
        record.in = TracedData::Moved(command.incoming, command.incoming.size() - residue);
      } else {
        record.in = TracedData::Of(command.incoming, mode_ != DataMode::Short);
      }
    }
    Write(record);
  };
  try {
    send();
  } catch (const CCmdError& error) {
    record.SetError(error);
    finish();
    throw;
  } catch (const std::exception& error) {
    record.status = Status::Failed;
    record.errorText = error.what();
    finish();
    throw;
  }
  finish();
}

bool TraceRecorder::Open(std::string_view transport, const std::function<bool()>& open,
                         const std::function<std::string()>& deviceName) {
  Record record;
  record.kind = Record::Kind::Open;
  record.time = UtcTimeText(std::chrono::system_clock::now());
  record.transport = std::string(transport);
  // If open throws, nothing is written. The device name is asked for only after a successful open.
  record.opened = open();
  if (record.opened) {
    record.device = deviceName();
  }
  Write(record);
  return record.opened;
}

void TraceRecorder::Write(Record& record) {
  std::lock_guard lock(mutex_);
  // Numbering under the lock makes record numbers unique across threads and in file order. The
  // flush after each line keeps earlier lines if the program stops.
  record.number = ++records_;
  if (record.kind == Record::Kind::Command) {
    ++commands_;
  }
  out_ << ToLine(record) << '\n';
  out_.flush();
  if (!out_) {
    failed_ = true;
  }
}

std::uint64_t TraceRecorder::Commands() const {
  std::lock_guard lock(mutex_);
  return commands_;
}

void TraceRecorder::CheckWritten() const {
  std::lock_guard lock(mutex_);
  if (failed_) {
    throw TraceFileError("the trace " + path_.string() + " could not be written completely");
  }
}

}  // namespace trace
