#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

// A block of memory for large buffers (page images, column profiles). The
// memory can be handed from one block to another without copying.
class CMemoryBlock {
 public:
  // What Detach hands out and Attach takes over.
  struct Contents {
    std::unique_ptr<std::uint8_t[]> data;
    std::size_t size = 0;
    std::size_t capacity = 0;
  };

  CMemoryBlock() = default;
  CMemoryBlock(const CMemoryBlock&) = delete;
  CMemoryBlock& operator=(const CMemoryBlock&) = delete;
  CMemoryBlock(CMemoryBlock&&) noexcept = default;
  CMemoryBlock& operator=(CMemoryBlock&&) noexcept = default;
  ~CMemoryBlock() = default;

  // Grows (keeping the old contents, new bytes zero), shrinks within the
  // capacity, or frees everything when `size` is 0. Returns whether the size
  // is now `size`; when the memory cannot be had the block keeps what it had.
  bool Resize(std::size_t size);

  // Leaves the block empty and hands its memory to the caller.
  Contents Detach();
  // Frees what the block holds and takes over `contents`.
  void Attach(Contents contents);

  void Fill(std::uint8_t value);
  void Zero() { Fill(0); }

  std::uint8_t* GetData() { return data_.get(); }
  const std::uint8_t* GetData() const { return data_.get(); }
  std::size_t GetSize() const { return size_; }
  std::size_t GetCapacity() const { return capacity_; }

  // The largest single allocation a block attempts: the machine's physical
  // memory. Larger requests fail at once instead of driving the machine into
  // swapping (or the process into the out-of-memory killer).
  static std::size_t AllocationLimit();

 private:
  std::unique_ptr<std::uint8_t[]> data_;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
};
