/*
 * Owns one zero-filled byte array that can grow, shrink within its capacity or drop to nothing.
 * Growth allocates exactly the requested size and is refused above AllocationLimit, and Detach and
 * Attach move the array between blocks without copying.
 */
#include "base/CMemoryBlock.h"

#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <utility>

std::size_t CMemoryBlock::AllocationLimit() {
  // Computed once, on the first call: physical pages times page size, or 4 GiB when sysconf cannot
  // tell.
  static const std::size_t limit = [] {
    const long pages = ::sysconf(_SC_PHYS_PAGES);
    const long pageSize = ::sysconf(_SC_PAGESIZE);
    if (pages <= 0 || pageSize <= 0) {
      return static_cast<std::size_t>(1) << 32;
    }
    return static_cast<std::size_t>(pages) * static_cast<std::size_t>(pageSize);
  }();
  return limit;
}

bool CMemoryBlock::Resize(std::size_t size) {
  if (size == 0) {
    data_.reset();
    size_ = 0;
    capacity_ = 0;
    return true;
  }
  if (size <= capacity_) {
    // Regrowing inside the old capacity zeroes the gap: with capacity 100 and size 40, Resize(60)
    // zeroes bytes 40 to 59.
    if (size > size_) {
      std::memset(data_.get() + size_, 0, size - size_);
    }
    size_ = size;
    return true;
  }
  if (size > AllocationLimit()) {
    return false;
  }
  std::unique_ptr<std::uint8_t[]> grown(new (std::nothrow) std::uint8_t[size]);
  if (!grown) {
    return false;
  }
  if (size_ > 0) {
    std::memcpy(grown.get(), data_.get(), size_);
  }
  std::memset(grown.get() + size_, 0, size - size_);
  data_ = std::move(grown);
  size_ = size;
  capacity_ = size;
  return true;
}

CMemoryBlock::Contents CMemoryBlock::Detach() {
  Contents contents{std::move(data_), size_, capacity_};
  size_ = 0;
  capacity_ = 0;
  return contents;
}

void CMemoryBlock::Attach(Contents contents) {
  data_ = std::move(contents.data);
  size_ = data_ ? contents.size : 0;
  capacity_ = data_ ? std::max(contents.capacity, size_) : 0;
}

void CMemoryBlock::Fill(std::uint8_t value) {
  if (size_ > 0) {
    std::memset(data_.get(), value, size_);
  }
}
