/*
 * Checks that a dialog's caption and non-empty control texts are replaced from a UTF-16
 * localisation file before OnInitDialog runs. It also checks that the dialog font comes from that
 * file, and that a window can switch automatic localisation off and apply it later. The fixture
 * writes the file, points the loader at it through an environment variable, drops any cached table
 * and selects German. Teardown undoes those steps so later tests see the template texts again.
 */
#include <QFontInfo>
#include <cstdlib>
#include <fstream>
#include <string>

#include "base/Localisation.h"
#include "kit/Dialog.h"
#include "kit/testing/GTestKit.h"
#include "support/TempDir.h"

namespace {

constexpr unsigned kGerman = 1031;

// Writes `text` (UTF-8, LF line ends) as a UTF-16LE localisation file with
// a byte-order mark and CR LF line ends.
void WriteLocFile(const std::filesystem::path& path, const std::string& text) {
  // LF becomes CR LF before encoding. Each UTF-16 unit is then written low byte first after the FF
  // FE mark, so ä and ß each take a single two-byte unit.
  std::u16string units =
      QString::fromUtf8(text.c_str()).replace(QStringLiteral("\n"), QStringLiteral("\r\n")).toStdU16String();
  std::ofstream out(path, std::ios::binary);
  out.put(static_cast<char>(0xFF));
  out.put(static_cast<char>(0xFE));
  for (const char16_t unit : units) {
    out.put(static_cast<char>(unit & 0xFF));
    out.put(static_cast<char>(unit >> 8));
  }
}

class LocalisedDialog : public ::testing::Test {
 protected:
  void SetUp() override {
    // The first block maps language numbers to names and the second gives each language's font as
    // name/size; the rest pair texts. The two characters backslash and n in the file are read as a
    // line break, as the expectation for control 4 shows.
    WriteLocFile(folder_ / "test.LOC",
                 "1033=English\n1031=German\n\n"
                 "English=MS Sans Serif/8\nGerman=DejaVu Sans/11\n\n"
                 "English=Counter\nGerman=Zähler\n\n"
                 "English=&Close\nGerman=&Schließen\n\n"
                 "English=Total Count :\nGerman=Gesamtzahl :\n\n"
                 "English=Wait!\\nA little more.\nGerman=Warten!\\nNoch etwas.\n\n");
    ::setenv("LUMO_LOC_FILE", (folder_ / "test.LOC").c_str(), 1);
    // Drops any table read by earlier tests, so the next lookup reads this file.
    ResetLocTextForTests();
    SetLocLanguage(kGerman);
  }
  void TearDown() override {
    ::unsetenv("LUMO_LOC_FILE");
    ResetLocTextForTests();
    SetLocLanguage(1033);
  }

  testsupport::TempDir folder_;
};

class CounterWindow : public kit::Dialog {
 public:
  CounterWindow() : Dialog("Counter", {200, 100}) {
    AddStatic(1, "Total Count :", {7, 7, 60, 8});
    AddEdit(20, {70, 5, 60, 12});
    // Empty in the template, so localisation leaves it alone. OnInitDialog then sets an English
    // key text that must stay as set.
    AddStatic(3, "", {7, 30, 100, 8});
    AddStatic(4, "Wait!\nA little more.", {7, 45, 100, 20});
    AddButton(kit::IDCANCEL, "&Close", {140, 80, 50, 14});
    AddStatic(5, "Not in the file", {7, 70, 100, 8});
  }
  std::string captionAtInit;
  std::string labelAtInit;

 protected:
  void OnInitDialog() override {
    captionAtInit = GetCaption();
    labelAtInit = GetText(1);
    SetText(3, "Total Count :");  // set after localisation: stays as set
  }
};

TEST_F(LocalisedDialog, CaptionAndNonEmptyTextsAreTranslatedBeforeOnInitDialog) {
  CounterWindow window;
  window.Initialise();
  EXPECT_EQ(window.captionAtInit, "Zähler");
  EXPECT_EQ(window.labelAtInit, "Gesamtzahl :");
  EXPECT_EQ(window.GetText(kit::IDCANCEL), "&Schließen");
  EXPECT_EQ(window.GetText(4), "Warten!\nNoch etwas.");
  EXPECT_EQ(window.GetText(5), "Not in the file");
  EXPECT_EQ(window.GetText(20), "");
  EXPECT_EQ(window.GetText(3), "Total Count :");
  EXPECT_EQ(window.TemplateCaption(), "Counter");
}

TEST_F(LocalisedDialog, DialogFontComesFromTheTranslationOfTheFontKey) {
  CounterWindow window;
  EXPECT_EQ(window.DialogFont().pointSize(), 11);
  EXPECT_EQ(QFontInfo(window.DialogFont()).family(), QStringLiteral("DejaVu Sans"));
  // Dialog units are derived from the window's font, so the localised font also sets the layout
  // scale.
  EXPECT_EQ(window.Units().BaseY(), QFontMetrics(window.font()).height());
}

TEST_F(LocalisedDialog, WindowsThatReadTextsFirstLocaliseThemselves) {
  class ReadsFirst : public CounterWindow {
   public:
    // Switching off automatic localisation lets OnInitDialog see the template caption before
    // ApplyLocalisation replaces it.
    ReadsFirst() { SetAutoLocalise(false); }
    std::string untranslated;

   protected:
    void OnInitDialog() override {
      untranslated = GetCaption();
      ApplyLocalisation();
    }
  };
  ReadsFirst window;
  window.Initialise();
  EXPECT_EQ(window.untranslated, "Counter");
  EXPECT_EQ(window.GetCaption(), "Zähler");
}

TEST_F(LocalisedDialog, EnglishUsersSeeTheTemplateTexts) {
  SetLocLanguage(1033);
  CounterWindow window;
  window.Initialise();
  EXPECT_EQ(window.GetCaption(), "Counter");
  EXPECT_EQ(window.GetText(1), "Total Count :");
  EXPECT_EQ(window.DialogFont().pointSize(), 8);
}

}  // namespace
