/*
 * Tests for the log writer. Each LogPrint call formats its text into a buffer of kLogBufferSize
 * bytes and expands bare LF line ends to CR LF. The call then appends one record to the current
 * log file, made of a timestamp and thread-id prefix followed by the text. SetLogFile selects the
 * file, or turns logging off with an empty path, and EnableLogFromSettings does the same from the
 * WRITELOG setting. Further tests cover the prefix format, line-end expansion at the buffer limit,
 * cut-off of long messages, records from two threads, and the version text of files.
 */
#include <gtest/gtest.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "base/Log.h"
#include "platform/Directories.h"
#include "platform/SettingsStore.h"
#include "support/TempDir.h"

namespace {

// Month, day and hour are padded with blanks; minutes and seconds are zero-padded; milliseconds
// take three digits. Three blanks follow, then the thread id as eight blank-padded uppercase hex
// digits, captured as group 1.
const std::regex kRecordPrefix(R"(^\d{4}/[ \d]\d/[ \d]\d [ \d]\d:\d\d:\d\d\.\d{3}   ID\(([ 0-9A-F]{8})\) : )");

std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

// Splits a log into its records; every record here ends with CR LF.
std::vector<std::string> Records(const std::string& log) {
  std::vector<std::string> records;
  std::size_t start = 0;
  // A record that doesn't end with CR LF is left over after the loop and trips the check that
  // follows.
  for (std::size_t end; (end = log.find("\r\n", start)) != std::string::npos; start = end + 2) {
    records.push_back(log.substr(start, end - start));
  }
  EXPECT_EQ(start, log.size()) << "text after the last CR LF";
  return records;
}

class LogFileTest : public ::testing::Test {
 protected:
  // Every test starts a fresh log at path_; TearDown passes an empty path so logging is off for
  // the tests that follow.
  void SetUp() override { SetLogFile(path_.string()); }
  void TearDown() override { SetLogFile(""); }

  // The text of the one record in the log, prefix removed.
  std::string SingleRecordText() {
    const std::string log = ReadFile(path_);
    std::smatch match;
    EXPECT_TRUE(std::regex_search(log, match, kRecordPrefix)) << log;
    // Everything after the first prefix, so it is only the message when the log holds a single
    // record.
    return match.suffix();
  }

  testsupport::TempDir dir_;
  std::filesystem::path path_ = dir_ / "LumoTool.log";
};

}  // namespace

TEST(LogPrefix, PadsWithBlanksAndZerosAsTheLogDoes) {
  struct Case {
    LogTimeStamp time;
    unsigned threadId;
    const char* expected;
  };
  const Case cases[] = {
      {{2024, 7, 3, 9, 5, 4, 7}, 0xA2C, "2024/ 7/ 3  9:05:04.007   ID(     A2C) : "},
      {{1999, 12, 31, 23, 59, 59, 999}, 0xDEADBEEF, "1999/12/31 23:59:59.999   ID(DEADBEEF) : "},
      {{2031, 1, 10, 0, 0, 0, 0}, 0, "2031/ 1/10  0:00:00.000   ID(       0) : "},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FormatLogPrefix(c.time, c.threadId), c.expected);
  }
}

TEST(LogExpandLineEnds, InsertsCarriageReturnsOnlyBeforeBareLineFeeds) {
  struct Case {
    std::string text;
    std::size_t capacity;
    std::string expected;
  };
  const Case cases[] = {
      {"one\ntwo\r\nthree\n", 64, "one\r\ntwo\r\nthree\r\n"},
      {"\n\n", 64, "\r\n\r\n"},
      {"\r\r\n", 64, "\r\r\n"},
      {"no line end", 64, "no line end"},
      {"", 64, ""},
      // The text fits the buffer but its expansion doesn't: cut at the end,
      // never between an inserted CR and its LF.
      {"abc\n", 5, "abc"},
      {"ab\nc", 5, "ab\r\n"},
      {"ab\ncd", 6, "ab\r\nc"},
  };
  for (const auto& c : cases) {
    ASSERT_LT(c.text.size(), c.capacity);
    std::vector<char> buffer(c.capacity + 1, '#');  // one guard byte behind the buffer
    std::copy(c.text.begin(), c.text.end(), buffer.begin());
    const std::size_t length = ExpandLineEnds(buffer.data(), c.text.size(), c.capacity);
    EXPECT_EQ(std::string(buffer.data(), length), c.expected) << c.text;
    EXPECT_EQ(buffer[length], '\0');
    EXPECT_EQ(buffer[c.capacity], '#') << "wrote past the buffer for " << c.text;
  }
}

