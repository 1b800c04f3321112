/*
 * Translates between tagLIGHTADJMODE and the 176-byte light adjustment page at fixed byte
 * positions, and writes those values to the log. Fill spreads the struct over the page with the
 * helpers below: LED values as 16-bit fields, gain, offset and YG values as single bytes. ReadInto
 * takes the same positions back. Bytes at no listed position are never touched, so on a page built
 * by the default constructor they stay 0. Gray and RedEmphasis-front LEDs, both gain/offset sets
 * and some YG bytes travel both ways, while the Emboss YG and the drop-out YG values are written
 * as 0 and read back as stored.
 */
#include "link/LightAdjMode.h"

#include "base/Log.h"

namespace {

// The positions of one LED triple (red, green, blue) on the page.
struct LedPositions {
  std::size_t red;
  std::size_t green;
  std::size_t blue;
};

// Gray front and back, RedEmphasis front and Emboss front carry all three
// LEDs; a drop-out mode carries only its own colour.
constexpr LedPositions kGrayFront{0, 2, 4};
// The back-side gray LEDs follow the front ones directly: 0, 2, 4, then 6, 8, 10, each two bytes
// wide.
constexpr LedPositions kGrayBack{6, 8, 10};
constexpr LedPositions kRedEmphasisFront{56, 58, 60};
constexpr LedPositions kEmbossFront{116, 118, 120};
// Each drop-out mode keeps one 16-bit LED per side, its own colour; its other two colours have no
// place on the page.
constexpr std::size_t kRedDropOutFrontRed = 20;
constexpr std::size_t kGreenDropOutFrontGreen = 22;
constexpr std::size_t kBlueDropOutFrontBlue = 24;
constexpr std::size_t kRedDropOutBackRed = 26;
constexpr std::size_t kGreenDropOutBackGreen = 28;
constexpr std::size_t kBlueDropOutBackBlue = 30;

struct LevelPositions {
  std::size_t grayFront, grayBack, redFront, greenFront, blueFront, redEmphasisFront, embossFront;
};
// Gray gains sit next to each other (12, 14), the colour front gains four bytes apart (32, 36,
// 40); the bytes in between are never written.
constexpr LevelPositions kGainPositions{12, 14, 32, 36, 40, 68, 128};
constexpr LevelPositions kOffsetPositions{16, 18, 44, 48, 52, 72, 132};

// YG bytes of the five front modes and the gray back side; Emboss back, drop-out back and
// RedEmphasis back have none.
constexpr std::size_t kYgGrayFront = 144;
constexpr std::size_t kYgGrayBack = 146;
constexpr std::size_t kYgRedDropOutFront = 148;
constexpr std::size_t kYgGreenDropOutFront = 150;
constexpr std::size_t kYgBlueDropOutFront = 152;
constexpr std::size_t kYgRedEmphasisFront = 160;
constexpr std::size_t kYgEmbossFront = 166;

// Writes one side's three LEDs; the side's yg is not written here but separately through the kYg
// positions.
void PutLeds(CMsgBuffer& page, const LedPositions& at, const tagLIGHTADJMODE::Side& side) {
  page.SetU16(at.red, side.red);
  page.SetU16(at.green, side.green);
  page.SetU16(at.blue, side.blue);
}

void TakeLeds(const CMsgBuffer& page, const LedPositions& at, tagLIGHTADJMODE::Side& side) {
  side.red = page.GetU16(at.red);
  side.green = page.GetU16(at.green);
  side.blue = page.GetU16(at.blue);
}

// Used twice by Fill, once with the gain positions and once with the offset positions, because
// both level sets share one layout.
void PutLevels(CMsgBuffer& page, const LevelPositions& at, const tagLIGHTADJMODE::Levels& levels) {
  page.SetByte(at.grayFront, levels.grayFront);
  page.SetByte(at.grayBack, levels.grayBack);
  page.SetByte(at.redFront, levels.redFront);
  page.SetByte(at.greenFront, levels.greenFront);
  page.SetByte(at.blueFront, levels.blueFront);
  page.SetByte(at.redEmphasisFront, levels.redEmphasisFront);
  page.SetByte(at.embossFront, levels.embossFront);
}

void TakeLevels(const CMsgBuffer& page, const LevelPositions& at, tagLIGHTADJMODE::Levels& levels) {
  levels.grayFront = page.GetByte(at.grayFront);
  levels.grayBack = page.GetByte(at.grayBack);
  levels.redFront = page.GetByte(at.redFront);
  levels.greenFront = page.GetByte(at.greenFront);
  levels.blueFront = page.GetByte(at.blueFront);
  levels.redEmphasisFront = page.GetByte(at.redEmphasisFront);
  levels.embossFront = page.GetByte(at.embossFront);
}

}  // namespace

