#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <vector>

// A per-pixel sum buffer: one unsigned 32-bit sum per pixel and the number
// of lines added into the sums. After Average() each value is a mean and
// the count is 1. Sums are 32-bit so that many 12-bit lines fit (captures
// add 8 to 64 lines). The buffer is a value: copying copies values and count.
class CSumBuf {
 public:
  // Modes of Resize when the buffer shrinks.
  enum ResizeMode : int { kResizeFirst = 0, kResizeMean = 1, kResizeMax = 2, kResizeMin = 3, kResizeMaxMinPairs = 4 };

  CSumBuf() = default;
  explicit CSumBuf(std::size_t size) : values_(size, 0) {}
  CSumBuf(const CSumBuf&) = default;
  CSumBuf& operator=(const CSumBuf&) = default;
  CSumBuf(CSumBuf&&) noexcept = default;
  CSumBuf& operator=(CSumBuf&&) noexcept = default;
  virtual ~CSumBuf() = default;

  // The array.
  std::size_t GetSize() const { return values_.size(); }
  bool IsEmpty() const { return values_.empty(); }
  // New values are 0.
  void SetSize(std::size_t size) { values_.resize(size, 0); }
  std::uint32_t* GetData() { return values_.data(); }
  const std::uint32_t* GetData() const { return values_.data(); }
  std::uint32_t& operator[](std::size_t index) { return values_[index]; }
  std::uint32_t operator[](std::size_t index) const { return values_[index]; }
  std::uint32_t GetAt(std::size_t index) const { return values_.at(index); }
  void SetAt(std::size_t index, std::uint32_t value) { values_.at(index) = value; }
  // Removes `count` values from `index` on (fewer at the end).
  void RemoveAt(std::size_t index, std::size_t count = 1);
  const std::vector<std::uint32_t>& Values() const { return values_; }
  auto begin() { return values_.begin(); }
  auto end() { return values_.end(); }
  auto begin() const { return values_.begin(); }
  auto end() const { return values_.end(); }

  std::int32_t GetCount() const { return count_; }
  void SetCount(std::int32_t count) { count_ = count; }

  bool operator==(const CSumBuf& other) const = default;

  // All values 0 and count 0.
  void Zero();
  void ClearCount() { count_ = 0; }
  void Copy(const CSumBuf& other) { *this = other; }

  // Adds `n` samples (at most the buffer's size) to the values; count + 1.
  void AddLine8(const std::uint8_t* data, std::size_t n);
  // AddLine8 for `lines` lines, `stride` bytes apart.
  void AddLines8(const std::uint8_t* data, std::size_t n, std::size_t stride, std::size_t lines);
  void AddLine16(const std::uint16_t* data, std::size_t n);
  // AddLine16 for `lines` lines, `stride` samples apart.
  void AddLines16(const std::uint16_t* data, std::size_t n, std::size_t stride, std::size_t lines);

  // Values += other's values (an empty buffer first takes the other's
  // size); count += other's count. Only the common length is added.
  void Add(const CSumBuf& other);
  // Each value less other's, 0 when other's is not smaller; count less
  // other's count, at least 1.
  void SubtractFloored(const CSumBuf& other);
  // Each value less other's, unsigned wrap-around; count unchanged.
  void Subtract(const CSumBuf& other);
  // Each value = floor when value < other + floor, else value - other.
  void SubtractWithFloor(const CSumBuf& other, std::uint32_t floor);

  // When count is not 1: each value = (value + count / 2) / count, then
  // count = 1. A count of 0 (or less) counts as 1.
  void Average();

  // Largest / smallest value and the index of its first occurrence. An empty
  // buffer gives 0 / 4294967295 and index 0.
  std::uint32_t GetMax(std::size_t* index = nullptr) const;
  std::uint32_t GetMin(std::size_t* index = nullptr) const;
  // The same over `length` values from `start` (a negative length: to the
  // end), clipped to the buffer.
  std::uint32_t GetMaxInRange(std::size_t start, std::ptrdiff_t length, std::size_t* index = nullptr) const;
  std::uint32_t GetMinInRange(std::size_t start, std::ptrdiff_t length, std::size_t* index = nullptr) const;

  // (sum + n * count / 2) / (n * count); 0 when n * count is not positive.
  std::uint32_t GetMean() const;

  void Multiply(std::uint32_t factor);
  // Divides every value by `divisor`; a divisor of 0 leaves the values.
  void Divide(std::uint32_t divisor);
  // Divides each value by the other's value at its index where that is
  // not 0.
  void DivideBy(const CSumBuf& other);
  void Reverse();

  // First half (size / 2 values) and the rest; both take the count.
  void SplitHalves(CSumBuf& first, CSumBuf& second) const;
  // Three thirds (size / 3 values each, the last one the rest); all take
  // the count.
  void SplitThirds(CSumBuf& a, CSumBuf& b, CSumBuf& c) const;
  // Values at even and odd indexes; both take the count.
  void SplitPairs(CSumBuf& even, CSumBuf& odd) const;
  // Values at indexes 3k, 3k + 1, 3k + 2; all take the count.
  void SplitTriplets(CSumBuf& a, CSumBuf& b, CSumBuf& c) const;
  // This = first's values followed by second's; count of `first`.
  void Join(const CSumBuf& first, const CSumBuf& second);
  // Appends the other's values; count unchanged.
  void Append(const CSumBuf& other);

  // Stretches (each value repeated) or shrinks (groups reduced by `mode`)
  // the buffer to `size` values, distributing like a line drawn from the
  // old to the new length. Unknown modes shrink like kResizeFirst.
  void Resize(std::size_t size, int mode);

  // The values as 4-byte little-endian integers. Returns false when the
  // file cannot be written (nothing is left behind then).
  bool SaveBinary(const std::filesystem::path& path) const;
  // Each value in decimal as a signed 32-bit number ("%d\n").
  bool SaveText(const std::filesystem::path& path) const;

  // How `items` items fall into `bins` bins: the count of every bin.
  static std::vector<std::size_t> Distribute(std::size_t bins, std::size_t items);

 private:
  std::vector<std::uint32_t> values_;
  std::int32_t count_ = 0;
};
