/*
 * Runs the bit adjustment on one scanner object. It reads the level limits from the profile,
 * captures a black line in dark mode and a white line in near-white mode into the scanner's
 * shading sum buffers, and checks each line against its limits. It then turns the dark-corrected
 * white line into shading coefficients in place. Raw copies of both lines are stored before the
 * white line is changed. The white check reads the plane buffers that SplitWhitePlanes fills, so
 * the split must come before CheckWhite. A level outside its limits throws before any coefficients
 * are made.
 */
#include "adjust/BitAdjustment.h"

#include <string>

#include "adjust/AdjustSetup.h"
#include "adjust/LedAdjustment.h"
#include "adjust/LevelCheck.h"
#include "adjust/Shading.h"
#include "adjust/ShadingBuffers.h"
#include "base/Log.h"
#include "platform/Directories.h"
#include "scanner/CScanner.h"
#include "scanner/Capture.h"

// The second argument of each ProfileInt is the value used when the profile gives none. Both
// enable switches count as on for any non-zero value.
BitAdjustmentProfile ReadBitAdjustmentProfile() {
  BitAdjustmentProfile profile;
  profile.black.enabled = ProfileInt("BlackDataLevelCheck", 1) != 0;
  profile.black.min = ProfileInt("BlackDataLevelCheckMin", 1);
  profile.black.max = ProfileInt("BlackDataLevelCheckMax", 8190);
  profile.white.enabled = ProfileInt("WhiteDataLevelCheck", 1) != 0;
  profile.white.min = ProfileInt("WhiteDataLevelCheckMin", 100);
  profile.white.max = ProfileInt("WhiteDataLevelCheckMax", 8190);
  profile.ignoreFront = ProfileInt("IgnorePixelsFront", 0);
  profile.ignoreBack = ProfileInt("IgnorePixelsBack", 0);
  profile.whiteTarget = ProfileInt("WhiteTargetVal", 4094);
  return profile;
}

namespace {

// Does nothing unless the scanner's debug output value is non-zero. The file name is joined to the
// temporary directory by plain string concatenation.
void DumpIfDebugging(const CScanner& scanner, const CSumBuf& buffer, const char* fileName) {
  if (scanner.GetDebugOutput() == 0) {
    return;
  }
  const std::string path = platform::directories::TemporaryDirectory() + fileName;
  LogPrint("Dump Text %s\n", path.c_str());
  buffer.SaveText(path);
}

// One range check; a failure raises `errorText` (localised).
void Check(const LevelLimits& limits, int start, const CSumBuf& values, const char* errorText) {
  // A zero result from CheckRange counts as a failure and throws the localised text.
  if (CheckRange(limits.max, -1, start, values, limits.min) == 0) {
    ThrowLocalised(errorText);
  }
}

// The split follows the sensor layout. Without pixel order the line is a front half and a back
// half, each with its own ignore count. In pixel order a colour line interleaves three samples and
// a mono line alternates even and odd pixels, and all of those parts use the front ignore count.
void CheckBlack(const CScanner& scanner, const BitAdjustmentProfile& profile, const CSumBuf& black) {
  if (!IsPixelOrder(scanner)) {
    CSumBuf front;
    CSumBuf back;
    black.SplitHalves(front, back);
    Check(profile.black, profile.ignoreFront, front, "Black Level Error - Front");
    Check(profile.black, profile.ignoreBack, back, "Black Level Error - Back");
  } else if (IsColour(scanner)) {
    CSumBuf red;
    CSumBuf green;
    CSumBuf blue;
    black.SplitTriplets(red, green, blue);
    Check(profile.black, profile.ignoreFront, red, "Black Level Error - Red");
    Check(profile.black, profile.ignoreFront, green, "Black Level Error - Green");
    Check(profile.black, profile.ignoreFront, blue, "Black Level Error - Blue");
  } else {
    CSumBuf even;
    CSumBuf odd;
    black.SplitPairs(even, odd);
    Check(profile.black, profile.ignoreFront, even, "Black Level Error - Even");
    Check(profile.black, profile.ignoreFront, odd, "Black Level Error - Odd");
  }
}

// The dark-corrected white line per plane (or pixel parity) into the plane
// buffers; the number of planes to check.
int SplitWhitePlanes(CScanner& scanner, const CSumBuf& white) {
  CSumBuf& plane1 = scanner.SumBuffer(kShadingPlane1);
  CSumBuf& plane2 = scanner.SumBuffer(kShadingPlane2);
  CSumBuf& plane3 = scanner.SumBuffer(kShadingPlane3);
  // With pixel order the colour samples are interleaved, so SplitTriplets is used; otherwise the
  // three planes lie one after another, so SplitThirds is used. Three planes are then checked.
  if (scanner.samplesPerPixel == 3) {
    if (IsPixelOrder(scanner)) {
      white.SplitTriplets(plane1, plane2, plane3);
    } else {
      white.SplitThirds(plane1, plane2, plane3);
    }
    return 3;
  }
  // A mono line in pixel order goes into two parity buffers, but 1 is returned either way, so
  // CheckWhite reads only plane 1. Other mono layouts copy the whole line into plane 1.
  if (scanner.samplesPerPixel == 1) {
    if (IsPixelOrder(scanner)) {
      white.SplitPairs(plane1, plane2);
    } else {
      plane1 = white;
    }
    return 1;
  }
  // Any other samples-per-pixel value fills no plane and returns 0, so CheckWhite loops zero
  // times.
  return 0;
}

// Walks the planes from the last down to the first, so with three planes a failure in plane 3 is
// raised before plane 1 is looked at.
void CheckWhite(CScanner& scanner, const BitAdjustmentProfile& profile, int planes) {
  static constexpr ShadingBuffer kPlanes[] = {kShadingPlane1, kShadingPlane2, kShadingPlane3};
  for (int plane = planes - 1; plane >= 0; --plane) {
    const CSumBuf& values = scanner.SumBuffer(kPlanes[plane]);
    // In pixel order each plane buffer is checked whole, with the front text and front ignore
    // count. Otherwise the plane is split into front and back halves.
    if (IsPixelOrder(scanner)) {
      Check(profile.white, profile.ignoreFront, values, "White Level Error - Front");
      continue;
    }
    CSumBuf front;
    CSumBuf back;
    values.SplitHalves(front, back);
    Check(profile.white, profile.ignoreFront, front, "White Level Error - Front");
    Check(profile.white, profile.ignoreBack, back, "White Level Error - Back");
  }
}

}  // namespace