CCDB_LightAdjMode::CCDB_LightAdjMode() : CPageData(std::array<std::uint8_t, kSize>{}) {}

// Starts from the all-zero page, so a freshly built page holds 0 wherever Fill writes nothing.
CCDB_LightAdjMode::CCDB_LightAdjMode(const tagLIGHTADJMODE& values) : CCDB_LightAdjMode() {
  Fill(values);
}

void CCDB_LightAdjMode::Fill(const tagLIGHTADJMODE& values) {
  const auto& modes = values.modes;
  PutLeds(*this, kGrayFront, modes[kLightGray].front);
  PutLeds(*this, kGrayBack, modes[kLightGray].back);
  SetU16(kRedDropOutFrontRed, modes[kLightRedDropOut].front.red);
  SetU16(kGreenDropOutFrontGreen, modes[kLightGreenDropOut].front.green);
  SetU16(kBlueDropOutFrontBlue, modes[kLightBlueDropOut].front.blue);
  SetU16(kRedDropOutBackRed, modes[kLightRedDropOut].back.red);
  SetU16(kGreenDropOutBackGreen, modes[kLightGreenDropOut].back.green);
  SetU16(kBlueDropOutBackBlue, modes[kLightBlueDropOut].back.blue);
  PutLeds(*this, kRedEmphasisFront, modes[kLightRedEmphasis].front);
  PutLeds(*this, kEmbossFront, modes[kLightEmboss].front);
  PutLevels(*this, kGainPositions, values.gain);
  PutLevels(*this, kOffsetPositions, values.offset);
  SetByte(kYgGrayFront, modes[kLightGray].front.yg);
  SetByte(kYgGrayBack, modes[kLightGray].back.yg);
  // Drop-out and Emboss YG are written as 0 whatever the struct holds, so a Fill followed by
  // ReadInto gives 0 for those yg values.
  SetByte(kYgRedDropOutFront, 0);
  SetByte(kYgGreenDropOutFront, 0);
  SetByte(kYgBlueDropOutFront, 0);
  SetByte(kYgRedEmphasisFront, modes[kLightRedEmphasis].front.yg);
  SetByte(kYgEmbossFront, 0);
}

