// The access-code hashes: SHA-256, HMAC and PBKDF2 against published
// vectors, the stored entry form, the settings store of the codes and the
// command that sets one.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "app/AccessCode.h"
#include "app/AccessCodeCommand.h"
#include "app/AccessCodeKdf.h"
#include "app/AccessCodeLevel.h"
#include "app/AccessCodeStore.h"
#include "platform/SettingsStore.h"
#include "support/TempDir.h"

namespace {

// Few rounds keep the tests fast; the form is the same as with the default.
constexpr std::uint32_t kFastIterations = 16;

// A byte view of the text's own characters without a copy. It is valid only while the text lives;
// every call here passes a literal.
std::span<const std::uint8_t> Bytes(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// Lowercase hex, high nibble first, two digits a byte: 0xA5 becomes "a5".
template <class Container>
std::string Hex(const Container& bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string text;
  for (const std::uint8_t byte : bytes) {
    text += kDigits[byte >> 4];
    text += kDigits[byte & 0x0F];
  }
  return text;
}

std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(file), {});
}

TEST(AccessCodeHash, Pbkdf2HmacSha256MatchesPublishedVectors) {
  // RFC 7914, section 11: two output blocks.
  EXPECT_EQ(Hex(accesscode::Pbkdf2HmacSha256(Bytes("passwd"), Bytes("salt"), 1, 64)),
            "55ac046e56e3089fec1691c22544b605f94185216dde0465e68b9d57c20dacbc"
            "49ca9cccf179b645991664b39d77ef317c71b845b1e30bd509112041d3a19783");
  // Many rounds and a part of a second block, cross-checked with Python's
  // hashlib.pbkdf2_hmac.
  EXPECT_EQ(Hex(accesscode::Pbkdf2HmacSha256(Bytes("password"), Bytes("salt"), 4096, 40)),
            "c5e478d59288c841aa530db6845c4c8d962893a001ce4e11a4963873aa98134af7ad98c1b458ce3f");
  EXPECT_EQ(Hex(accesscode::Pbkdf2HmacSha256(Bytes("passwordPASSWORDpassword"),
                                             Bytes("saltSALTsaltSALTsaltSALTsaltSALTsalt"), 4096, 40)),
            "348c89dbcbd32b2f32d814b8116e84cf2b17347ebc1800181c4e2a1fb8dd53e1c635518c7dac47e9");
  // Zero iterations are refused with `invalid_argument`.
  EXPECT_THROW(accesscode::Pbkdf2HmacSha256(Bytes("p"), Bytes("s"), 0, 32), std::invalid_argument);
}

// Entries written by earlier builds keep verifying: same scheme, same
// normalisation, same derivation.
TEST(AccessCodeHash, AnEntryStoredByAnEarlierBuildStillMatches) {
  // Stored form is scheme:iterations:salt hex:hash hex. This entry uses 1000 rounds and a fixed
  // salt so that its hash stays the same across builds.
  const std::string stored =
      "pbkdf2-sha256:1000:000102030405060708090a0b0c0d0e0f:"
      "ca3a2b66706611f5957c4fdd4ef9561e758500c47fb0aaedf922a4177d316bc4";
  EXPECT_TRUE(accesscode::EntryMatches(stored, "tech-4711"));
  EXPECT_FALSE(accesscode::EntryMatches(stored, "tech-4712"));
}

TEST(AccessCodeEntry, CodesCompareWithoutLetterCaseOrSurroundingBlanks) {
  const std::string entry = accesscode::MakeEntry("Tech-4711", kFastIterations);
  for (const char* same : {"Tech-4711", "TECH-4711", "tech-4711", "  tech-4711\r\n"}) {
    EXPECT_TRUE(accesscode::EntryMatches(entry, same)) << same;
  }
  for (const char* other : {"Tech-4712", "Tech4711", "Tech-47 11", "", "   "}) {
    EXPECT_FALSE(accesscode::EntryMatches(entry, other)) << other;
  }
  // `Normalise` trims surrounding blanks (space, tab, newline) and upper-cases ASCII letters. It
  // keeps the inner space and leaves ß as it is.
  EXPECT_EQ(accesscode::Normalise(" \tab-Cd ß\n"), "AB-CD ß");
  // A code that is blank after trimming cannot become an entry.
  EXPECT_THROW(accesscode::MakeEntry(" \r\n", kFastIterations), std::invalid_argument);
}

