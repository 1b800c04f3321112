#include "link/CLibrary.h"

#include <dlfcn.h>
#include <link.h>

#include <algorithm>
#include <cstring>

#include "base/Log.h"
#include "platform/Directories.h"

namespace {

// Copies text with a terminator, cut to the buffer; the characters copied.
std::size_t CopyText(const std::string& text, char* buffer, std::size_t size) {
  if (buffer == nullptr || size == 0) {
    return 0;
  }
  const std::size_t count = std::min(text.size(), size - 1);
  std::memcpy(buffer, text.data(), count);
  buffer[count] = '\0';
  return count;
}

}  // namespace

CLibrary::~CLibrary() {
  CLibrary::Free();
}

CLibrary::Handle CLibrary::Load(const std::string& fileName) {
  CLibrary::Free();
  handle_ = ::dlopen(fileName.c_str(), RTLD_NOW | RTLD_LOCAL);
  return handle_;
}

void CLibrary::Free() {
  if (handle_ != nullptr) {
    ::dlclose(handle_);
    handle_ = nullptr;
  }
}

void* CLibrary::GetProc(const std::string& name) const {
  return handle_ == nullptr ? nullptr : ::dlsym(handle_, name.c_str());
}

std::string CLibrary::ModulePath() const {
  if (handle_ != nullptr) {
    link_map* map = nullptr;
    if (::dlinfo(handle_, RTLD_DI_LINKMAP, &map) == 0 && map != nullptr && map->l_name != nullptr &&
        map->l_name[0] != '\0') {
      return map->l_name;
    }
  }
  // No module, or the handle of the program itself.
  return platform::directories::ProgramPath().string();
}

std::size_t CLibrary::GetModulePath(char* buffer, std::size_t size) const {
  return CopyText(ModulePath(), buffer, size);
}

bool CLibrary::GetFileVersion(char* buffer, std::size_t max) const {
  const std::string version = GetFileVersionText(ModulePath());
  if (version.empty() || buffer == nullptr || max == 0) {
    return false;
  }
  CopyText(version, buffer, max);
  return true;
}

bool CLibrary::GetLegalCopyright(char* buffer, std::size_t max) const {
  CopyText({}, buffer, max);
  return false;
}

bool CLibrary::Attach(Handle handle) {
  if (handle_ != nullptr) {
    return false;
  }
  handle_ = handle;
  return true;
}

CLibrary::Handle CLibrary::Detach() {
  Handle handle = handle_;
  handle_ = nullptr;
  return handle;
}
