/*
 * Tests the scanner's parameter table and its persistence in the "Scanner" section of the settings
 * store. The fixture points the process-wide store at a fresh temporary directory before each test
 * and clears the directory afterwards. LoadSettings reads values from the store. SaveSettings
 * writes only loaded parameters whose value now differs from what was read. StoreScanDefaults
 * copies the current scan geometry into the store, where a later object's LoadSettings and
 * ApplyDefaults pick it up.
 */
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>

#include "base/CMessageString.h"
#include "platform/SettingsStore.h"
#include "scanner/CScannerLumo.h"
#include "support/TempDir.h"

namespace {

// A scanner object over a settings store of its own.
class ScannerObjectParameters : public ::testing::Test {
 protected:
  // The store is a single shared instance. It must be redirected per test and reset afterwards, or
  // stored values would carry over between tests.
  void SetUp() override { Store().SetDirectory(profile_.Path()); }
  void TearDown() override { Store().SetDirectory({}); }

  static platform::SettingsStore& Store() { return platform::SettingsStore::Instance(); }
  bool Stored(const char* key) const { return Store().Contains("Scanner", key); }

  testsupport::TempDir profile_;
  CScannerLumo scanner_;
};

TEST_F(ScannerObjectParameters, TableHoldsThirtyFourParametersWithTheirDefaults) {
  const auto table = ScannerParameters::Table();
  ASSERT_EQ(table.size(), 34u);
  int integers = 0;
  int texts = 0;
  std::set<std::string> keys;
  // Entries with an integer pointer count as integers and the rest as texts. The set exposes any
  // key used twice.
  for (const auto& entry : table) {
    keys.insert(entry.key);
    (entry.integer != nullptr ? integers : texts)++;
  }
  EXPECT_EQ(integers, 32);
  EXPECT_EQ(texts, 2);
  EXPECT_EQ(keys.size(), 34u) << "a key appears twice";

  // Before anything is loaded every value holds its default.
  const auto& p = scanner_.Parameters();
  EXPECT_EQ(p.offsetTarget.Get(), 70);
  EXPECT_EQ(p.gainTarget1.Get(), 3904);
  EXPECT_EQ(p.sp1Min.Get(), 113);
  EXPECT_EQ(p.ledDefault.Get(), 1023);
  EXPECT_EQ(p.rgbDefault.Get(), 16);
  EXPECT_EQ(p.dfdDefaultReceiveLight.Get(), 107);
  EXPECT_EQ(p.motorCheckWaitTime.Get(), 3000);
  EXPECT_EQ(p.logFile.Get(), "");
}

TEST_F(ScannerObjectParameters, LoadReadsTheStoreAndSaveWritesOnlyChanges) {
  ASSERT_TRUE(Store().WriteInt("Scanner", "OffsetTarget", 81));
  ASSERT_TRUE(Store().WriteString("Scanner", "Log File", "adjust.log"));

  scanner_.LoadSettings();
  EXPECT_EQ(scanner_.SettingsSection(), "Scanner");
  auto& p = scanner_.Parameters();
  EXPECT_EQ(p.offsetTarget.Get(), 81);
  EXPECT_EQ(p.logFile.Get(), "adjust.log");
  EXPECT_EQ(p.gainMax.Get(), 255);

  scanner_.SaveSettings();
  for (const auto& entry : ScannerParameters::Table()) {
    const std::string key = entry.key;
    // Only the two keys written before loading are present, so an unchanged SaveSettings adds
    // nothing.
    EXPECT_EQ(Stored(entry.key), key == "OffsetTarget" || key == "Log File") << key;
  }

  p.gainMax.Set(200);
  p.checkerLogFile.Set("check.log");
  p.sp1Max.Set(900);
  // Setting a value back to what was loaded counts as unchanged, so "SP1 Max" is not written.
  p.sp1Max.Set(852);  // back to what was read
  scanner_.SaveSettings();
  EXPECT_EQ(Store().GetInt("Scanner", "Gain Max", 0), 200);
  EXPECT_EQ(Store().GetString("Scanner", "Checker Log File", ""), "check.log");
  EXPECT_FALSE(Stored("SP1 Max"));

  CScannerLumo next;
  next.LoadSettings();
  EXPECT_EQ(next.Parameters().gainMax.Get(), 200);
}

TEST_F(ScannerObjectParameters, UnloadedParametersAreNeverWritten) {
  // Without LoadSettings no parameter counts as loaded, so even a changed value is skipped.
  scanner_.Parameters().gainMax.Set(1);
  scanner_.SaveSettings();
  EXPECT_FALSE(Stored("Gain Max"));
}

TEST_F(ScannerObjectParameters, StoreScanDefaultsCopiesTheGeometry) {
  scanner_.LoadSettings();
  // A leftover message shows that StoreScanDefaults empties the progress queue.
  scanner_.ProgressQueue().Post(std::make_unique<CMessageString>(56, "left over"));
  scanner_.xResolution = 300;
  scanner_.yResolution = 600;  // unchanged: not written
  scanner_.width = 2552;
  scanner_.length = 3508;
  scanner_.scanningSide = 0;
  scanner_.composition = 5;
  scanner_.rgbValue = 32;
  // samplesPerPixel changes, yet no "Spp Default Value" key is written.
  scanner_.samplesPerPixel = 3;

  scanner_.StoreScanDefaults();
  EXPECT_TRUE(scanner_.ProgressQueue().IsEmpty());
  EXPECT_EQ(Store().GetInt("Scanner", "XResolution", 0), 300);
  EXPECT_FALSE(Stored("YResolution"));
  EXPECT_EQ(Store().GetInt("Scanner", "Window Width Default", 0), 2552);
  EXPECT_EQ(Store().GetInt("Scanner", "Window Length Default", 0), 3508);
  EXPECT_EQ(Store().GetInt("Scanner", "Scanning Side", -1), 0);
  EXPECT_EQ(Store().GetInt("Scanner", "Compo Default Value", 0), 5);
  EXPECT_EQ(Store().GetInt("Scanner", "RGB Defalut Value", 0), 32);
  EXPECT_FALSE(Stored("Spp Default Value"));

  // The next run applies the stored geometry, but not the RGB value.
  CScannerLumo next;
  next.LoadSettings();
  next.ApplyDefaults();
  EXPECT_EQ(next.xResolution, 300);
  EXPECT_EQ(next.width, 2552);
  EXPECT_EQ(next.composition, 5);
  EXPECT_EQ(next.scanningSide, 0);
  // Despite the stored values, rgbValue stays at 16 and samplesPerPixel at 1.
  EXPECT_EQ(next.rgbValue, 16);
  EXPECT_EQ(next.samplesPerPixel, 1);
}

}  // namespace
