/*
 * Parses the data pages the tool sends into window descriptors, raw copies of the mode, sensor and
 * light adjustment pages, and a measurement unit. A rejected page reports the offset of its first
 * bad byte. Every Apply method checks a page before storing any of it. Window descriptors are
 * parsed into a copy and committed only if all of them pass. Analog reads the sensor page once one
 * has arrived and the light adjustment page before that. PixelsFrom converts window units with the
 * current measurement unit.
 */
#include "sim/imaging/ScanSetup.h"

#include <algorithm>

namespace sim {

namespace {

std::uint16_t Be16(std::span<const std::uint8_t> b, std::size_t at) {
  // The value is big-endian; the caller must keep at + 1 inside the span.
  return static_cast<std::uint16_t>((b[at] << 8) | b[at + 1]);
}

std::uint32_t Be32(std::span<const std::uint8_t> b, std::size_t at) {
  return (static_cast<std::uint32_t>(b[at]) << 24) | (static_cast<std::uint32_t>(b[at + 1]) << 16) |
         (static_cast<std::uint32_t>(b[at + 2]) << 8) | b[at + 3];
}

constexpr std::size_t kWindowHeader = 8;
constexpr std::size_t kDescriptorBytes = 44;
constexpr std::uint16_t kMaxResolution = 1200;

std::array<std::uint8_t, ScanSetup::kModePageSize> ModePageTemplate(std::uint8_t code, std::uint8_t byte7) {
  std::array<std::uint8_t, ScanSetup::kModePageSize> page{};
  // The template holds the page code and length 14 in the same bytes ApplyModePage checks; byte 7
  // is 1 for the scan mode page and 0 for the others.
  page[4] = code;
  page[5] = 0x0E;
  page[7] = byte7;
  return page;
}

}  // namespace

ScanSetup::ScanSetup()
    : scanModePage_(ModePageTemplate(0x32, 0x01)),
      filterPage_(ModePageTemplate(0x36, 0x00)),
      additionalPage_(ModePageTemplate(0x30, 0x00)) {}

PageResult ScanSetup::ApplyWindowPage(std::span<const std::uint8_t> page) {
  if (page.size() < kWindowHeader + kDescriptorBytes) {
    return PageResult::Bad(0, "window page shorter than one descriptor");
  }
  // The descriptor length comes from header bytes 6 and 7 and may exceed 44; bytes past offset 43
  // are ignored.
  const std::size_t descriptorLength = Be16(page, 6);
  if (descriptorLength < kDescriptorBytes) {
    return PageResult::Bad(6, "window descriptor length below 44");
  }
  // Descriptors are parsed into a copy, so a rejected page leaves windows_ unchanged.
  std::array<WindowSetup, 2> updated = windows_;
  // Trailing bytes shorter than one descriptor are ignored; with length 44, both a 96-byte and a
  // 120-byte page hold two descriptors.
  for (std::size_t at = kWindowHeader; at + descriptorLength <= page.size(); at += descriptorLength) {
    const auto d = page.subspan(at, descriptorLength);
    if (d[0] > 1) {
      return PageResult::Bad(at, "window identifier other than 0 or 1");
    }
    WindowSetup w;
    w.defined = true;
    w.id = d[0];
    w.xResolution = Be16(d, 2);
    w.yResolution = Be16(d, 4);
    if (w.xResolution == 0 || w.xResolution > kMaxResolution) {
      return PageResult::Bad(at + 2, "X resolution out of range");
    }
    if (w.yResolution == 0 || w.yResolution > kMaxResolution) {
      return PageResult::Bad(at + 4, "Y resolution out of range");
    }
    w.left = Be32(d, 6);
    w.top = Be32(d, 10);
    w.width = Be32(d, 14);
    w.length = Be32(d, 18);
    w.composition = d[25];
    w.bitsPerPixel = d[26];
    w.rgbOrder = d[29];
    w.vendorFlag = d[42];
    // With a repeated id, the later descriptor wins.
    updated[w.id] = w;
  }
  windows_ = updated;
  return PageResult::Ok();
}

PageResult ScanSetup::ApplyModePage(std::span<const std::uint8_t> page) {
  if (page.size() < kModePageSize) {
    return PageResult::Bad(0, "mode page shorter than 20 bytes");
  }
  // The top two bits of byte 4 are masked off before the code is compared.
  const std::uint8_t code = page[4] & 0x3F;
  // The imprinter page is handled before the length-14 check because its length byte is 84; it is
  // accepted but not stored.
  if (code == 0x34) {
    // The imprinter page does not change the image.
    return page[5] == 0x54 ? PageResult::Ok() : PageResult::Bad(5, "imprinter page length other than 84");
  }
  if (page[5] != 0x0E) {
    return PageResult::Bad(5, "mode page length other than 14");
  }
  std::array<std::uint8_t, kModePageSize>* target = nullptr;
  switch (code) {
    case 0x32:
      target = &scanModePage_;
      break;
    case 0x36:
      target = &filterPage_;
      break;
    case 0x30:
      target = &additionalPage_;
      break;
    default:
      return PageResult::Bad(4, "unknown mode page code");
  }
  // Only the first 20 bytes are stored, byte 4 exactly as sent, and a longer page is cut.
  std::copy_n(page.begin(), kModePageSize, target->begin());
  return PageResult::Ok();
}

PageResult ScanSetup::ApplySensorPage(std::span<const std::uint8_t> page) {
  if (page.size() < kSensorPageSize) {
    return PageResult::Bad(0, "sensor setting page shorter than 40 bytes");
  }
  std::copy_n(page.begin(), kSensorPageSize, sensorPage_.begin());
  // From now on, Analog reads the sensor page instead of the light adjustment page.
  sensorPageReceived_ = true;
  return PageResult::Ok();
}

PageResult ScanSetup::ApplyLightAdjustPage(std::span<const std::uint8_t> page) {
  if (page.size() < kLightAdjustPageSize) {
    return PageResult::Bad(0, "light adjustment page shorter than 176 bytes");
  }
  std::copy_n(page.begin(), kLightAdjustPageSize, lightAdjustPage_.begin());
  return PageResult::Ok();
}

void ScanSetup::RestoreLightAdjustPage(const std::array<std::uint8_t, kLightAdjustPageSize>& page) {
  lightAdjustPage_ = page;
}

PageResult ScanSetup::ApplyMeasurementUnitPage(std::span<const std::uint8_t> page) {
  if (page.size() < kMeasurementUnitPageSize) {
    return PageResult::Bad(0, "measurement unit list shorter than 12 bytes");
  }
  // The page code is in byte 4 and the divisor in bytes 8 and 9.
  if ((page[4] & 0x3F) != 0x03) {
    return PageResult::Bad(4, "page code other than 3");
  }
  const std::uint16_t divisor = Be16(page, 8);
  // A divisor of 0 is refused because PixelsFrom divides by it.
  if (divisor == 0) {
    return PageResult::Bad(8, "measurement unit divisor 0");
  }
  measurementUnit_ = divisor;
  return PageResult::Ok();
}

SideAnalog ScanSetup::Analog(Side side) const {
  SideAnalog analog;
  if (sensorPageReceived_) {
    // The front side uses bytes 0 to 19 and the back side bytes 20 to 39.
    const std::span<const std::uint8_t> block(sensorPage_.data() + (side == Side::Front ? 0 : 20), 20);
    // Each block holds segment gains in bytes 0 to 2, segment offsets in 4 to 6, LED on-times in 8
    // to 13 and opposite LEDs in 14 to 19.
    for (int i = 0; i < 3; ++i) {
      analog.gain[i] = block[i];
      analog.offset[i] = block[4 + i];
      analog.led[i] = Be16(block, 8 + 2 * i);
      analog.oppositeLed[i] = Be16(block, 14 + 2 * i);
    }
    analog.channelGain = block[3];
    analog.channelOffset = block[7];
    return analog;
  }
  const std::span<const std::uint8_t> page(lightAdjustPage_);
  // In the fallback, LEDs are at bytes 0 to 5 (front) or 6 to 11 (back). One gain byte and one
  // offset byte serve all three segments, and the common values and opposite LEDs stay 0.
  const std::size_t leds = side == Side::Front ? 0 : 6;
  for (int i = 0; i < 3; ++i) {
    analog.led[i] = Be16(page, leds + 2 * i);
    analog.gain[i] = page[side == Side::Front ? 12 : 14];
    analog.offset[i] = page[side == Side::Front ? 16 : 18];
  }
  return analog;
}

std::uint32_t ScanSetup::PixelsFrom(std::uint32_t units, std::uint16_t resolution) const {
  const std::uint64_t scaled = static_cast<std::uint64_t>(units) * resolution;
  // The 64-bit product avoids overflow, and adding half the unit rounds to nearest. For example,
  // 1000 units at 300 dpi with unit 1200 give (300000 + 600) / 1200 = 250.
  const std::uint64_t pixels = (scaled + measurementUnit_ / 2) / measurementUnit_;
  return static_cast<std::uint32_t>(std::min<std::uint64_t>(pixels, 0x7FFFFFFF));
}

}  // namespace sim
