#pragma once

#include <filesystem>
#include <string>

// The key file beside the program: its first line holds an access code, so
// that a workstation can start at its level without asking.

// Every ".EXE" of the program path (case-sensitive) replaced by ".KEY"; a
// path without ".EXE" (the usual case on Linux) gets ".KEY" appended.
std::filesystem::path KeyFilePath(const std::filesystem::path& programPath);

// The first line of the file without its line end; "" when the file is
// missing or unreadable. At most kMaxKeyFileLine bytes are read.
std::string ReadKeyFileCode(const std::filesystem::path& keyFile);

inline constexpr std::size_t kMaxKeyFileLine = 256;