TEST(LogOff, FormatsButCreatesNoFile) {
  testsupport::TempDir dir;
  SetLogFile("");
  // The formatted length is returned even with logging off: "value 42 of x\n" is 14 characters.
  EXPECT_EQ(LogPrint("value %d of %s\n", 42, "x"), 14);
  EXPECT_TRUE(GetLogFile().empty());
  EXPECT_TRUE(std::filesystem::is_empty(dir.Path()));
}

TEST_F(LogFileTest, SetLogFileDeletesALogLeftFromAnEarlierRun) {
  std::ofstream(path_) << "old run\r\n";
  // true here because a leftover file was removed; the second call finds none and returns false
  // but still sets the path.
  EXPECT_TRUE(SetLogFile(path_.string()));
  EXPECT_FALSE(std::filesystem::exists(path_));
  EXPECT_FALSE(SetLogFile(path_.string()));
  EXPECT_EQ(GetLogFile(), path_.string());
}

TEST_F(LogFileTest, ARecordIsThePrefixThenTheTextWithCrLfLineEnds) {
  // The return value counts the text before expansion: 7 + 8 + 7 = 22. The record holds the
  // expanded text.
  EXPECT_EQ(LogPrint("line %d\nline %d\r\nline %d\n", 1, 2, 3), 22);
  EXPECT_EQ(SingleRecordText(), "line 1\r\nline 2\r\nline 3\r\n");
}

TEST_F(LogFileTest, TheRecordCarriesTheWritingThreadsId) {
  LogPrint("x\n");
  std::smatch match;
  const std::string log = ReadFile(path_);
  ASSERT_TRUE(std::regex_search(log, match, kRecordPrefix));
  char expected[16];
  // The id is the kernel thread id from gettid, printed as uppercase hex.
  std::snprintf(expected, sizeof expected, "%8X", static_cast<unsigned>(::syscall(SYS_gettid)));
  EXPECT_EQ(match[1].str(), expected);
}

TEST_F(LogFileTest, AnEmptyMessageStillWritesThePrefix) {
  EXPECT_EQ(LogPrint("%s", ""), 0);
  const std::string log = ReadFile(path_);
  EXPECT_TRUE(std::regex_match(log, std::regex(R"(.*ID\([ 0-9A-F]{8}\) : )")));
}

TEST_F(LogFileTest, AMessageWithoutLineFeedRunsIntoTheNextPrefix) {
  LogPrint("first");
  LogPrint("second\n");
  const std::string log = ReadFile(path_);
  EXPECT_TRUE(std::regex_match(log, std::regex(R"(.* : first\d{4}/.* : second\r\n)"))) << log;
}

TEST_F(LogFileTest, ALongMessageIsCutToTheWorkBuffer) {
  const std::string longText(3000, 'x');
  // The buffer keeps one byte for the terminator, so 3000 characters become kLogBufferSize - 1 of
  // them.
  EXPECT_EQ(LogPrint("%s", longText.c_str()), static_cast<int>(kLogBufferSize - 1));
  EXPECT_EQ(SingleRecordText(), std::string(kLogBufferSize - 1, 'x'));
}

TEST_F(LogFileTest, LineEndsThatNoLongerFitAreCutWithTheirText) {
  const std::string lines(700, '\n');
  // The 700 LFs fit the buffer, but their expansion to 1400 characters doesn't. Pairs are kept
  // while CR and LF both fit, so 511 pairs make 1022 characters; a 512th CR alone would make 1023.
  EXPECT_EQ(LogPrint("%s", lines.c_str()), 700);
  const std::string text = SingleRecordText();
  EXPECT_EQ(text.size(), kLogBufferSize - 2);  // 511 CR LF pairs; a lone CR would not do
  EXPECT_EQ(text, [] {
    std::string pairs;
    for (int i = 0; i < 511; ++i) {
      pairs += "\r\n";
    }
    return pairs;
  }());
}

