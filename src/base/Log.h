#pragma once

#include <cstddef>
#include <string>

// One process-wide log file of timestamped records. Logging is off until
// SetLogFile() names a file; LogPrint still formats when it is off.

// Formats like printf and appends one record (prefix, then the text with
// every bare LF expanded to CR LF). Returns the number of characters the
// formatting produced. Callable from any thread.
int LogPrint(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Names the log file and deletes any file already there. Returns whether an
// old file was deleted.
bool SetLogFile(const std::string& path);

// The log file in use; empty when logging is off.
std::string GetLogFile();

// The version text of a program file; for our own programs the build's
// version, for other files an empty string.
std::string GetFileVersionText(const std::string& filePath);

// Start-up: reads "WRITELOG" in section "General" of the settings store
// (default 0); when it is not 0 the log goes to "LumoTool.log" in the
// temporary directory, replacing any log of an earlier run. Returns the
// value read.
int EnableLogFromSettings();

// The size of LogPrint's work buffer, terminating NUL included. A record's
// text (after line-end expansion) is cut to fit.
inline constexpr std::size_t kLogBufferSize = 1024;

// Local time of a record, as written in its prefix.
struct LogTimeStamp {
  int year = 0;
  int month = 0;
  int day = 0;
  int hour = 0;
  int minute = 0;
  int second = 0;
  int millisecond = 0;
};

// "yyyy/mm/dd hh:mm:ss.mmm   ID(threadid) : " with the blank and zero
// padding of the log.
std::string FormatLogPrefix(const LogTimeStamp& time, unsigned threadId);

// Inserts a CR before every LF that has none, in place. `length` is the text
// length, `capacity` the buffer size including the terminating NUL; text that
// would not fit is cut off (never between an inserted CR and its LF). Returns
// the new length; the text is NUL-terminated.
std::size_t ExpandLineEnds(char* buffer, std::size_t length, std::size_t capacity);
