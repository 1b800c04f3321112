/*
 * Changes named 32-bit fields in the scanner's two service data pages by read-modify-write: each
 * writer fetches the whole page from CScanner, sets only the given offsets, writes the page back
 * and then reads it again, so callers get the scanner's own values. Counter names map to
 * first-page offsets through kEditableCounters. Sleep mode and maximum document length sit on the
 * second page and share one private write helper. Parsing a typed counter and formatting a length
 * do not touch the scanner.
 */
#include "scanner/MaintenanceValues.h"

#include <cstdio>

#include "scanner/CScanner.h"
#include "scanner/NumberText.h"

namespace maintenance {

std::optional<std::size_t> CounterOffset(std::string_view name) {
  // The alias is checked before the table, so "jam" and "jam1" both give kJamP01; an unknown name
  // gives nullopt.
  if (name == "jam") {
    return kJamP01;
  }
  for (const auto& field : kEditableCounters) {
    if (name == field.name) {
      return field.offset;
    }
  }
  return std::nullopt;
}

std::uint32_t RollerCount(const CServiceData& page) {
  // Example: feed 1200 and replacement 1 at 1000 give 200; only replacement 1 takes part.
  return page.GetU32(kFeedCount) - page.GetU32(kReplacement1);
}

std::optional<std::uint32_t> ParseCounter(std::string_view text) {
  // The bound 0xFFFFFFFF keeps the narrowing cast below lossless.
  const auto value = numbertext::ParseUnsigned(text, 0xFFFFFFFFu);
  if (!value) {
    return std::nullopt;
  }
  return static_cast<std::uint32_t>(*value);
}

CServiceData WriteCounters(CScanner& scanner, std::span<const CounterValue> values) {
  CServiceData page = scanner.ReadServiceData();
  for (const auto& [offset, value] : values) {
    page.SetU32(offset, value);
  }
  scanner.WriteServiceData(page);
  // The returned page comes from a second read, not from the edited copy.
  return scanner.ReadServiceData();
}

CServiceData ResetRollerCount(CScanner& scanner) {
  CServiceData page = scanner.ReadServiceData();
  const std::uint32_t feed = page.GetU32(kFeedCount);
  // All three replacement counters take the same feed value, so RollerCount gives 0 right after
  // the write.
  for (const std::size_t offset : {kReplacement1, kReplacement2, kReplacement3}) {
    page.SetU32(offset, feed);
  }
  scanner.WriteServiceData(page);
  return scanner.ReadServiceData();
}

std::string WriteSerialNumber(CScanner& scanner, std::string_view text) {
  scanner.SetSerialNumber(text);
  return scanner.GetSerialNumber();
}

bool IsSleepOn(std::uint32_t setting) {
  return setting != 0;
}

std::uint32_t ReadSleepSetting(CScanner& scanner) {
  return scanner.ReadServiceData2().GetU32(kSleepSetting);
}

namespace {

std::uint32_t WriteSetting(CScanner& scanner, std::size_t offset, std::uint32_t value) {
  CServiceData page = scanner.ReadServiceData2();
  page.SetU32(offset, value);
  scanner.WriteServiceData2(page);
  // The result is the field from a fresh read of the second page.
  return scanner.ReadServiceData2().GetU32(offset);
}

}  // namespace

std::uint32_t WriteSleepMode(CScanner& scanner, bool on) {
  return WriteSetting(scanner, kSleepSetting, on ? kSleepOnValue : 0);
}

std::uint32_t ReadMaxDocumentLength(CScanner& scanner) {
  return scanner.ReadServiceData2().GetU32(kMaxDocumentLength);
}

std::uint32_t WriteMaxDocumentLength(CScanner& scanner, std::uint32_t micrometres) {
  return WriteSetting(scanner, kMaxDocumentLength, micrometres);
}

std::string LengthText(std::uint32_t micrometres) {
  char text[32];
  // Example: 1000000 gives "1000.0(mm)"; the longest possible text fits easily in 32 bytes.
  std::snprintf(text, sizeof text, "%0.1f(mm)", static_cast<double>(micrometres) / 1000.0);
  return text;
}

}  // namespace maintenance
