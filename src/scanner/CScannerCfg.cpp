/*
 * Describes scanner configuration values and fetches and stores them with the scanner's vendor
 * data command. Each item keeps its value as 1 to 8 big-endian bytes, and Value and SetValue turn
 * those bytes into a number and back. Read replaces the bytes with the scanner's answer and marks
 * the item known. Write sends the bytes and then calls Read, so Data() always ends up as the
 * scanner's copy. The list is built from a fixed table, and every item uses the same vendor code
 * for reading and for writing.
 */
#include "scanner/CScannerCfg.h"

#include <cstdio>
#include <stdexcept>
#include <utility>

#include "base/Localisation.h"
#include "scanner/CScanner.h"
#include "scanner/NumberText.h"

namespace {

// Every fixed item uses this code both for reading and for writing; only the parameter numbers
// differ between items.
constexpr std::uint8_t kConfigCode = 0x80;

struct FixedItem {
  const char* name;
  std::uint32_t readParameter;
  std::uint32_t writeParameter;
  std::size_t size;
};

// Each entry gives the name, the read parameter, the write parameter and the byte count;
// DFD_CUR_DAC is the only one-byte item.
constexpr FixedItem kFixedItems[] = {
    {"SR_SLICE", 0x9E, 0xA8, 2},         {"SR_TARGET", 0x9F, 0xA9, 2},    {"SR_RANGE", 0xA0, 0xAA, 2},
    {"SR_POWER_ON", 0xA1, 0xAB, 2},      {"DFD_SR_SLICE", 0xA2, 0xAC, 2}, {"DFD_SR_PAPER_DETECT", 0xA3, 0xAD, 2},
    {"DFD_CHATA", 0xA4, 0xAE, 2},        {"DFD_PAPER", 0xA5, 0xAF, 2},    {"DFD_UPPER_LIMIT", 0xA6, 0xB0, 2},
    {"DFD_DETECT_SLICE", 0xA7, 0xB1, 2}, {"DFD_CUR_DAC", 0x50, 0x51, 1},
};

}  // namespace

CScannerCfg::CScannerCfg(std::string name, std::uint8_t readCode, std::uint32_t readParameter, std::uint8_t writeCode,
                         std::uint32_t writeParameter, std::size_t size, EditorKind editor)
    : name_(std::move(name)),
      readCode_(readCode),
      readParameter_(readParameter),
      writeCode_(writeCode),
      writeParameter_(writeParameter),
      editor_(editor),
      data_(size, 0) {
  // A size outside 1 to kMaxBytes is rejected before the object exists, so Value() never has to
  // fold more than 64 bits.
  if (size == 0 || size > kMaxBytes) {
    throw std::invalid_argument("a configuration item holds 1 to 8 bytes");
  }
}

void CScannerCfg::SetData(const std::vector<std::uint8_t>& bytes) {
  if (bytes.size() != data_.size()) {
    throw std::invalid_argument("configuration item " + name_ + " holds " + std::to_string(data_.size()) + " bytes");
  }
  data_ = bytes;
}

std::uint64_t CScannerCfg::Value() const {
  std::uint64_t value = 0;
  for (const std::uint8_t byte : data_) {
    // The bytes are folded most significant first: 01 2C gives 0x012C, which is 300.
    value = (value << 8) | byte;
  }
  return value;
}

std::uint64_t CScannerCfg::MaxValue() const {
  return numbertext::MaxOfBytes(data_.size());
}

void CScannerCfg::SetValue(std::uint64_t value) {
  if (value > MaxValue()) {
    throw std::invalid_argument("value too large for configuration item " + name_);
  }
  // Counting i down from Size() to 0 avoids unsigned wrap. For example, 300 in two bytes stores 2C
  // at index 1, then 01 at index 0.
  for (std::size_t i = data_.size(); i-- > 0;) {
    data_[i] = static_cast<std::uint8_t>(value & 0xFF);
    value >>= 8;
  }
}

std::string CScannerCfg::StatusLine() const {
  std::string line = name_ + " : ";
  for (const std::uint8_t byte : data_) {
    char hex[4];
    std::snprintf(hex, sizeof hex, "%02X ", byte);
    line += hex;
  }
  return line;
}

void CScannerCfg::Read(CScanner& scanner) {
  // The answer goes into a fresh buffer. If ReadVendorData throws, the assignment below never
  // runs, so data_ and known_ keep their earlier state.
  std::vector<std::uint8_t> bytes(data_.size(), 0);
  scanner.ReadVendorData(readCode_, readParameter_, bytes.data(), bytes.size());
  data_ = std::move(bytes);
  known_ = true;
}

void CScannerCfg::Write(CScanner& scanner) {
  scanner.WriteVendorData(writeCode_, writeParameter_, data_.data(), data_.size());
  // The read-back only runs when the write returned. It leaves Data() holding what the scanner
  // reports and sets IsKnown().
  Read(scanner);
}

CScannerCfgList CScannerCfgList::Build() {
  CScannerCfgList list;
  // The table order becomes the order in which the items are offered. Every item gets the default
  // value editor.
  for (const FixedItem& item : kFixedItems) {
    list.items_.emplace_back(LocText(item.name), kConfigCode, item.readParameter, kConfigCode, item.writeParameter,
                             item.size);
  }
  return list;
}

// The search is linear and returns the first exact match. It compares against the localised names
// that Build stored, not against the table's raw names.
CScannerCfg* CScannerCfgList::Find(std::string_view name) {
  for (CScannerCfg& item : items_) {
    if (item.Name() == name) {
      return &item;
    }
  }
  return nullptr;
}
