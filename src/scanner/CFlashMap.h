#pragma once

#include <cstdint>
#include <stdexcept>

// Thrown when a flash block is asked for that the map does not have.
class NoSuchFlashBlock : public std::out_of_range {
 public:
  explicit NoSuchFlashBlock(int index);
  int Index() const { return index_; }

 private:
  int index_;
};

// The scanner's flash erase blocks: start address and size of each block,
// index 0 upwards. A walk over the blocks starts at index 0 and stops at the
// first index whose size is 0.
class CFlashMap {
 public:
  CFlashMap() = default;
  CFlashMap(const CFlashMap&) = delete;
  CFlashMap& operator=(const CFlashMap&) = delete;
  virtual ~CFlashMap();

  // Start address of block `index`; throws NoSuchFlashBlock when the block
  // has size 0 (no such block, or the end marker).
  virtual std::uint32_t GetBlockAddress(int index) const = 0;
  // Size of block `index` in bytes; 0 when there is no such block.
  virtual std::uint32_t GetBlockSize(int index) const = 0;
  // The lead block holds the start of the main program: the firmware load
  // erases it first so that a broken load cannot leave a half-old program
  // that still starts.
  virtual std::uint32_t GetLeadBlockAddress() const = 0;
  virtual std::uint32_t GetLeadBlockSize() const = 0;
  // True for lead address <= address <= lead address + lead size. The first
  // address after the block counts as inside.
  virtual bool IsInLeadBlock(std::uint32_t address) const = 0;
};