void BitAdjustment(CScanner& scanner) {
  ResendScanModeWithoutBit6(scanner);
  PrepareAdjustRead(scanner, scanner.scanOption);
  // All image switches are cleared before either capture.
  scanner.imageSwitches.fill(0);
  const BitAdjustmentProfile profile = ReadBitAdjustmentProfile();

  // This is a reference into the scanner's sum buffer, so CaptureLines fills the stored black
  // reference directly.
  CSumBuf& black = scanner.SumBuffer(kShadingBlackReference);
  scanner.scanOption = kReadModeDark;
  ResetLights(scanner);
  // The dark capture runs with the adjusted gain copied into the active record, after ResetLights.
  scanner.gain[kRecordActive] = scanner.gain[kRecordAdjusted];
  CaptureLines(scanner, black, 1, 0);
  DumpIfDebugging(scanner, black, "Black.txt");
  // Keeps the unchanged black line. The black reference itself is never modified afterwards; it is
  // only subtracted from white.
  scanner.SumBuffer(kShadingBlackCopy) = black;
  if (profile.black.enabled) {
    CheckBlack(scanner, profile, black);
  }

  scanner.gain[kRecordActive] = scanner.gain[kRecordAdjusted];
  scanner.offset[kRecordActive] = scanner.offset[kRecordAdjusted];
  // The white capture uses the adjusted gain and offset, with the stored LED values made active
  // again.
  scanner.activeLeds = scanner.storedLeds;
  scanner.scanOption = kReadModeNearWhite;
  CSumBuf& white = scanner.SumBuffer(kShadingWhiteReference);
  CaptureLines(scanner, white, 1, 0);
  DumpIfDebugging(scanner, white, "Shading.txt");
  // The copy is taken before the subtraction, so it keeps the raw white line. From here on the
  // white reference holds white minus black, floored by SubtractFloored.
  scanner.SumBuffer(kShadingWhiteCopy) = white;
  white.SubtractFloored(black);

  const int planes = SplitWhitePlanes(scanner, white);
  if (profile.white.enabled) {
    CheckWhite(scanner, profile, planes);
  }

  // The coefficients replace the dark-corrected white line in place, computed against the
  // profile's white target (4094 unless the profile sets it).
  MakeShadingCoefficients(white, static_cast<std::uint32_t>(profile.whiteTarget));
  DumpIfDebugging(scanner, white, "whiteR.txt");
  // Clears every switch index from kDropOutFront through kEmphasisBack inclusive once the
  // coefficients exist.
  for (std::size_t i = kDropOutFront; i <= kEmphasisBack; ++i) {
    scanner.imageSwitches[i] = 0;
  }
}
