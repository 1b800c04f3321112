#include "platform/aspi/SgSystem.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <system_error>

namespace platform::aspi {
namespace {

// The number after "sg", or -1 for any other name.
long NodeNumber(const std::string& name) {
  if (name.size() < 3 || name.compare(0, 2, "sg") != 0) {
    return -1;
  }
  long number = 0;
  for (std::size_t i = 2; i < name.size(); ++i) {
    if (name[i] < '0' || name[i] > '9' || number > 1000000) {
      return -1;
    }
    number = number * 10 + (name[i] - '0');
  }
  return number;
}

}  // namespace

std::vector<std::string> SgSystem::ListNodes() const {
  std::vector<std::pair<long, std::string>> found;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator("/dev", error)) {
    const long number = NodeNumber(entry.path().filename().string());
    if (number >= 0) {
      found.emplace_back(number, entry.path().string());
    }
  }
  std::sort(found.begin(), found.end());
  std::vector<std::string> nodes;
  for (auto& node : found) {
    nodes.push_back(std::move(node.second));
  }
  return nodes;
}

int SgSystem::Open(const std::string& path) {
  // SG_IO blocks on the request whatever O_NONBLOCK says; the flag only keeps
  // the open itself from waiting for an exclusive user.
  return ::open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
}

void SgSystem::Close(int descriptor) {
  ::close(descriptor);
}

int SgSystem::Ioctl(int descriptor, unsigned long request, void* argument) {
  // No retry on EINTR: an interrupted SG_IO may already have reached the
  // device, and sending a read twice would lose data.
  return ::ioctl(descriptor, request, argument) < 0 ? errno : 0;
}

}  // namespace platform::aspi
