#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "adjust/OperatorPrompt.h"
#include "base/CSumBuf.h"
#include "scanner/CSetting.h"

class CScanner;

// The white-sheet light correction ("Dokotai"): a white calibration sheet
// is fed and measured in three image modes, each after its own lamp
// adjustment, then the scanner's internal white reference the same way; the
// ratio of the two, smoothed, is per-pixel correction data for 300 and 600
// dpi. The data go to "Dokotai.dat" (smoothed) and "DokotaiRaw.dat" (raw)
// in the temporary directory and "Dokotai.dat" into the scanner's adjust
// data area. Everything runs on the calling worker thread.

// One block header (34 bytes, little-endian in the files).
struct tagLCAINFOHEADER {
  static constexpr std::size_t kSize = 34;
  std::uint16_t headerSize = kSize;
  std::uint16_t side = 0;  // 0 front, 1 back
  std::uint16_t planes = 1;
  std::uint16_t bitsPerValue = 16;
  std::uint32_t scale = 0;  // 4096 in the files: 1.0 of the ratios
  std::uint32_t width = 0;  // pixels of one plane of one side
  std::uint32_t bytesPerPlane = 0;
  std::uint32_t dataBytes = 0;
  std::uint16_t resolution = 0;
  std::uint16_t one = 1;
  std::uint32_t smoothed = 0;  // 1 in "Dokotai.dat", 0 in "DokotaiRaw.dat"
  std::uint8_t dropOut = 0;
  std::uint8_t emphasis = 0;

  void AppendTo(std::string& bytes) const;
  bool operator==(const tagLCAINFOHEADER&) const = default;
};

// One measured entry: its header and its values (per plane the front half,
// then the back half reversed).
struct LCAEntry {
  tagLCAINFOHEADER header;
  CSumBuf values;
};
using CLCAInfoHeaderList = std::vector<LCAEntry>;

// An image mode of the measurement.
struct DokotaiMode {
  const char* name;
  int planes;
  std::uint8_t dropOut;   // both switches of the dropout pair
  std::uint8_t emphasis;  // both switches of the emphasis pair
};
inline constexpr DokotaiMode kDokotaiModes[] = {{"Gray", 1, 0, 0}, {"Color", 3, 0, 0}, {"GrayRedEmpha", 1, 0, 1}};
inline constexpr int kDokotaiResolutions[] = {300, 600};

inline constexpr const char* kDokotaiFile = "Dokotai.dat";
inline constexpr const char* kDokotaiRawFile = "DokotaiRaw.dat";
inline constexpr std::uint32_t kDokotaiScale = 4096;
inline constexpr std::size_t kDokotaiFileHeaderSize = 12;

// The analog values a lamp adjustment left for one mode.
struct DokotaiSnapshot {
  std::array<tagANALOGRECORD, kAnalogRecordCount> gain{};
  std::array<tagANALOGRECORD, kAnalogRecordCount> offset{};
  tagLEDGROUPS activeLeds{};
  tagLEDGROUPS storedLeds{};
};
DokotaiSnapshot TakeDokotaiSnapshot(const CScanner& scanner);
void PutBackDokotaiSnapshot(CScanner& scanner, const DokotaiSnapshot& snapshot);

// Both resolutions, colour mode and switch pairs of a mode; 8 bits.
void SelectDokotaiMode(CScanner& scanner, const DokotaiMode& mode, int resolution);

// Per plane (thirds in colour) the front half and the reversed back half,
// each resized to `width` by group means.
CSumBuf DokotaiOutputValues(const CSumBuf& measured, int planes, std::uint32_t width);

// Appends an entry; running out of memory is the system error 8.
void AppendDokotaiEntry(CLCAInfoHeaderList& list, const tagLCAINFOHEADER& header, CSumBuf values);

// Feeds the sheet (ObjectPosition 5, three attempts, else "No paper"),
// measures it and the reference in every mode and appends one entry per
// output resolution and mode to each list. Returns the entries added to
// both lists together (12).
int MeasureWhiteSheet(CScanner& scanner, CLCAInfoHeaderList& sheetEntries, CLCAInfoHeaderList& referenceEntries);

// The measurement behind the correction data: the fed sheet, or (with the
// test bench) the flatbed's white plate.
using WhiteMeasurement = std::function<int(CScanner&, CLCAInfoHeaderList&, CLCAInfoHeaderList&)>;

// The two files as bytes, from the measured lists: header (time stamp, 0,
// block count) and per entry the front and back blocks. `baseWidth` is the
// smoothing's base width (checked by CheckDokotaiFilterWidth).
struct DokotaiFileImages {
  std::string smoothed;
  std::string raw;
  int blocks = 0;
};
DokotaiFileImages BuildDokotaiFiles(const CLCAInfoHeaderList& sheetEntries, const CLCAInfoHeaderList& referenceEntries,
                                    std::uint32_t timeStamp, int baseWidth);

// The "DokotaiFilterWidth" of the profile (section "General"); a command
// error when a sigma it gives at 300 or 600 dpi is outside 1..199, before
// anything is measured.
int CheckDokotaiFilterWidth();

struct DokotaiOutcome {
  int blocks = 0;  // 0 when the measurement gave no entries
  std::uint32_t timeStamp = 0;
  std::filesystem::path smoothedFile;
  std::filesystem::path rawFile;
};

// Measures, writes both files (each complete under a temporary name first,
// then both renamed) and stores "Dokotai.dat" in the adjust data area. A
// failure before the files are complete leaves files and scanner as they
// were. A file that cannot be written is a command error.
DokotaiOutcome BuildDokotaiData(CScanner& scanner, const WhiteMeasurement& measure);
// Plate 0: the fed white sheet. Plate 1: the white plate measured near and
// far (MeasurePlate), `prompt` asking the operator to insert the plate and
// to clear the path (no prompt: nobody is asked). Returns 0.
int BuildDokotaiData(CScanner& scanner, int plate, const OperatorPrompt& prompt = {});

// The runner's document-body step: "Dokotai Adjustment ...", the fed
// sheet's correction data, "Dokotai Adjustment Completed".
void DokotaiAdjustment(CScanner& scanner);