TEST(AccessCodeEntry, AnEntryHoldsASaltedHashAndNeverTheCode) {
  const std::string first = accesscode::MakeEntry("secret", kFastIterations);
  const std::string second = accesscode::MakeEntry("secret", kFastIterations);
  EXPECT_NE(first, second) << "each entry has its own salt";
  // `rfind` at position 0 checks the prefix: the scheme, then the iteration count in decimal.
  EXPECT_EQ(first.rfind("pbkdf2-sha256:16:", 0), 0u) << first;
  // 32 hex digits of salt (16 bytes), a colon, then 64 hex digits of hash (32 bytes).
  EXPECT_EQ(first.size(), std::string("pbkdf2-sha256:16:").size() + 32 + 1 + 64);
  for (const std::string& entry : {first, second}) {
    EXPECT_EQ(entry.find("secret"), std::string::npos);
    EXPECT_EQ(entry.find("SECRET"), std::string::npos);
    EXPECT_TRUE(accesscode::IsWellFormedEntry(entry));
  }
  // The default entry is as slow as intended: its iteration count is stored.
  EXPECT_GE(accesscode::kDefaultIterations, 600000u);
}

TEST(AccessCodeEntry, MalformedEntriesNeverMatch) {
  const std::string good = accesscode::MakeEntry("code", kFastIterations);
  // The prefix "pbkdf2-sha256:16:" is 17 characters, so the salt is characters 17 to 48, and the
  // hash starts at 17 + 32 + 1 = 50.
  const std::string salt = good.substr(17, 32);
  const std::string hash = good.substr(50);
  // Each entry breaks one field: wrong scheme; an iteration count that is zero, too large,
  // negative or followed by letters; a short salt; a short hash; a non-hex hash; or an extra
  // field.
  const std::vector<std::string> damaged = {
      "",
      "code",
      "sha256:16:" + salt + ":" + hash,
      "pbkdf2-sha256:0:" + salt + ":" + hash,
      "pbkdf2-sha256:99999999999:" + salt + ":" + hash,
      "pbkdf2-sha256:-16:" + salt + ":" + hash,
      "pbkdf2-sha256:16x:" + salt + ":" + hash,
      "pbkdf2-sha256:16:" + salt.substr(2) + ":" + hash,
      "pbkdf2-sha256:16:" + salt + ":" + hash.substr(0, 62),
      "pbkdf2-sha256:16:" + salt + ":" + hash.substr(0, 62) + "zz",
      "pbkdf2-sha256:16:" + salt + ":" + hash + ":",
  };
  ASSERT_TRUE(accesscode::EntryMatches(good, "code"));
  for (const std::string& entry : damaged) {
    EXPECT_FALSE(accesscode::IsWellFormedEntry(entry)) << entry;
    EXPECT_FALSE(accesscode::EntryMatches(entry, "code")) << entry;
  }
  // A changed hash digit is a different code.
  std::string flipped = good;
  // Setting the last digit to 0, or to 1 if it already was 0, always changes the entry.
  flipped.back() = flipped.back() == '0' ? '1' : '0';
  EXPECT_FALSE(accesscode::EntryMatches(flipped, "code"));
}

class AccessCodeStoreTest : public ::testing::Test {
 protected:
  // The store is a process-wide singleton. Each test points it at its own temporary directory, and
  // `TearDown` clears the directory so later tests do not write into a removed folder.
  void SetUp() override {
    auto& store = platform::SettingsStore::Instance();
    store.SetDirectory(profile_.Path());
    store.SetRegistryKey("Vexor Electronics Inc.\\Lumo-VoruvudIzad");
    store.SetProfileName("5270CTool");
  }
  void TearDown() override { platform::SettingsStore::Instance().SetDirectory({}); }

  // The raw file the store writes, searched below for any trace of a code.
  std::string SettingsText() const { return ReadFile(platform::SettingsStore::Instance().FilePath()); }

  testsupport::TempDir profile_;
  AccessCodeStore codes_;
};

TEST_F(AccessCodeStoreTest, EachLevelHasItsOwnCodeAndNoneIsBuiltIn) {
  EXPECT_FALSE(codes_.AnyConfigured());
  for (const int level : kAccessCodeLevels) {
    EXPECT_FALSE(codes_.IsConfigured(level));
  }
  // With nothing configured, no input, not even an empty one, grants a level.
  EXPECT_EQ(codes_.LevelFor(""), kUserLevelNone);
  EXPECT_EQ(codes_.LevelFor("SERVICE"), kUserLevelNone);

  codes_.SetCode(kUserLevelService, "field-7", kFastIterations);
  codes_.SetCode(kUserLevelAdmin, "Lab-Root", kFastIterations);
  EXPECT_TRUE(codes_.AnyConfigured());
  EXPECT_TRUE(codes_.IsConfigured(kUserLevelService));
  EXPECT_FALSE(codes_.IsConfigured(kUserLevelFactory));
  EXPECT_EQ(codes_.LevelFor("FIELD-7"), kUserLevelService);
  EXPECT_EQ(codes_.LevelFor("lab-root"), kUserLevelAdmin);
  EXPECT_EQ(codes_.LevelFor("field-8"), kUserLevelNone);

  // A new code replaces the old one.
  codes_.SetCode(kUserLevelService, "field-8", kFastIterations);
  EXPECT_EQ(codes_.LevelFor("field-7"), kUserLevelNone);
  EXPECT_EQ(codes_.LevelFor("field-8"), kUserLevelService);

  const std::string text = SettingsText();
  // Codes live in the [Access] section, and no spelling of any code, in any case, may appear in
  // the file.
  EXPECT_NE(text.find("[Access]"), std::string::npos);
  for (const char* code : {"field-7", "FIELD-7", "field-8", "FIELD-8", "Lab-Root", "LAB-ROOT", "lab-root"}) {
    EXPECT_EQ(text.find(code), std::string::npos) << code << " in\n" << text;
  }
  codes_.RemoveCode(kUserLevelAdmin);
  EXPECT_EQ(codes_.LevelFor("lab-root"), kUserLevelNone);
}

