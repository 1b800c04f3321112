/*
 * Tests for values that are loaded from and saved to the settings store under a section and entry.
 * Each value is read with a default, changed with Set, and written back by its Save function. Save
 * writes only when the current value differs from the value read at load time, and only for a
 * value that was loaded. Every test points the process-wide store at a fresh temporary directory,
 * so no test sees another test's settings.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "base/CVxeArchive.h"
#include "base/CVxeArchiveLong.h"
#include "base/CVxeArchiveString.h"
#include "platform/SettingsStore.h"
#include "support/TempDir.h"

using platform::SettingsStore;

class ArchiveTest : public ::testing::Test {
 protected:
  // The store is a singleton, so the directory set here lasts beyond the test; TearDown hands it
  // an empty path so later fixtures start from the store's default.
  void SetUp() override { SettingsStore::Instance().SetDirectory(dir_.Path()); }
  void TearDown() override { SettingsStore::Instance().SetDirectory({}); }
  SettingsStore& Store() { return SettingsStore::Instance(); }
  testsupport::TempDir dir_;
};

TEST_F(ArchiveTest, AnAbsentValueLoadsAsItsDefaultAndIsNotWrittenUnchanged) {
  CVxeArchiveLong number;
  CVxeArchiveString text;
  EXPECT_EQ(LoadLong(number, "Scanner", "Resolution", 300), 300);
  EXPECT_EQ(LoadString(text, "Scanner", "Folder", "/tmp/scans"), "/tmp/scans");
  EXPECT_EQ(number.Get(), 300);
  EXPECT_EQ(text.Get(), "/tmp/scans");
  EXPECT_EQ(number.GetSection(), "Scanner");
  EXPECT_EQ(number.GetEntry(), "Resolution");
  EXPECT_FALSE(SaveLong(number));
  EXPECT_FALSE(SaveString(text));
  EXPECT_FALSE(Store().Contains("Scanner", "Resolution"));
  EXPECT_FALSE(Store().Contains("Scanner", "Folder"));
  // Nothing was saved, so not even an empty settings file is created.
  EXPECT_FALSE(std::filesystem::exists(Store().FilePath()));
}

TEST_F(ArchiveTest, AChangedValueIsWrittenUnderItsSectionAndEntry) {
  ASSERT_TRUE(Store().WriteInt("Scanner", "Resolution", 3));
  CVxeArchiveLong number;
  EXPECT_EQ(LoadLong(number, "Scanner", "Resolution", 0), 3);
  number.Set(600);
  EXPECT_TRUE(number.IsModified());
  EXPECT_TRUE(SaveLong(number));
  EXPECT_EQ(Store().GetInt("Scanner", "Resolution", 0), 600);
}

TEST_F(ArchiveTest, AValueChangedAndSetBackIsNotWritten) {
  ASSERT_TRUE(Store().WriteInt("Scanner", "Count", 3));
  CVxeArchiveLong number;
  LoadLong(number, "Scanner", "Count", 0);
  // Someone else changes the stored value; a write from us would undo it.
  ASSERT_TRUE(Store().WriteInt("Scanner", "Count", 7));
  number.Set(4);
  number.Set(3);
  // IsModified compares the current value with the loaded one, not with a history of Set calls: 3
  // becomes 4 and then 3 again, which equals the loaded 3.
  EXPECT_FALSE(number.IsModified());
  EXPECT_FALSE(SaveLong(number));
  EXPECT_EQ(Store().GetInt("Scanner", "Count", 0), 7);
}

// The loaded value stays 3 after a save, so the second save again sees 4 against 3 and overwrites
// the 9 written in between.
TEST_F(ArchiveTest, EverySaveAfterAChangeWritesSinceTheLoadedValueStays) {
  CVxeArchiveLong number;
  LoadLong(number, "Scanner", "Count", 3);
  number.Set(4);
  EXPECT_TRUE(SaveLong(number));
  ASSERT_TRUE(Store().WriteInt("Scanner", "Count", 9));
  EXPECT_EQ(number.GetLoaded(), 3);
  EXPECT_TRUE(SaveLong(number));
  EXPECT_EQ(Store().GetInt("Scanner", "Count", 0), 4);
}

TEST_F(ArchiveTest, AStringDifferingOnlyInLetterCaseIsWritten) {
  ASSERT_TRUE(Store().WriteString("Test", "Name", "Sheet"));
  CVxeArchiveString text;
  LoadString(text, "Test", "Name", "");
  text.Set("SHEET");
  // The comparison is case-sensitive: "SHEET" differs from the loaded "Sheet".
  EXPECT_TRUE(text.IsModified());
  EXPECT_TRUE(SaveString(text));
  EXPECT_EQ(Store().GetString("Test", "Name", ""), "SHEET");

  CVxeArchiveString same;
  LoadString(same, "Test", "Name", "");
  ASSERT_TRUE(Store().WriteString("Test", "Name", "other"));
  same.Set("SHEET");
  // This object loaded "SHEET", so setting "SHEET" again is no change and the later "other"
  // survives.
  EXPECT_FALSE(SaveString(same));
  EXPECT_EQ(Store().GetString("Test", "Name", ""), "other");
}

// Without a load the value has no section or entry, so Save refuses.
TEST_F(ArchiveTest, AValueNeverLoadedIsNeverWritten) {
  CVxeArchiveLong number;
  CVxeArchiveString text;
  number.Set(5);
  text.Set("x");
  EXPECT_FALSE(SaveLong(number));
  EXPECT_FALSE(SaveString(text));
  EXPECT_FALSE(std::filesystem::exists(Store().FilePath()));
}

TEST_F(ArchiveTest, EachKindReportsItsType) {
  std::vector<std::unique_ptr<CVxeArchive>> archives;
  archives.push_back(std::make_unique<CVxeArchive>());
  archives.push_back(std::make_unique<CVxeArchiveLong>(1));
  archives.push_back(std::make_unique<CVxeArchiveString>("a"));
  // The vector index equals the expected type code: base 0, long 1, string 2.
  for (int type = 0; type < 3; ++type) {
    EXPECT_EQ(archives[type]->GetType(), type);
    EXPECT_FALSE(archives[type]->IsModified());
  }
}
