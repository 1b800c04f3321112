/*
 * Builds scanner command errors from request blocks, sense data, codes or text, and turns them
 * into operator messages. ComposeText picks the message from the record's shape and request
 * status, looks up SCSI sense in a fixed table, and appends any detail text. what() runs it
 * without translation, while GetErrorText runs it through LocText.
 */
#include "link/CCmdError.h"

#include <algorithm>
#include <cstdio>
#include <string_view>
#include <utility>

#include "base/Localisation.h"

namespace {

using Translate = std::string (*)(std::string_view);

std::string AsIs(std::string_view text) {
  return std::string(text);
}

// The fixed message of a SCSI record, or nullptr when the sense key belongs
// to the keys whose unknown values are shown with their numbers.
const char* FixedMessage(std::uint8_t senseKey, std::uint16_t ascAscq) {
  struct Entry {
    std::uint8_t key;
    std::uint16_t ascAscq;
    const char* message;
  };
  static constexpr Entry kTable[] = {
      {3, 0x8001, "Scanner cover is open."},
      {3, 0x8000, "Paper jammed in scanner; clear paper and continue."},
      {3, 0x8002, "Paper jammed in scanner; clear paper and continue."},
      {3, 0x3A00, "No page was found in the feeder."},
      {3, 0x6000, "Lamp was over."},
      {5, 0x1A00, "Paramater list length error."},
      {5, 0x2000, "Invalid operation code"},
      {5, 0x2400, "Invalid cdb"},
      {5, 0x2600, "Invalid field in parameter list."},
      {5, 0x2C00, "Command sequence error."},
      {5, 0x2C01, "Too many Windows specified."},
      {5, 0x3A00, "No page was found in the feeder."},
  };
  // Checked before the table, so key 4 gives this message whatever its ASC and ASCQ.
  if (senseKey == 4) {
    return "Scanner hardware problem.";
  }
  for (const auto& entry : kTable) {
    if (entry.key == senseKey && entry.ascAscq == ascAscq) {
      return entry.message;
    }
  }
  // Unknown values of keys 3 and 5 return nullptr so that ComposeText prints the numbers. For
  // example, key 5 with 0x2401 becomes "Unknown error. 5-36-1".
  if (senseKey == 3 || senseKey == 5) {
    return nullptr;
  }
  return "Unknown error.";
}

std::string ComposeText(const CCmdError& error, Translate translate) {
  std::string text;
  if (error.IsScsiError()) {
    const auto status = error.RequestStatus();
    if (status == CCmdError::kStatusNoDevice) {
      text = translate(CCmdError::kScannerNotAnsweringText);
    } else if (status != CCmdError::kStatusDone && status != CCmdError::kStatusDoneWithError) {
      // Reached for any status other than no-device, 1 or 4; only statuses 1 and 4 lead to the
      // sense lookup.
      text = translate("Unknown error.");
    } else if (const char* fixed = FixedMessage(error.SenseKey(), error.AscAscq())) {
      text = translate(fixed);
    } else {
      char buffer[64];
      // This text is not translated; the three values are printed in decimal after the English
      // prefix.
      std::snprintf(buffer, sizeof buffer, "Unknown error. %d-%d-%d", error.SenseKey(), error.Asc(), error.Ascq());
      text = buffer;
    }
  } else if (!error.MessageText().empty()) {
    text = error.MessageText();
  } else {
    text = translate("Unknown error.");
  }
  if (!error.DetailText().empty()) {
    text += " - ";
    text += error.DetailText();
  }
  return text;
}

}  // namespace

CCmdError::CCmdError(const RequestBlock& requestBlock) : CMsgBuffer(requestBlock.data(), requestBlock.size()) {}

CCmdError::CCmdError(const std::uint8_t* sense, std::size_t length) : CMsgBuffer(kRecordSize) {
  SetByte(kStatusOffset, kStatusDoneWithError);
  if (sense != nullptr) {
    // At most 16 sense bytes are copied to offset 64. The status is set to 4 beforehand so that
    // ComposeText looks up the sense.
    std::copy_n(sense, std::min(length, kSenseSize), Data() + kSenseOffset);
  }
}

CCmdError::CCmdError(std::uint32_t code) : CMsgBuffer(4) {
  SetU32(0, code);
}

CCmdError::CCmdError(std::string text) : messageText_(std::move(text)) {}

CCmdError CCmdError::ScannerNotAnswering() {
  return CCmdError(LocText(kScannerNotAnsweringText));
}

CCmdError CCmdError::FromRequestBlock(const std::uint8_t* block, std::size_t length) {
  // The record is value-initialised, so a null block or one shorter than 80 bytes leaves the rest
  // zero. A status of 0 then gives the generic text.
  RequestBlock record{};
  if (block != nullptr) {
    std::copy_n(block, std::min(length, kRecordSize), record.begin());
  }
  return CCmdError(record);
}

const char* CCmdError::what() const noexcept {
  // The text is stored in the mutable whatText_ so the returned pointer stays valid until the next
  // call. The catch keeps the noexcept promise if building the string throws.
  try {
    whatText_ = ComposeText(*this, AsIs);
    return whatText_.c_str();
  } catch (...) {
    return "scanner command error";
  }
}

CCmdError::SenseData CCmdError::Sense() const {
  SenseData sense{};
  if (IsScsiError()) {
    std::copy_n(Data() + kSenseOffset, kSenseSize, sense.begin());
  }
  return sense;
}

std::uint32_t CCmdError::Information() const {
  const auto sense = Sense();
  // Big-endian: sense bytes 3..6 of 00 00 01 00 give 256.
  return (std::uint32_t{sense[3]} << 24) | (std::uint32_t{sense[4]} << 16) | (std::uint32_t{sense[5]} << 8) | sense[6];
}

bool CCmdError::Matches(std::uint8_t senseKey, std::uint8_t asc, std::uint8_t ascq) const {
  // IsScsiError is checked because Sense() is all zeros for other shapes, which would match a
  // query for key 0.
  return IsScsiError() && SenseKey() == senseKey && Asc() == asc && Ascq() == ascq;
}

bool CCmdError::Matches(std::uint8_t senseKey, std::uint16_t ascAscq) const {
  return IsScsiError() && SenseKey() == senseKey && AscAscq() == ascAscq;
}

void CCmdError::SetDetailText(std::string detail) {
  detailText_ = std::move(detail);
}

std::string CCmdError::GetErrorText() const {
  return ComposeText(*this, [](std::string_view text) { return LocText(text); });
}

std::string GetErrorText(const CCmdError& error) {
  return error.GetErrorText();
}
