/*
 * Keeps the sparse memory as 4096-byte pages created on first write and keyed by page number;
 * absent pages read as zero. Read and Write both split a range at page boundaries. The constructor
 * presets the two 16-bit front end registers with an ordinary Write.
 */
#include "sim/MemoryMap.h"

#include <algorithm>
#include <cstring>

namespace sim {

MemoryMap::MemoryMap() {
  const std::uint8_t portB[2] = {0x4C, 0x21};
  const std::uint8_t bypass[2] = {0x00, 0x00};
  Write(kShPortB, portB);
  Write(kBypassMode, bypass);
}

void MemoryMap::Read(std::uint32_t address, std::span<std::uint8_t> out) const {
  std::size_t done = 0;
  while (done < out.size()) {
    const std::uint64_t at = static_cast<std::uint64_t>(address) + done;
    // Reading 4 bytes at 1FFEh takes 2 bytes from page 1 at offset FFEh, then 2 bytes from page 2
    // at offset 0.
    const auto pageNumber = static_cast<std::uint32_t>(at / kPageSize);
    const std::size_t inPage = at % kPageSize;
    const std::size_t n = std::min(out.size() - done, kPageSize - inPage);
    const auto it = pages_.find(pageNumber);
    if (it == pages_.end()) {
      std::memset(out.data() + done, 0, n);
    } else {
      std::memcpy(out.data() + done, it->second->data() + inPage, n);
    }
    done += n;
  }
}

bool MemoryMap::Write(std::uint32_t address, std::span<const std::uint8_t> bytes) {
  // The pages a write would create are counted before anything is written, so a refused write
  // leaves memory unchanged.
  const std::uint64_t first = address / kPageSize;
  const std::uint64_t last =
      bytes.empty() ? first : (static_cast<std::uint64_t>(address) + bytes.size() - 1) / kPageSize;
  std::size_t missing = 0;
  for (std::uint64_t page = first; page <= last; ++page) {
    missing += pages_.count(static_cast<std::uint32_t>(page)) == 0 ? 1 : 0;
  }
  if (pages_.size() + missing > kMaxPages) {
    return false;
  }
  std::size_t done = 0;
  while (done < bytes.size()) {
    const std::uint64_t at = static_cast<std::uint64_t>(address) + done;
    const auto pageNumber = static_cast<std::uint32_t>(at / kPageSize);
    const std::size_t inPage = at % kPageSize;
    const std::size_t n = std::min(bytes.size() - done, kPageSize - inPage);
    auto& page = pages_[pageNumber];
    if (!page) {
      page = std::make_unique<Page>();
      // A new page starts zeroed, so its unwritten bytes still read 0.
      page->fill(0);
    }
    std::memcpy(page->data() + inPage, bytes.data() + done, n);
    done += n;
  }
  return true;
}

}  // namespace sim