TEST_F(AccessCodeStoreTest, RefusesEmptyCodesAndCodesOfAnotherLevel) {
  EXPECT_THROW(codes_.SetCode(kUserLevelService, "  ", kFastIterations), AccessCodeError);
  // Level 2 is not one of the access-code levels; `UserLevelName(2)` is empty below.
  EXPECT_THROW(codes_.SetCode(2, "code", kFastIterations), AccessCodeError);
  codes_.SetCode(kUserLevelChecker, "line-3", kFastIterations);
  // After normalising, "LINE-3" equals CHECKER's code, so it is refused for FACTORY and nothing is
  // stored for it.
  EXPECT_THROW(codes_.SetCode(kUserLevelFactory, "LINE-3", kFastIterations), AccessCodeError);
  EXPECT_FALSE(codes_.IsConfigured(kUserLevelFactory));
  // A damaged entry is no code at all.
  platform::SettingsStore::Instance().WriteString("Access", "FACTORY", "pbkdf2-sha256:garbage");
  EXPECT_FALSE(codes_.IsConfigured(kUserLevelFactory));
  EXPECT_EQ(codes_.LevelFor("garbage"), kUserLevelNone);
}

TEST_F(AccessCodeStoreTest, TheSetCommandReadsTheCodeAndNeverShowsIt) {
  // Only the first line is taken as the code; the second must stay unread.
  std::istringstream in("Night-Shift-42\nnext line is not read\n");
  std::ostringstream out;
  std::ostringstream err;
  // Exit code 0 means the code was stored; on failure the error text is shown.
  EXPECT_EQ(SetAccessCodeCommand("factory", in, out, err, kFastIterations), 0) << err.str();
  EXPECT_EQ(codes_.LevelFor("night-shift-42"), kUserLevelFactory);
  EXPECT_NE(out.str().find("FACTORY"), std::string::npos) << out.str();
  for (const std::string& text : {out.str(), err.str(), SettingsText()}) {
    EXPECT_EQ(text.find("Night-Shift-42"), std::string::npos) << text;
    EXPECT_EQ(text.find("NIGHT-SHIFT-42"), std::string::npos) << text;
  }

  struct Case {
    const char* level;
    const char* input;
    int exitCode;
  };
  // Exit code 2 is for an unknown level and 1 for a refused code: empty input, no input, or
  // another level's code.
  const Case refused[] = {
      {"SUPERVISOR", "code\n", 2},     // no such level
      {"ADMIN", "\n", 1},              // empty
      {"ADMIN", "", 1},                // nothing at all
      {"admin", "night-shift-42", 1},  // FACTORY's code
  };
  for (const Case& c : refused) {
    std::istringstream input(c.input);
    std::ostringstream output;
    std::ostringstream errors;
    EXPECT_EQ(SetAccessCodeCommand(c.level, input, output, errors, kFastIterations), c.exitCode) << c.level;
    EXPECT_FALSE(errors.str().empty());
    EXPECT_EQ(errors.str().find("night-shift-42"), std::string::npos);
  }
  // None of the refused cases may have set ADMIN.
  EXPECT_FALSE(codes_.IsConfigured(kUserLevelAdmin));
}

TEST(UserLevel, NamesAndTheProcessWideLevel) {
  struct Case {
    const char* name;
    std::optional<int> level;
  };
  const Case cases[] = {{"SERVICE", kUserLevelService},
                        {"checker", kUserLevelChecker},
                        {"Factory", kUserLevelFactory},
                        {"ADMIN", kUserLevelAdmin},
                        {"", std::nullopt},
                        {"NONE", std::nullopt}};
  for (const Case& c : cases) {
    // Names are matched without letter case; "" and "NONE" give no level.
    EXPECT_EQ(UserLevelFromName(c.name), c.level) << c.name;
  }
  EXPECT_EQ(UserLevelName(2), "");
  const int before = GetUserLevel();
  SetUserLevel(kUserLevelAdmin);
  EXPECT_EQ(GetUserLevel(), kUserLevelAdmin);
  // The process-wide level is restored so that it does not carry into other tests.
  SetUserLevel(before);
}

}  // namespace
