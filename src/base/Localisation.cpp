#include "base/Localisation.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <shared_mutex>

#include "base/CLocText.h"
#include "base/Product.h"
#include "platform/Directories.h"

namespace {

constexpr unsigned kEnglishUnitedStates = 1033;
constexpr const char* kFontKey = "MS Sans Serif/8";
constexpr int kDefaultFontPointSize = 8;
constexpr long kLargestFontPointSize = 1000;

// The process-wide table. It is read once and then only looked up; the lock
// lets worker threads look texts up while another thread reads the file.
// `searched` remembers that the search paths were tried, found or not: the
// search touches the disk several times, and lookups come by the thousand
// (one per progress text), so a missing file is not looked for again.
struct LocState {
  std::shared_mutex lock;
  std::atomic<bool> searched{false};
  CLocText table;
};

LocState& State() {
  static LocState state;
  return state;
}

std::atomic<unsigned> g_language{kEnglishUnitedStates};

bool LoadFirstFile(CLocText& table) {
  for (const auto& path : LocFileSearchPaths()) {
    CLocText candidate;
    if (candidate.Load(path)) {
      table = std::move(candidate);
      return true;
    }
  }
  return false;
}

void EnsureLoaded() {
  LocState& state = State();
  if (state.searched.load(std::memory_order_acquire)) {
    return;
  }
  std::unique_lock lock(state.lock);
  if (state.searched.load(std::memory_order_relaxed)) {
    return;
  }
  LoadFirstFile(state.table);
  state.searched.store(true, std::memory_order_release);
}

std::string Lookup(std::string_view key) {
  LocState& state = State();
  std::shared_lock lock(state.lock);
  return state.table.Lookup(key, g_language.load(std::memory_order_relaxed));
}

}  // namespace

void SetLocLanguage(unsigned languageId) {
  g_language.store(languageId, std::memory_order_relaxed);
}

unsigned GetLocLanguage() {
  return g_language.load(std::memory_order_relaxed);
}

std::size_t GetLocTextLength(const char* key) {
  if (key == nullptr) {
    return 0;
  }
  EnsureLoaded();
  return Lookup(key).size();
}

char* GetLocText(char* buffer, const char* key) {
  if (buffer == nullptr) {
    return buffer;
  }
  const std::string text = key == nullptr ? std::string{} : Lookup(key);
  std::memcpy(buffer, text.c_str(), text.size() + 1);
  return buffer;
}

std::string LocText(std::string_view english) {
  EnsureLoaded();
  return Lookup(english);
}

bool LoadLocFile() {
  LocState& state = State();
  std::unique_lock lock(state.lock);
  state.searched.store(true, std::memory_order_release);
  return LoadFirstFile(state.table);
}

std::vector<std::filesystem::path> LocFileSearchPaths() {
  std::vector<std::filesystem::path> paths;
  if (const char* named = std::getenv("LUMO_LOC_FILE"); named != nullptr && *named != '\0') {
    paths.emplace_back(named);
  }
  const std::filesystem::path current = platform::directories::CurrentDirectory();
  paths.push_back(current / (std::string(product::kProgramName) + ".LOC"));
  paths.push_back(current / product::kFamilyLocFile);
  const std::filesystem::path program = platform::directories::ProgramPath();
  if (!program.empty()) {
    paths.push_back(program.parent_path() / ".." / "share" / "lumotool" / product::kFamilyLocFile);
  }
  return paths;
}

void ResetLocTextForTests() {
  LocState& state = State();
  std::unique_lock lock(state.lock);
  state.table.Clear();
  state.searched.store(false, std::memory_order_release);
}

LocFont GetLocDialogFont() {
  const std::string text = LocText(kFontKey);
  LocFont font;
  const std::size_t slash = text.find('/');
  font.face = text.substr(0, slash);
  if (slash != std::string::npos) {
    const long size = std::strtol(text.c_str() + slash + 1, nullptr, 10);
    // A size that doesn't read as a sensible number would give an unusable
    // font; the template's size stands instead.
    font.pointSize = size > 0 && size <= kLargestFontPointSize ? static_cast<int>(size) : kDefaultFontPointSize;
  }
  return font;
}
