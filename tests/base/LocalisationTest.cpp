/*
 * Tests for the translation table read from UTF-16LE localisation files and for the global lookup
 * functions built on it. The file starts with a block of id=name rows that give each language
 * identifier its name. Entries follow, separated by empty lines, each with an English key row and
 * one row per language name. Lookups fall back from the exact language identifier to rows of the
 * same primary language, and finally to the key itself. Other tests cover the file search paths,
 * reading the file on first use, the dialog font, and how a language identifier is taken from
 * locale environment variables.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "base/CLocText.h"
#include "base/Localisation.h"
#include "support/TempDir.h"

namespace {

// The bytes of a localisation file: UTF-16LE, optionally with its BOM.
std::string Utf16Le(std::u16string_view text, bool byteOrderMark = true) {
  // Each 16-bit unit goes out low byte first, so u'A' becomes 'A' followed by a zero byte.
  std::string bytes = byteOrderMark ? std::string("\xFF\xFE") : std::string();
  for (char16_t unit : text) {
    bytes += static_cast<char>(unit & 0xFF);
    bytes += static_cast<char>(unit >> 8);
  }
  return bytes;
}

// Rows that don't parse as a language row ("0=Nothing", "no row") are skipped without ending the
// language block, so 1036=French still counts. Lines starting with ';' or an apostrophe are
// comments. A value is split at its first '=' only. A repeated key keeps its first entry. The font
// entry holds a face, then '/' and a point size.
const std::u16string kFile =
    u"; Translations of the service tool\r\n"
    u"1033=English\r\n"
    u"1031=German\r\n"
    u"1034=Spanish\r\n"
    u"0=Nothing\r\n"
    u"no row\r\n"
    u"1036=French\r\n"
    u"\r\n"
    u"English=Cancel\r\n"
    u"German=Abbrechen\r\n"
    u"Spanish=Cancelar\r\n"
    u"French=Annuler\r\n"
    u"\r\n"
    u"English=Wait!\\nA little more.\r\n"
    u"German=Warten!\\nNoch etwas.\r\n"
    u"\r\n"
    u"English=Ratio\r\n"
    u"German=a=b=c\r\n"
    u"\r\n"
    u"English=Empty\r\n"
    u"German=\r\n"
    u"\r\n"
    u"English=Commented\r\n"
    u"' a remark about the German text\r\n"
    u"German=Kommentiert\r\n"
    u"\r\n"
    u"English=Separated\r\n"
    u"Spanish=Separado\r\n"
    u"\r\n"
    u"German=Getrennt\r\n"
    u"\r\n"
    u"English=Quote\r\n"
    u"German=Sag \\\"ja\\\"\\tjetzt \\x\r\n"
    u"\r\n"
    u"English=Gr\u00fc\u00dfe\r\n"
    u"German=\u00c4rger \u20ac\r\n"
    u"\r\n"
    u"English=MS Sans Serif/8\r\n"
    u"German=Arial/10\r\n"
    u"French=Tahoma\r\n"
    u"Spanish=Verdana/0\r\n"
    u"\r\n"
    u"English=Cancel\r\n"
    u"German=Second entry is never used\r\n";

CLocText LoadTable(const std::u16string& text, bool byteOrderMark = true) {
  CLocText table;
  // EXPECT rather than ASSERT, so a failed load still returns a table and the calling test keeps
  // running.
  EXPECT_TRUE(table.LoadBytes(Utf16Le(text, byteOrderMark)));
  return table;
}

// Sets or removes an environment variable for one scope.
class ScopedEnv {
 public:
  // The old value is saved before any change so the destructor can restore it; a null value unsets
  // the variable. name_ keeps the pointer, so the caller's string must outlive the object.
  ScopedEnv(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) {
      old_ = old;
    }
    if (value == nullptr) {
      ::unsetenv(name);
    } else {
      ::setenv(name, value, 1);
    }
  }
  ~ScopedEnv() {
    if (old_) {
      ::setenv(name_, old_->c_str(), 1);
    } else {
      ::unsetenv(name_);
    }
  }

 private:
  // Points at the caller's string and is not copied.
  const char* name_;
  std::optional<std::string> old_;
};

}  // namespace

TEST(CLocText, ReadsTheLanguageTable) {
  const CLocText table = LoadTable(kFile);
  EXPECT_EQ(table.LanguageIds(), (std::vector<unsigned>{1033, 1031, 1034, 1036}));
  EXPECT_EQ(table.LanguageNames(), (std::vector<std::string>{"English", "German", "Spanish", "French"}));
}

TEST(CLocText, AFileWithOrWithoutByteOrderMarkOrWithLfLineEndsGivesTheSameTable) {
  std::u16string lfOnly;
  // Dropping every CR turns each CR LF into a bare LF.
  for (char16_t unit : kFile) {
    if (unit != u'\r') {
      lfOnly += unit;
    }
  }
  const CLocText withMark = LoadTable(kFile, true);
  for (const CLocText& other : {LoadTable(kFile, false), LoadTable(lfOnly, true)}) {
    EXPECT_EQ(other.Lines(), withMark.Lines());
    EXPECT_EQ(other.LanguageIds(), withMark.LanguageIds());
    EXPECT_EQ(other.LanguageNames(), withMark.LanguageNames());
  }
}

TEST(CLocText, LooksUpTranslationsWithTheLanguageFallbacks) {
  const CLocText table = LoadTable(kFile);
  struct Case {
    const char* key;
    unsigned language;
    const char* expected;
  };
  // A language with no row of its own uses its primary language with sublanguage 1. For example,
  // 2058 is 0x080A: primary 0x0A with sublanguage 1 gives 0x040A, which is 1034, Spanish. An empty
  // translation ("Empty") returns the key. Only the escapes \n, \" and \t are decoded; the unknown
  // \x is kept as a backslash and x.
  const Case cases[] = {
      {"Cancel", 1031, "Abbrechen"},
      {"Cancel", 1034, "Cancelar"},
      {"Cancel", 2058, "Cancelar"},   // Spanish (Mexico): its primary language with sublanguage 1
      {"Cancel", 3082, "Cancelar"},   // Spanish (modern sort)
      {"Cancel", 2055, "Abbrechen"},  // German (Switzerland)
      {"Cancel", 1033, "Cancel"},     // English: the key itself
      {"Cancel", 2057, "Cancel"},     // English (United Kingdom)
      {"Cancel", 1041, "Cancel"},     // Japanese: no row at all
      {"Unknown key", 1031, "Unknown key"},
      {"Wait!\nA little more.", 1031, "Warten!\nNoch etwas."},
      {"Ratio", 1031, "a=b=c"},
      {"Empty", 1031, "Empty"},
      {"Commented", 1031, "Kommentiert"},
      {"Separated", 1034, "Separado"},
      {"Separated", 1031, "Separated"},  // behind the empty line that ends the entry
      {"Quote", 1031, "Sag \"ja\"\tjetzt \\x"},
      {"Gr\u00fc\u00dfe", 1031, "\u00c4rger \u20ac"},
      {"Ratio", 1036, "Ratio"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(table.Lookup(c.key, c.language), c.expected) << c.key << " / " << c.language;
  }
}

TEST(CLocText, FallsBackToAnyRowOfThePrimaryLanguage) {
  // No row exists for 1034, so 2058 takes any row of primary language 0x0A, here 3082.
  const CLocText table = LoadTable(u"1033=English\n3082=Espa\u00f1ol\n\nEnglish=Cancel\nEspa\u00f1ol=Cancelar\n");
  EXPECT_EQ(table.LanguageName(2058), "Espa\u00f1ol");
  EXPECT_EQ(table.Lookup("Cancel", 2058), "Cancelar");
}

TEST(CLocText, ALanguageWithoutARowUsesTheEmptyName) {
  // An unknown language gets the empty name, so its translation is the row with nothing before the
  // '='. An entry without such a row returns the key.
  const CLocText table = LoadTable(u"1033=English\n\nEnglish=Odd\n=Nameless\n\nEnglish=Plain\nEnglish=Same\n");
  EXPECT_EQ(table.LanguageName(1041), "");
  EXPECT_EQ(table.Lookup("Odd", 1041), "Nameless");
  EXPECT_EQ(table.Lookup("Plain", 1041), "Plain");
}

TEST(CLocText, WithoutTheEnglishRowTheLanguageTableStaysEmpty) {
  // The 1033 row is required; without it the language block yields nothing, yet the file still
  // counts as loaded and every lookup returns its key.
  const CLocText table = LoadTable(u"1031=German\n\nEnglish=Cancel\nGerman=Abbrechen\n");
  EXPECT_TRUE(table.IsLoaded());
  EXPECT_TRUE(table.LanguageIds().empty());
  EXPECT_EQ(table.Lookup("Cancel", 1031), "Cancel");
}

TEST(CLocText, ReadsAnyBytesWithoutFailing) {
  struct Case {
    std::string bytes;
    std::vector<std::string> lines;
  };
  // A lone surrogate is replaced rather than failing the load, and a surrogate pair becomes one
  // four-byte UTF-8 character.
  const Case cases[] = {
      // A lone high surrogate, then a surrogate pair (U+1F600).
      {Utf16Le(u"a\xD800"
               u"b\n\xD83D\xDE00",
               false),
       {"a\xEF\xBF\xBD"
        "b",
        "\xF0\x9F\x98\x80"}},
      // A lone low surrogate at the very end.
      {Utf16Le(u"x\xDC00", false), {"x\xEF\xBF\xBD"}},
      // An odd byte count: the last byte is half a unit.
      {std::string("a\0b\0c", 5), {"abc"}},
      // A NUL unit ends a line; a lone CR is removed; the line end at the
      // end of the file leaves a final empty line.
      {Utf16Le(std::u16string_view(u"one\0two\rthree\n", 14), false), {"one", "twothree", ""}},
      {std::string("\xFF\xFE", 2), {""}},
  };
  for (const auto& c : cases) {
    CLocText table;
    EXPECT_TRUE(table.LoadBytes(c.bytes));
    EXPECT_EQ(table.Lines(), c.lines);
  }
  CLocText empty;
  EXPECT_FALSE(empty.LoadBytes(""));
  EXPECT_FALSE(empty.IsLoaded());
  EXPECT_FALSE(empty.Load("/no/such/file.LOC"));
}

class LocalisationFileTest : public ::testing::Test {
 protected:
  // The file is written before each test, and the global table is reset so the first lookup
  // searches for the file again.
  void SetUp() override {
    std::ofstream(file_, std::ios::binary) << Utf16Le(kFile);
    ResetLocTextForTests();
  }
  void TearDown() override {
    ResetLocTextForTests();
    // The language is global state, so it goes back to 1033 for the tests that follow.
    SetLocLanguage(1033);
  }
  testsupport::TempDir dir_;
  std::filesystem::path file_ = dir_ / "Translations.LOC";
};

TEST_F(LocalisationFileTest, WithoutAFileEveryTextIsItsKey) {
  ScopedEnv noFile("LUMO_LOC_FILE", nullptr);
  SetLocLanguage(1031);
  EXPECT_EQ(LocText("Cancel"), "Cancel");
  EXPECT_FALSE(LoadLocFile());
  const LocFont font = GetLocDialogFont();
  // With no file the dialog font falls back to this face at 8 points.
  EXPECT_EQ(font.face, "MS Sans Serif");
  EXPECT_EQ(font.pointSize, 8);
}

// Lookups come one per progress text; a missing file is searched for once,
// not once per text. A file that appears later is only read on request.
TEST_F(LocalisationFileTest, AMissingFileIsSearchedForOnlyOnce) {
  const std::filesystem::path later = dir_ / "Later.LOC";
  // The named file doesn't exist yet, so the first lookup's search fails and every later lookup
  // reuses that result.
  ScopedEnv named("LUMO_LOC_FILE", later.c_str());
  SetLocLanguage(1031);
  EXPECT_EQ(LocText("Cancel"), "Cancel");

  std::filesystem::copy_file(file_, later);
  EXPECT_EQ(LocText("Cancel"), "Cancel");
  EXPECT_EQ(GetLocTextLength("Cancel"), std::string("Cancel").size());

  // Only an explicit LoadLocFile searches again and picks up the new file.
  EXPECT_TRUE(LoadLocFile());
  EXPECT_EQ(LocText("Cancel"), "Abbrechen");
}

TEST_F(LocalisationFileTest, TheFileNamedInTheEnvironmentIsReadOnFirstUse) {
  ScopedEnv named("LUMO_LOC_FILE", file_.c_str());
  SetLocLanguage(1031);
  EXPECT_EQ(GetLocLanguage(), 1031u);
  EXPECT_EQ(LocText("Cancel"), "Abbrechen");

  const char* key = "Wait!\nA little more.";
  // The length excludes the terminator, so the buffer gets length + 1 bytes. The '#' fill shows
  // that GetLocText writes the terminator, and it returns the buffer pointer.
  const std::size_t length = GetLocTextLength(key);
  ASSERT_EQ(length, std::string("Warten!\nNoch etwas.").size());
  std::vector<char> buffer(length + 1, '#');
  EXPECT_EQ(GetLocText(buffer.data(), key), buffer.data());
  EXPECT_STREQ(buffer.data(), "Warten!\nNoch etwas.");

  SetLocLanguage(2058);
  // Changing the language needs no reload; the next lookup applies the fallback to 2058.
  EXPECT_EQ(LocText("Cancel"), "Cancelar");
}

TEST_F(LocalisationFileTest, TheSearchPathsStartWithTheNamedFile) {
  ScopedEnv named("LUMO_LOC_FILE", "/opt/x/Named.LOC");
  // The order is the environment path, two names in the working directory, then one under a
  // lumotool directory, and exactly four entries.
  const auto paths = LocFileSearchPaths();
  ASSERT_GE(paths.size(), 3u);
  EXPECT_EQ(paths[0], "/opt/x/Named.LOC");
  EXPECT_EQ(paths[1], std::filesystem::current_path() / "5270CTool.LOC");
  EXPECT_EQ(paths[2], std::filesystem::current_path() / "VoruvudIzad.LOC");
  ASSERT_EQ(paths.size(), 4u);
  EXPECT_EQ(paths[3].filename(), "VoruvudIzad.LOC");
  EXPECT_EQ(paths[3].parent_path().filename(), "lumotool");
}

TEST_F(LocalisationFileTest, TheDialogFontComesFromTheTranslation) {
  ScopedEnv named("LUMO_LOC_FILE", file_.c_str());
  struct Case {
    unsigned language;
    const char* face;
    int pointSize;
  };
  // A face with no "/" gets 8 points, and a size of 0 is also replaced by 8.
  const Case cases[] = {
      {1031, "Arial", 10},
      {1036, "Tahoma", 8},   // no "/": 8 points
      {1034, "Verdana", 8},  // a size of 0 would be unusable
      {1033, "MS Sans Serif", 8},
  };
  for (const auto& c : cases) {
    SetLocLanguage(c.language);
    const LocFont font = GetLocDialogFont();
    EXPECT_EQ(font.face, c.face) << c.language;
    EXPECT_EQ(font.pointSize, c.pointSize) << c.language;
  }
}

TEST_F(LocalisationFileTest, ThreadsLookUpWhileTheFileIsRead) {
  ScopedEnv named("LUMO_LOC_FILE", file_.c_str());
  SetLocLanguage(1031);
  std::vector<std::string> results(8);
  {
    // jthreads join when the block ends, so results are complete before they are checked. Eight
    // threads race on the first-use read of the file.
    std::vector<std::jthread> threads;
    for (auto& result : results) {
      threads.emplace_back([&result] {
        for (int i = 0; i < 50; ++i) {
          result = LocText("Cancel");
        }
      });
    }
  }
  for (const auto& result : results) {
    EXPECT_EQ(result, "Abbrechen");
  }
}

TEST(UserLanguage, MapsLocaleNamesToLanguageIdentifiers) {
  struct Case {
    const char* locale;
    unsigned expected;
  };
  // The codeset after '.' and the modifier after '@' are ignored. An unknown territory falls back
  // to the language's base identifier (de_XX gives 1031), and DE_de also gives 1031. C, POSIX,
  // empty and unknown locales all give 1033.
  const Case cases[] = {
      {"de_DE.UTF-8", 1031},  {"de_CH", 2055},       {"es_MX", 2058},
      {"es_ES.UTF-8", 3082},  {"fr_FR@euro", 1036},  {"fr_CA", 3084},
      {"it_IT", 1040},        {"ja_JP.eucJP", 1041}, {"zh_CN.GB2312", 2052},
      {"zh_TW.Big5", 1028},   {"ko_KR.UTF-8", 1042}, {"pt_BR", 1046},
      {"pt_PT", 2070},        {"nl_NL", 1043},       {"sv_SE", 1053},
      {"ru_RU.KOI8-R", 1049}, {"pl_PL", 1045},       {"cs_CZ", 1029},
      {"en_GB.UTF-8", 2057},  {"en_US", 1033},       {"de", 1031},
      {"de_XX", 1031},        {"DE_de", 1031},       {"C", 1033},
      {"C.UTF-8", 1033},      {"POSIX", 1033},       {"", 1033},
      {"xx_YY", 1033},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(LanguageIdFromLocale(c.locale), c.expected) << c.locale;
  }
}

TEST(UserLanguage, TakesTheFirstSetOfLcAllLcMessagesAndLang) {
  // All three are unset first so the host environment can't decide the result; the destructors
  // restore them even though setenv changes them below.
  ScopedEnv all("LC_ALL", nullptr);
  ScopedEnv messages("LC_MESSAGES", nullptr);
  ScopedEnv lang("LANG", nullptr);
  EXPECT_EQ(UserDefaultLanguageId(), 1033u);
  ::setenv("LANG", "fr_FR.UTF-8", 1);
  EXPECT_EQ(UserDefaultLanguageId(), 1036u);
  ::setenv("LC_MESSAGES", "es_MX.UTF-8", 1);
  EXPECT_EQ(UserDefaultLanguageId(), 2058u);
  ::setenv("LC_ALL", "de_DE.UTF-8", 1);
  EXPECT_EQ(UserDefaultLanguageId(), 1031u);
  ::setenv("LC_ALL", "", 1);
  EXPECT_EQ(UserDefaultLanguageId(), 2058u);
}