void CCDB_LightAdjMode::ReadInto(tagLIGHTADJMODE& values) const {
  // Works on a copy and assigns it only at the end, so a read that throws part way leaves the
  // caller's struct as it was.
  tagLIGHTADJMODE read = values;
  auto& modes = read.modes;
  TakeLeds(*this, kGrayFront, modes[kLightGray].front);
  TakeLeds(*this, kGrayBack, modes[kLightGray].back);
  modes[kLightRedDropOut].front.red = GetU16(kRedDropOutFrontRed);
  modes[kLightGreenDropOut].front.green = GetU16(kGreenDropOutFrontGreen);
  modes[kLightBlueDropOut].front.blue = GetU16(kBlueDropOutFrontBlue);
  modes[kLightRedDropOut].back.red = GetU16(kRedDropOutBackRed);
  modes[kLightGreenDropOut].back.green = GetU16(kGreenDropOutBackGreen);
  modes[kLightBlueDropOut].back.blue = GetU16(kBlueDropOutBackBlue);
  TakeLeds(*this, kRedEmphasisFront, modes[kLightRedEmphasis].front);
  TakeLeds(*this, kEmbossFront, modes[kLightEmboss].front);
  TakeLevels(*this, kGainPositions, read.gain);
  TakeLevels(*this, kOffsetPositions, read.offset);
  // Reads all seven YG positions, including those Fill writes as 0, so a page read from the
  // scanner hands back whatever the scanner holds there.
  modes[kLightGray].front.yg = GetByte(kYgGrayFront);
  modes[kLightGray].back.yg = GetByte(kYgGrayBack);
  modes[kLightRedDropOut].front.yg = GetByte(kYgRedDropOutFront);
  modes[kLightGreenDropOut].front.yg = GetByte(kYgGreenDropOutFront);
  modes[kLightBlueDropOut].front.yg = GetByte(kYgBlueDropOutFront);
  modes[kLightRedEmphasis].front.yg = GetByte(kYgRedEmphasisFront);
  modes[kLightEmboss].front.yg = GetByte(kYgEmbossFront);
  values = read;
}

void LogLightAdjMode(const tagLIGHTADJMODE& values) {
  // Indexed by LightAdjColourMode, so the order of these names must follow the enum's order.
  static constexpr const char* kModeLines[kLightModeCount] = {"\tGray\n",        "\tRedDropOut\n",  "\tGreenDropOut\n",
                                                              "\tBlueDropOut\n", "\tRedEmphasis\n", "\tEmboss\n"};
  const auto logSide = [](const tagLIGHTADJMODE::Side& side) {
    LogPrint("\t\t\tRed = %d\n", side.red);
    LogPrint("\t\t\tGreen = %d\n", side.green);
    LogPrint("\t\t\tBlue = %d\n", side.blue);
    LogPrint("\t\t\tYG = %d\n", side.yg);
  };
  LogPrint("SAVE ADJUSTMENT DATA ----------------->\n");
  // Logs all six modes and both sides, including the fields the page does not carry, so the dump
  // shows the whole struct, not only the page.
  for (std::size_t mode = 0; mode < kLightModeCount; ++mode) {
    LogPrint("%s", kModeLines[mode]);
    LogPrint("\t\tFront\n");
    logSide(values.modes[mode].front);
    LogPrint("\t\tBack\n");
    logSide(values.modes[mode].back);
  }
  const auto& gain = values.gain;
  LogPrint("\tGain Gray  Front (%d)\n", gain.grayFront);
  LogPrint("\tGain Gray  Back  (%d)\n", gain.grayBack);
  LogPrint("\tGain Red   Front (%d)\n", gain.redFront);
  LogPrint("\tGain Green Front (%d)\n", gain.greenFront);
  LogPrint("\tGain Blue  Front (%d)\n", gain.blueFront);
  LogPrint("\tGain Red Emphasis Front (%d)\n", gain.redEmphasisFront);
  LogPrint("\tGain Emboss Front (%d)\n", gain.embossFront);
  const auto& offset = values.offset;
  LogPrint("\tOffset Gray  Front (%d)\n", offset.grayFront);
  LogPrint("\tOffset Gray  Back  (%d)\n", offset.grayBack);
  LogPrint("\tOffset Red   Front (%d)\n", offset.redFront);
  LogPrint("\tOffset Green Front (%d)\n", offset.greenFront);
  LogPrint("\tOffset Blue  Front (%d)\n", offset.blueFront);
  LogPrint("\tOffset Red Emphasis Front (%d)\n", offset.redEmphasisFront);
  LogPrint("\tOffset Emboss Front (%d)\n", offset.embossFront);
  LogPrint("SAVE ADJUSTMENT DATA <-----------------\n");
}
