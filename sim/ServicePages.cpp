/*
 * Builds the factory service pages and reads or writes fields at fixed offsets in the counters and
 * settings pages through the Bytes helpers. The serial number is a zero-terminated text field
 * inside the counters page.
 */
#include "sim/ServicePages.h"

#include <algorithm>

#include "sim/Bytes.h"

namespace sim {

ServicePages ServicePages::Factory(const std::string& serialNumber) {
  ServicePages pages;
  // At most 15 characters are copied, so the 16-byte field always keeps a zero byte that ends the
  // text.
  std::copy_n(serialNumber.begin(), std::min(serialNumber.size(), kSerialNumberSize - 1),
              pages.counters.begin() + kSerialNumber);
  PutU32(pages.settings, kSleepTime, 10000);
  PutU32(pages.settings, kMaxDocumentLength, 355600);
  return pages;
}

std::uint32_t ServicePages::Counter(std::size_t offset) const {
  return GetU32(counters, offset);
}

void ServicePages::SetCounter(std::size_t offset, std::uint32_t value) {
  PutU32(counters, offset, value);
}

void ServicePages::Increment(std::size_t offset, std::uint32_t by) {
  // The sum is unsigned 32-bit, so a counter wraps to a small value past 4294967295.
  SetCounter(offset, Counter(offset) + by);
}

std::string ServicePages::SerialNumber() const {
  std::string text(counters.begin() + kSerialNumber, counters.begin() + kSerialNumber + kSerialNumberSize);
  // Cut at the first zero byte; a field with none yields all 16 characters.
  return text.substr(0, text.find('\0'));
}

std::uint32_t ServicePages::SleepTime() const {
  return GetU32(settings, kSleepTime);
}

std::uint32_t ServicePages::MaxDocumentLength() const {
  return GetU32(settings, kMaxDocumentLength);
}

}  // namespace sim
