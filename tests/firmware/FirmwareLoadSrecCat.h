#pragma once

// Runs outside programs for the firmware tests (srec_cat, lumoctl) without a
// shell.

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

namespace firmtest {

inline std::string FindOnPath(const std::string& program) {
  const char* path = std::getenv("PATH");
  std::stringstream folders(path != nullptr ? path : "");
  std::string folder;
  while (std::getline(folders, folder, ':')) {
    const auto candidate = std::filesystem::path(folder.empty() ? "." : folder) / program;
    if (::access(candidate.c_str(), X_OK) == 0) {
      return candidate.string();
    }
  }
  return {};
}

// Runs `program` with `arguments`; standard output goes to `out`, standard
// error to `err` (both appended). Returns the exit code, -1 when it could
// not run or died of a signal.
inline int RunProgram(const std::string& program, const std::vector<std::string>& arguments,
                      const std::filesystem::path& out, const std::filesystem::path& err,
                      const std::vector<std::string>& extraEnvironment = {}) {
  std::vector<std::string> words = {program};
  words.insert(words.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (auto& word : words) {
    argv.push_back(word.data());
  }
  argv.push_back(nullptr);

  // Variables given here replace inherited ones of the same name.
  const auto replaced = [&extraEnvironment](const std::string& entry) {
    const std::string name = entry.substr(0, entry.find('=') + 1);
    for (const auto& extra : extraEnvironment) {
      if (extra.rfind(name, 0) == 0) {
        return true;
      }
    }
    return false;
  };
  std::vector<std::string> environment;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    if (!replaced(*entry)) {
      environment.emplace_back(*entry);
    }
  }
  environment.insert(environment.end(), extraEnvironment.begin(), extraEnvironment.end());
  std::vector<char*> envp;
  for (auto& entry : environment) {
    envp.push_back(entry.data());
  }
  envp.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, out.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, err.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
  pid_t child = 0;
  const int spawned = posix_spawn(&child, program.c_str(), &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) {
    return -1;
  }
  int status = 0;
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

inline int RunSrecCat(const std::vector<std::string>& arguments, const std::filesystem::path& log) {
  static const std::string program = FindOnPath("srec_cat");
  return program.empty() ? -1 : RunProgram(program, arguments, log, log);
}

inline std::string Hex(std::uint32_t value) {
  std::ostringstream text;
  text << "0x" << std::hex << std::uppercase << value;
  return text.str();
}

inline std::vector<std::uint8_t> ReadBytes(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

inline std::string ReadText(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

inline void WriteBytes(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace firmtest

#include <algorithm>
#include <cctype>

#include "FirmwareLoadFiles.h"

namespace firmtest {

// A range of bytes srec_cat is to put into a file.
struct Piece {
  std::uint32_t address;
  std::uint32_t length;
};

// Makes S-record files with srec_cat, and srec_cat's binary image of a file.
class SrecCatFiles {
 public:
  explicit SrecCatFiles(std::filesystem::path folder) : folder_(std::move(folder)) {}

  static bool Available() { return !FindOnPath("srec_cat").empty(); }
  std::filesystem::path Log() const { return folder_ / "srec_cat.log"; }

  // The data lines srec_cat makes of the pieces (Pattern(length, address)
  // each) with `addressLength` address bytes: 2 gives S1, 3 S2, 4 S3.
  std::string DataLines(const std::vector<Piece>& pieces, int addressLength, const std::string& name) const {
    std::vector<std::string> arguments;
    for (std::size_t index = 0; index < pieces.size(); ++index) {
      const auto binary = folder_ / (name + std::to_string(index) + ".bin");
      WriteBytes(binary, Pattern(pieces[index].length, pieces[index].address));
      arguments.insert(arguments.end(), {binary.string(), "-binary", "-offset", Hex(pieces[index].address)});
    }
    const auto made = folder_ / (name + ".mot");
    arguments.insert(arguments.end(),
                     {"-o", made.string(), "-address-length=" + std::to_string(addressLength), "-obs=28"});
    if (RunSrecCat(arguments, Log()) != 0) {
      return {};
    }
    std::istringstream lines(ReadText(made));
    std::string line;
    std::string result;
    while (std::getline(lines, line)) {
      if (!line.empty() && line.back() == '\r') {
        line.pop_back();
      }
      if (line.size() > 2 && line[0] == 'S' && line[1] >= '1' && line[1] <= '3') {
        result += line + "\n";
      }
    }
    return result;
  }

  // The data field of every other data line in lower case.
  static std::string LowerCaseData(const std::string& text) {
    std::istringstream lines(text);
    std::string line;
    std::string result;
    int count = 0;
    while (std::getline(lines, line)) {
      const std::size_t addressDigits = line.size() > 2 ? 2 * static_cast<std::size_t>(line[1] - '0' + 1) : 0;
      if (line.size() > 4 + addressDigits + 2 && ++count % 2 == 0) {
        std::transform(line.begin() + 4 + static_cast<long>(addressDigits), line.end() - 2,
                       line.begin() + 4 + static_cast<long>(addressDigits), [](char character) {
                         return static_cast<char>(std::tolower(static_cast<unsigned char>(character)));
                       });
      }
      result += line + "\n";
    }
    return result;
  }

  // A firmware file: S3 records of the pieces with lower-case data on every
  // other line. S1 and S2 records cannot reach the flash (it starts at
  // 0x10000000), and a loader refuses data outside it, so there are none.
  // Empty when srec_cat failed.
  std::filesystem::path MixedFile(const std::vector<Piece>& flashPieces, const std::string& name) const {
    const std::string s3 = DataLines(flashPieces, 4, name + "-s3");
    if (s3.rfind("S3", 0) != 0) {
      return {};
    }
    const auto path = folder_ / (name + ".mot");
    std::ofstream(path, std::ios::binary) << "S00600004844521B\n" << LowerCaseData(s3) << "S70500000000FA\n";
    return path;
  }

  // srec_cat's image of [low, high) of `file`, 0xFF where it has no data.
  std::vector<std::uint8_t> Image(const std::filesystem::path& file, std::uint32_t low, std::uint32_t high) const {
    const auto binary = folder_ / ("image-" + Hex(low) + ".bin");
    if (RunSrecCat({file.string(), "-fill", "0xFF", Hex(low), Hex(high), "-crop", Hex(low), Hex(high), "-offset",
                    "-" + Hex(low), "-o", binary.string(), "-binary"},
                   Log()) != 0) {
      return {};
    }
    return ReadBytes(binary);
  }

 private:
  std::filesystem::path folder_;
};

// The pieces of the cross-check files and the blocks they touch: a hole in
// block 0, records across blocks 0/1, 15/16 and the 4 KB blocks 21/22, and a
// piece alone in block 3.
inline std::vector<Piece> CrossCheckPieces() {
  return {{0x10000000, 0x3000}, {0x10005000, 0x100}, {0x1000FFF0, 0x40},
          {0x10035000, 0x123},  {0x100F7FF0, 0x20},  {0x40001F00, 0x300}};
}
inline std::vector<int> CrossCheckBlocks() {
  return {0, 1, 3, 15, 16, 21, 22};
}

}  // namespace firmtest
