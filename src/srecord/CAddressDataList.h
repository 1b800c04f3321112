#pragma once

#include <cstddef>
#include <filesystem>
#include <list>
#include <memory>

#include "srecord/CAddressData.h"

// The records of an S-record file, one per line, in file order. The list
// owns its records: removing one deletes it, and so does destroying the list.
class CAddressDataList {
 public:
  using Records = std::list<std::unique_ptr<CAddressData>>;
  using iterator = Records::iterator;
  using const_iterator = Records::const_iterator;

  CAddressDataList() = default;
  CAddressDataList(const CAddressDataList&) = delete;
  CAddressDataList& operator=(const CAddressDataList&) = delete;
  CAddressDataList(CAddressDataList&&) noexcept = default;
  CAddressDataList& operator=(CAddressDataList&&) noexcept = default;
  ~CAddressDataList() = default;

  // Appends one record for every line of the file (CR LF or LF line ends)
  // and returns the data bytes the appended lines hold (the sum of their
  // GetTextByteCount()). Lines are only split up here; DecodeData() or
  // DecodeAll() checks them. Throws SRecordError (kCannotOpen, kCannotRead,
  // with the system's error number) when the file cannot be read; the list
  // is then unchanged.
  std::size_t Load(const std::filesystem::path& path);

  // Decodes every record in list order; throws the SRecordError of the
  // first bad line. Call it before any byte of the file is used.
  void DecodeAll();

  void AddTail(std::unique_ptr<CAddressData> record);
  // Removes and deletes the record at `position`; returns the one after it.
  iterator RemoveAt(iterator position);
  void RemoveAll() { records_.clear(); }

  std::size_t GetCount() const { return records_.size(); }
  bool IsEmpty() const { return records_.empty(); }

  iterator begin() { return records_.begin(); }
  iterator end() { return records_.end(); }
  const_iterator begin() const { return records_.begin(); }
  const_iterator end() const { return records_.end(); }

 private:
  Records records_;
};
