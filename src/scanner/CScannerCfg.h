#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class CScanner;

// One configuration value that the scanner's firmware keeps for its
// ultrasonic double-feed detection and its sensor ranges, read and written
// with the vendor data command under a parameter number of its own.
class CScannerCfg {
 public:
  enum EditorKind : std::uint32_t { kValueEditor = 0, kByteEditor = 1 };
  static constexpr std::size_t kMaxBytes = 8;

  CScannerCfg(std::string name, std::uint8_t readCode, std::uint32_t readParameter, std::uint8_t writeCode,
              std::uint32_t writeParameter, std::size_t size, EditorKind editor = kValueEditor);

  const std::string& Name() const { return name_; }
  std::uint8_t ReadCode() const { return readCode_; }
  std::uint32_t ReadParameter() const { return readParameter_; }
  std::uint8_t WriteCode() const { return writeCode_; }
  std::uint32_t WriteParameter() const { return writeParameter_; }
  EditorKind Editor() const { return editor_; }
  std::size_t Size() const { return data_.size(); }

  // The value as last read or set (big-endian bytes).
  const std::vector<std::uint8_t>& Data() const { return data_; }
  // `bytes` must have Size() bytes.
  void SetData(const std::vector<std::uint8_t>& bytes);
  std::uint64_t Value() const;
  // The largest value the item holds.
  std::uint64_t MaxValue() const;
  // `value` must be at most MaxValue().
  void SetValue(std::uint64_t value);
  // Whether Data() came from the scanner (a read or a write read back).
  bool IsKnown() const { return known_; }

  // The name, " : ", then each byte as two upper-case hexadecimal digits
  // followed by a blank: "SR_SLICE : 01 2C ".
  std::string StatusLine() const;

  void Read(CScanner& scanner);
  // Writes Data(), then reads it back.
  void Write(CScanner& scanner);

 private:
  std::string name_;
  std::uint8_t readCode_;
  std::uint32_t readParameter_;
  std::uint8_t writeCode_;
  std::uint32_t writeParameter_;
  EditorKind editor_;
  std::vector<std::uint8_t> data_;
  bool known_ = false;
};

// The configuration items of the scanner, in the order they are offered.
class CScannerCfgList {
 public:
  // The fixed list of this scanner family; each name passes through the
  // text localisation, so a translation file may rename it.
  static CScannerCfgList Build();

  std::vector<CScannerCfg>& Items() { return items_; }
  const std::vector<CScannerCfg>& Items() const { return items_; }
  bool IsEmpty() const { return items_.empty(); }
  // The item of exactly this name; null when there is none.
  CScannerCfg* Find(std::string_view name);

 private:
  std::vector<CScannerCfg> items_;
};
