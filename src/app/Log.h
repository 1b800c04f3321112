#pragma once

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
