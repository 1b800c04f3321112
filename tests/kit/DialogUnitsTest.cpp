#include <QFontDatabase>
#include <QFontInfo>
#include <QLabel>
#include <QPushButton>

#include "kit/Dialog.h"
#include "kit/DialogUnits.h"
#include "kit/Fonts.h"
#include "kit/testing/GTestKit.h"

namespace {

TEST(MulDiv, RoundsHalvesAwayFromZero) {
  struct Case {
    int a, b, c, expected;
  };
  const Case cases[] = {
      {7, 6, 4, 11},                   // 10.5
      {5, 6, 4, 8},                    // 7.5
      {3, 6, 4, 5},                    // 4.5
      {1, 6, 4, 2},                    // 1.5
      {93, 13, 8, 151},                // 151.125
      {-7, 6, 4, -11},                 // -10.5
      {0, 6, 4, 0},                    //
      {100, 100, 0, 0},                // division by zero gives 0
      {2000000000, 3, 4, 1500000000},  // no overflow in between
  };
  for (const Case& c : cases) {
    EXPECT_EQ(kit::MulDiv(c.a, c.b, c.c), c.expected) << c.a << "*" << c.b << "/" << c.c;
  }
}

// The base units of the old 8-point dialog font: 6 by 13 pixels.
TEST(DialogUnits, ConvertLikeTheOldTemplates) {
  const kit::DialogUnits units(6, 13);
  EXPECT_EQ(units.ToPixels(kit::DluSize{187, 93}), QSize(281, 151));
  EXPECT_EQ(units.ToPixels(kit::DluSize{4, 8}), QSize(6, 13));
  // Both corners are converted, so (7, 39) 173 x 28 ends at 180 x 67.
  EXPECT_EQ(units.ToPixels(kit::Dlu{7, 39, 173, 28}), QRect(11, 63, 259, 46));
  // Two controls side by side meet without a rounding gap.
  const QRect left = units.ToPixels(kit::Dlu{7, 7, 25, 14});
  const QRect right = units.ToPixels(kit::Dlu{32, 7, 25, 14});
  EXPECT_EQ(left.right() + 1, right.left());
}

TEST(DialogUnits, FromFontUsesAverageCharacterWidthAndHeight) {
  const QFont font = kit::MakeFont("MS Sans Serif", 8);
  const kit::DialogUnits units = kit::DialogUnits::FromFont(font);
  const QFontMetrics metrics(font);
  const int alphabet =
      metrics.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
  EXPECT_EQ(units.BaseX(), (alphabet / 26 + 1) / 2);
  EXPECT_EQ(units.BaseY(), metrics.height());
  // A bigger font gives bigger units.
  const kit::DialogUnits bigger = kit::DialogUnits::FromFont(kit::MakeFont("MS Sans Serif", 16));
  EXPECT_GT(bigger.BaseX(), units.BaseX());
  EXPECT_GT(bigger.BaseY(), units.BaseY());
}

TEST(DialogUnits, DialogAndControlsArePlacedInTheDialogFontsUnits) {
  kit::Dialog dialog("Adjustment", {187, 93});
  dialog.AddStatic(1110, "text", {7, 39, 173, 28}, kit::kCenter);
  dialog.AddButton(kit::IDOK, "OK", {65, 72, 50, 14}, kit::kDefault);
  const kit::DialogUnits& units = dialog.Units();
  EXPECT_EQ(dialog.size(), units.ToPixels(kit::DluSize{187, 93}));
  EXPECT_EQ(dialog.ControlRect(1110), units.ToPixels(kit::Dlu{7, 39, 173, 28}));
  EXPECT_EQ(dialog.ControlRect(kit::IDOK), units.ToPixels(kit::Dlu{65, 72, 50, 14}));

  // A new dialog font lays everything out again.
  const QSize before = dialog.size();
  dialog.SetDialogFont(kit::MakeFont("MS Sans Serif", 14));
  EXPECT_GT(dialog.size().width(), before.width());
  EXPECT_EQ(dialog.ControlRect(1110), dialog.Units().ToPixels(kit::Dlu{7, 39, 173, 28}));
}

TEST(Fonts, FixedPitchFacesFallBackToAMonospaceFont) {
  const QFontInfo fixed(kit::MakeFont("FixedSys", 14));
  EXPECT_TRUE(fixed.fixedPitch()) << fixed.family().toStdString();
  const QFontInfo sans(kit::MakeFont("MS Sans Serif", 8));
  EXPECT_FALSE(sans.fixedPitch()) << sans.family().toStdString();
  // Whatever fonts the machine has: a family that is called "... Mono" but
  // is not fixed-pitch for the font system (some have double-width glyphs)
  // is not used as it stands.
  for (const QString& family : QFontDatabase::families()) {
    if (family.contains(QStringLiteral("mono"), Qt::CaseInsensitive) ||
        family.contains(QStringLiteral("courier"), Qt::CaseInsensitive)) {
      const QFontInfo used(kit::MakeFont(family.toStdString(), 10));
      EXPECT_TRUE(used.fixedPitch()) << family.toStdString() << " gave " << used.family().toStdString();
    }
  }
}

}  // namespace