TEST_F(LogFileTest, TwoThreadsWriteCompleteRecords) {
  constexpr int kRecordsPerThread = 200;
  auto writer = [](char name) {
    for (int i = 0; i < kRecordsPerThread; ++i) {
      LogPrint("thread %c record %03d with some text\n", name, i);
    }
  };
  std::thread first(writer, 'A');
  std::thread second(writer, 'B');
  first.join();
  second.join();

  std::map<char, std::set<std::string>> threadIds;
  std::map<char, int> nextRecord;
  // Each record must be whole, each thread's records in order, and each thread must carry one id
  // distinct from the other's.
  const std::regex record(R"(^.{23}   ID\(([ 0-9A-F]{8})\) : thread ([AB]) record (\d{3}) with some text$)");
  const auto records = Records(ReadFile(path_));
  ASSERT_EQ(records.size(), 2u * kRecordsPerThread);
  for (const auto& line : records) {
    std::smatch match;
    ASSERT_TRUE(std::regex_match(line, match, record)) << line;
    const char name = match[2].str()[0];
    threadIds[name].insert(match[1]);
    EXPECT_EQ(std::stoi(match[3]), nextRecord[name]++);
  }
  ASSERT_EQ(threadIds['A'].size(), 1u);
  ASSERT_EQ(threadIds['B'].size(), 1u);
  EXPECT_NE(*threadIds['A'].begin(), *threadIds['B'].begin());
}

class EnableLogTest : public ::testing::Test {
 protected:
  // The settings store points at a temporary profile, and TMPDIR at a temporary directory, because
  // the enabled log is created there. TearDown restores the previous TMPDIR or unsets it.
  void SetUp() override {
    platform::SettingsStore::Instance().SetDirectory(profile_.Path());
    const char* old = std::getenv("TMPDIR");
    hadTemp_ = old != nullptr;
    oldTemp_ = hadTemp_ ? old : "";
    ::setenv("TMPDIR", temp_.Path().c_str(), 1);
  }
  void TearDown() override {
    SetLogFile("");
    if (hadTemp_) {
      ::setenv("TMPDIR", oldTemp_.c_str(), 1);
    } else {
      ::unsetenv("TMPDIR");
    }
    platform::SettingsStore::Instance().SetDirectory({});
  }
  testsupport::TempDir profile_;
  testsupport::TempDir temp_;
  bool hadTemp_ = false;
  std::string oldTemp_;
};

TEST_F(EnableLogTest, WithoutWriteLogTheLogStaysOff) {
  // Both a missing WRITELOG and a WRITELOG of 0 return 0 and leave logging off.
  EXPECT_EQ(EnableLogFromSettings(), 0);
  EXPECT_TRUE(GetLogFile().empty());
  platform::SettingsStore::Instance().WriteInt("General", "WRITELOG", 0);
  EXPECT_EQ(EnableLogFromSettings(), 0);
  EXPECT_TRUE(GetLogFile().empty());
}

TEST_F(EnableLogTest, WriteLogStartsANewLogInTheTemporaryDirectory) {
  const auto path = temp_ / "LumoTool.log";
  std::ofstream(path) << "previous run\r\n";
  platform::SettingsStore::Instance().WriteInt("General", "WRITELOG", 5);
  EXPECT_EQ(EnableLogFromSettings(), 5);
  EXPECT_EQ(GetLogFile(), path.string());
  // Enabling deletes the previous run's log; the file only comes back with the first record.
  EXPECT_FALSE(std::filesystem::exists(path));
  LogPrint("UserLevel = %d\n", 2);
  const std::string log = ReadFile(path);
  EXPECT_TRUE(std::regex_search(log, kRecordPrefix));
  EXPECT_NE(log.find(" : UserLevel = 2\r\n"), std::string::npos);
}

TEST(FileVersionText, IsTheBuildVersionForTheProgramAndEmptyOtherwise) {
  const auto program = platform::directories::ProgramPath();
  ASSERT_FALSE(program.empty());
  // The program's own file reports the build version; a file without it and a missing file both
  // give an empty string.
  EXPECT_EQ(GetFileVersionText(program.string()), platform::ProgramVersionText());
  EXPECT_FALSE(GetFileVersionText(program.string()).empty());
  EXPECT_EQ(GetFileVersionText("/bin/sh"), "");
  EXPECT_EQ(GetFileVersionText("/no/such/file"), "");
}
