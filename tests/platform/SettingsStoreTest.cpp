/*
 * Tests the SettingsStore singleton against a fresh temporary folder for each test, along with
 * IniDocument parsing and the failure cases of the atomic file helpers. Reads of absent values
 * give defaults without creating the profile file, and written values come back unchanged.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "platform/AtomicFile.h"
#include "platform/IniDocument.h"
#include "platform/SettingsStore.h"
#include "support/TempDir.h"

using platform::SettingsStore;

class SettingsStoreTest : public ::testing::Test {
 protected:
  // The store is shared by the whole process, so each test points it at its own folder and
  // TearDown clears the setting again.
  void SetUp() override { SettingsStore::Instance().SetDirectory(dir_.Path()); }
  void TearDown() override { SettingsStore::Instance().SetDirectory({}); }
  testsupport::TempDir dir_;
};

TEST_F(SettingsStoreTest, AbsentValuesGiveTheDefaultAndNoFileIsCreated) {
  auto& store = SettingsStore::Instance();
  EXPECT_EQ(store.GetInt("General", "WRITELOG", 7), 7);
  EXPECT_EQ(store.GetString("General", "Key", "none"), "none");
  EXPECT_FALSE(std::filesystem::exists(store.FilePath()));
}

TEST_F(SettingsStoreTest, ValuesRoundTripThroughTheProfileFile) {
  auto& store = SettingsStore::Instance();
  ASSERT_TRUE(store.WriteInt("Scanner", "Resolution", 600));
  // Leading and trailing blanks, a newline, quotes and a backslash all come back unchanged.
  ASSERT_TRUE(store.WriteString("General", "Key", "  text with\nline and \"quote\" \\ "));
  EXPECT_EQ(store.FilePath(), dir_.Path() / "5270CTool.ini");
  EXPECT_EQ(store.GetInt("scanner", "resolution", 0), 600);
  EXPECT_EQ(store.GetString("General", "Key", ""), "  text with\nline and \"quote\" \\ ");
  ASSERT_TRUE(store.WriteInt("Scanner", "Resolution", -3));
  EXPECT_EQ(store.GetInt("Scanner", "Resolution", 0), -3);
}

TEST_F(SettingsStoreTest, AnIntegerThatDoesNotParseGivesTheDefault) {
  auto& store = SettingsStore::Instance();
  ASSERT_TRUE(store.WriteString("Scanner", "Gain", "12abc"));
  // Unlike IniFile::GetInt, which reads "7abc" as 7, the store gives the default for a value that
  // is not entirely a number.
  EXPECT_EQ(store.GetInt("Scanner", "Gain", 5), 5);
}

TEST_F(SettingsStoreTest, WritesLeaveNoTemporaryFilesBehind) {
  auto& store = SettingsStore::Instance();
  for (int i = 0; i < 5; ++i) {
    ASSERT_TRUE(store.WriteInt("S", "E" + std::to_string(i), i));
  }
  int files = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir_.Path())) {
    ++files;
  }
  // After five writes, only the profile file is left in the folder.
  EXPECT_EQ(files, 1);
}

// A key before any section is dropped, section names are trimmed and ignore letter case so [check]
// joins [ Check ], the first of two equal keys wins, a line without '=' is skipped, and a value is
// split at its first '='.
TEST(IniDocument, ParsesLikeTheProfileReader) {
  const auto document = platform::IniDocument::Parse(
      "; comment\r\n"
      "orphan=1\r\n"
      "[ Check ]\r\n"
      "  Retry  =  3  \r\n"
      "retry=4\r\n"
      "garbage line\r\n"
      "[check]\r\n"
      "Name=a=b\r\n");
  EXPECT_EQ(document.Get("CHECK", "retry"), "3");
  EXPECT_EQ(document.Get("Check", "name"), "a=b");
  EXPECT_FALSE(document.Get("Check", "orphan").has_value());
  EXPECT_FALSE(document.Get("Other", "Retry").has_value());
  EXPECT_EQ(document.Sections().size(), 1u);
}

TEST(AtomicFile, FailsCleanlyWhenTheFolderCannotBeWritten) {
  // An unwritable path makes the write return false and the read return no value, without
  // throwing.
  EXPECT_FALSE(platform::WriteFileAtomically("/proc/no-such-folder/file", "x"));
  EXPECT_FALSE(platform::ReadWholeFile("/proc/no-such-folder/file").has_value());
}
