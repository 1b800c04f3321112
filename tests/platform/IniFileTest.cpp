/*
 * Tests IniFile and the profile helpers against kSettings, whose CRLF lines hold padded names,
 * empty, malformed, quoted, duplicate and oversized values. Integer reads take an optional sign
 * and leading decimal digits and fall back to the default only when the key or its value is
 * missing. String reads strip balanced quotes, trim the default, and cut to the buffer at a UTF-8
 * character boundary. The file is also read by path, including when it is missing or is a folder.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "platform/IniFile.h"
#include "support/TempDir.h"

using platform::IniFile;

namespace {

// Each line serves a case below; ChataCount appears in two sections and twice within USS Check.
const char* const kSettings =
    "; settings of the device check\r\n"
    "[Sensor Check]\r\n"
    "  MonitoringTime  =  1500  \r\n"
    "ChataCount=7abc\r\n"
    "WaitTime=\r\n"
    "[USS Check]\r\n"
    "Level.Min=-12\r\n"
    "Level.Max=+255\r\n"
    "Noise.Max=abc\r\n"
    "Noise.Min=0x10\r\n"
    "NgChataCount=\"50\"\r\n"
    "ChataCount=10\r\n"
    "ChataCount=99\r\n"
    "Huge=4294967297\r\n"
    "[Firmware Version Check]\r\n"
    "MAIN = 1.23 \r\n"
    "DFD SUB=\"  0.9b  \"\r\n"
    "Quoted='x'\r\n"
    "Unbalanced=\"x\r\n";

}  // namespace

// Huge is 4294967297, which is 2^32 + 1, so wrapping at 32 bits leaves 1; "0x10" stops at the x
// and gives 0.
TEST(IniFile, ReadsIntegersLikeTheProfileIntegerCall) {
  const IniFile file = IniFile::FromText(kSettings);
  struct Case {
    const char* section;
    const char* key;
    int defaultValue;
    int expected;
  };
  const Case cases[] = {
      {"Sensor Check", "MonitoringTime", 1000, 1500},
      {"sensor check", "MONITORINGTIME", 1000, 1500},  // names ignore letter case
      {"Sensor Check", "ChataCount", 5, 7},            // digits up to the first other character
      {"Sensor Check", "WaitTime", 1000, 1000},        // empty value: the default
      {"Sensor Check", "Absent", 1000, 1000},
      {"Absent Section", "MonitoringTime", 33, 33},
      {"USS Check", "Level.Min", 118, -12},
      {"USS Check", "Level.Max", 0, 255},
      {"USS Check", "Noise.Max", 40, 0},  // no digits: 0, not the default
      {"USS Check", "Noise.Min", 7, 0},   // decimal only
      {"USS Check", "NgChataCount", 0, 50},
      {"USS Check", "ChataCount", 0, 10},  // the first of two keys
      {"USS Check", "Huge", 0, 1},         // wraps at 32 bits
  };
  for (const auto& c : cases) {
    EXPECT_EQ(file.GetInt(c.section, c.key, c.defaultValue), c.expected) << c.section << "/" << c.key;
  }
}

TEST(IniFile, ReadsStringsLikeTheProfileStringCall) {
  const IniFile file = IniFile::FromText(kSettings);
  struct Case {
    const char* section;
    const char* key;
    const char* defaultValue;
    const char* expected;
  };
  const Case cases[] = {
      {"Firmware Version Check", "MAIN", "????", "1.23"},
      {"firmware version check", "dfd sub", "????", "  0.9b  "},  // quotes keep inner blanks
      {"Firmware Version Check", "Quoted", "", "x"},
      {"Firmware Version Check", "Unbalanced", "", "\"x"},
      {"Firmware Version Check", "BOOT", "????", "????"},
      {"Firmware Version Check", "BOOT", "none  ", "none"},  // the default loses trailing blanks
      {"Sensor Check", "WaitTime", "dflt", ""},              // present but empty
  };
  for (const auto& c : cases) {
    EXPECT_EQ(file.GetString(c.section, c.key, c.defaultValue), c.expected) << c.section << "/" << c.key;
  }
}

TEST(IniFile, CutsLongStringsToTheBufferAtACharacterBoundary) {
  const std::string longValue(3000, 'v');
  const IniFile file = IniFile::FromText("[S]\nLong=" + longValue + "\nUmlaut=ab\xC3\xA4\xC3\xB6\n");
  // With the default buffer, kProfileStringBufferSize - 1 characters remain, one byte being kept
  // for the terminator.
  EXPECT_EQ(file.GetString("S", "Long", ""), std::string(platform::kProfileStringBufferSize - 1, 'v'));
  // A 4-byte buffer holds 3 bytes. "ab" plus the first byte of the two-byte character would split
  // it, so only "ab" remains; a 5-byte buffer fits the whole "ab\xC3\xA4", and a 0-byte buffer
  // gives an empty string.
  EXPECT_EQ(file.GetString("S", "Umlaut", "", 4), "ab");
  EXPECT_EQ(file.GetString("S", "Umlaut", "", 5), "ab\xC3\xA4");
  EXPECT_EQ(file.GetString("S", "Umlaut", "", 0), "");
}

TEST(IniFile, SkipsAUtf8ByteOrderMark) {
  // The byte order mark stands directly before the first section header and must not hide it.
  const IniFile file = IniFile::FromText("\xEF\xBB\xBF[CMOS Check]\nBlackLevel.Max=900\n");
  EXPECT_EQ(file.GetInt("CMOS Check", "BlackLevel.Max", 960), 900);
}

TEST(IniFile, ReadsTheFileByPathAndAMissingFileGivesDefaults) {
  testsupport::TempDir dir;
  const auto path = dir / "LUMOTOOL.INI";
  EXPECT_EQ(platform::GetPrivateProfileInt("CMOS Check", "WhiteLevel.Min", 1600, path), 1600);
  EXPECT_EQ(platform::GetPrivateProfileString("Firmware Version Check", "MAIN", "????", path), "????");
  // Written in binary so the CRLF endings reach the file unchanged.
  std::ofstream(path, std::ios::binary) << kSettings;
  EXPECT_EQ(platform::GetPrivateProfileInt("USS Check", "Level.Max", 0, path), 255);
  EXPECT_EQ(platform::GetPrivateProfileString("Firmware Version Check", "MAIN", "????", path), "1.23");
  // A folder path cannot be read as a file, so the default 0 comes back.
  EXPECT_EQ(platform::GetPrivateProfileInt("USS Check", "Level.Max", 0, dir.Path()), 0);  // a folder
}

// A blank between the sign and the digits ends the number, so "- 5" gives 0; "12.5" stops at the
// dot and gives 12.
TEST(IniFile, ReadProfileIntegerTakesASignAndLeadingDigits) {
  struct Case {
    const char* text;
    int expected;
  };
  const Case cases[] = {{"42", 42},
                        {" 42 ", 42},
                        {"-7x", -7},
                        {"+0", 0},
                        {"- 5", 0},
                        {"", 0},
                        {"x1", 0},
                        {"12.5", 12},
                        {"2147483647", 2147483647},
                        {"-2147483648", -2147483647 - 1}};
  for (const auto& c : cases) {
    EXPECT_EQ(platform::ReadProfileInteger(c.text), c.expected) << c.text;
  }
}
