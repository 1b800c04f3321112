/*
 * Exercises the per-control API of kit::Dialog on AllControls, a window that declares one control
 * of each kind in its constructor and is then reached only by numeric id. Each test builds a fresh
 * dialog, drives it through setters such as SetText, SetCheck, AddString or SetSpinPos, and checks
 * both the id-based getters and, through ControlAs, the Qt widget underneath. Unknown ids, wrong
 * kinds for an operation and duplicate ids are expected to throw kit::ControlError. The last test
 * hosts an application widget by id with AddWidget and moves it in pixels.
 */
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>

#include "kit/Dialog.h"
#include "kit/UpDown.h"
#include "kit/testing/GTestKit.h"

namespace {

using kit::Dlu;

// A window with one control of every kind, declared once and reached by id.
class AllControls : public kit::Dialog {
 public:
  // Declaration order matters: the static 1000 becomes the buddy label of edit 1001, each kGroup
  // mark starts a radio group, and up-down 1041 attaches to edit 1040 declared just before it.
  AllControls() : Dialog("All Controls", {300, 200}) {
    AddStatic(1000, "&Address :", {7, 7, 40, 8});
    AddEdit(1001, {50, 5, 60, 12}, kit::kRight);
    AddStatic(1002, "Sonic :", {7, 22, 40, 8});
    AddEdit(1003, {50, 20, 60, 12}, kit::kReadOnly);
    AddEdit(1004, {7, 40, 120, 40}, kit::kMultiLine | kit::kVScroll | kit::kReadOnly);
    AddButton(1005, "&Load", {130, 5, 50, 14});
    AddCheckBox(1006, "&Auto Reset", {130, 22, 60, 10});
    AddCheckBox(1007, "DFD Adj", {130, 35, 50, 14}, kit::kPushLike);
    // kNoId controls cannot be reached by id; any number of them may exist, as the error test
    // shows.
    AddGroupBox(kit::kNoId, "Color", {190, 5, 100, 40});
    // 1010 and 1011 form one group; the kGroup mark on 1020 starts a second group with 1021.
    AddRadio(1010, "C&olor", {195, 15, 40, 10}, kit::kGroup);
    AddRadio(1011, "Gra&y", {195, 27, 40, 10});
    AddRadio(1020, "Hex", {240, 15, 40, 10}, kit::kGroup);
    AddRadio(1021, "Dec", {240, 27, 40, 10});
    AddComboBox(1030, {7, 90, 60, 60});
    AddComboBox(1031, {70, 90, 60, 60}, kit::kSort);
    AddListBox(1032, {140, 90, 60, 50});
    AddEdit(1040, {7, 110, 50, 12}, kit::kNumber);
    // No rectangle is given: the arrows take the right edge of the buddy's declared rectangle, as
    // the up-down test checks.
    AddUpDown(1041, 1040);
    AddProgress(1050, {7, 130, 120, 10});
    AddScrollBar(1060, {7, 145, 120, 10});
    AddPicture(1070, {210, 90, 40, 40});
    AddPaintArea(1080, {210, 135, 40, 40}, kit::kBorder);
    AddLine(kit::kNoId, {7, 185, 286, 1});
    AddStatic(1090, "", {7, 188, 100, 8}, kit::kNoPrefix);
  }
};

TEST(DialogControls, TextsAreSetAndReadByIdForEveryTextControl) {
  AllControls dialog;
  const std::pair<int, std::string> texts[] = {
      {1000, "&Start Address :"}, {1001, "1000h"},     {1003, "7F"},     {1005, "&Save"},
      {1006, "&Manual Reset"},    {1007, "DFD Adj 2"}, {1010, "Colour"}, {1090, "Status"},
  };
  for (const auto& [id, text] : texts) {
    dialog.SetText(id, text);
    EXPECT_EQ(dialog.GetText(id), text) << id;
  }
  // Multi-line edits keep the old CR LF line ends.
  dialog.SetText(1004, "00 01-02\r\n03 04-05\r\n");
  EXPECT_EQ(dialog.GetText(1004), "00 01-02\r\n03 04-05\r\n");
  // The widget's own text holds no '\r', so CR LF is turned into plain line ends on the way in and
  // restored by GetText.
  EXPECT_EQ(dialog.ControlAs<QWidget>(1004)->property("plainText").toString().count(QLatin1Char('\r')), 0);
  EXPECT_EQ(dialog.GetText(1060), "");  // a scroll bar has no text
}

TEST(DialogControls, UnknownIdsAndWrongKindsAreProgrammingErrors) {
  AllControls dialog;
  EXPECT_FALSE(dialog.HasControl(4711));
  EXPECT_THROW(dialog.SetText(4711, "x"), kit::ControlError);
  // Each of these pairs an existing id with an operation its kind does not support, or repeats an
  // id already in use.
  EXPECT_THROW(dialog.SetProgressPos(1001, 3), kit::ControlError);
  EXPECT_THROW(dialog.AddString(1050, "x"), kit::ControlError);
  EXPECT_THROW(dialog.ControlAs<QComboBox>(1001), kit::ControlError);
  EXPECT_THROW(dialog.AddButton(1005, "again", {0, 0, 10, 10}), kit::ControlError);
  EXPECT_THROW(dialog.AddUpDown(1099, 1005), kit::ControlError);  // a buddy must be an edit
  // Any number of controls may share kNoId.
  EXPECT_NO_THROW(dialog.AddStatic(kit::kNoId, "a", {0, 0, 1, 1}));
  EXPECT_NO_THROW(dialog.AddStatic(kit::kNoId, "b", {0, 0, 1, 1}));
}

TEST(DialogControls, StaticTextsShowPlainTextAndMnemonicsOnlyWithABuddy) {
  AllControls dialog;
  // Buddy linking and the dropping of '&' from a lone static are checked after Initialise, which
  // is called first.
  dialog.Initialise();
  // Texts from the scanner or the program are never read as markup.
  dialog.SetText(1090, "<Attention>\nDo not turn off your computer");
  EXPECT_EQ(dialog.ControlAs<QLabel>(1090)->textFormat(), Qt::PlainText);
  EXPECT_EQ(dialog.ControlAs<QLabel>(1090)->text(), QStringLiteral("<Attention>\nDo not turn off your computer"));
  // "&Address :" marks the edit after it; a static without a control after
  // it shows its text without the '&'.
  EXPECT_EQ(dialog.ControlAs<QLabel>(1000)->buddy(), dialog.Control(1001));
  dialog.SetText(1002, "P0&1 Jam && more");
  // GetText returns the text exactly as set, with its single and doubled '&'.
  EXPECT_EQ(dialog.GetText(1002), "P0&1 Jam && more");
  kit::Dialog lone("Lone", {50, 20});
  lone.AddStatic(1, "&Lonely", {0, 0, 40, 8});
  lone.Initialise();
  EXPECT_EQ(lone.ControlAs<QLabel>(1)->text(), QStringLiteral("Lonely"));
  // The label shows "Lonely" while GetText still returns the declared "&Lonely".
  EXPECT_EQ(lone.GetText(1), "&Lonely");
}

TEST(DialogControls, EnableShowAndChecks) {
  AllControls dialog;
  dialog.Enable(1005, false);
  EXPECT_FALSE(dialog.IsEnabled(1005));
  dialog.Show(1006, false);
  EXPECT_FALSE(dialog.IsShown(1006));
  dialog.Show(1006);
  EXPECT_TRUE(dialog.IsShown(1006));

  dialog.SetCheck(1006, 1);
  EXPECT_EQ(dialog.GetCheck(1006), 1);
  dialog.SetCheck(1006, 2);
  // A plain check box keeps a third state: 2 reads back as 2.
  EXPECT_EQ(dialog.GetCheck(1006), 2);
  dialog.SetCheck(1007, 1);
  EXPECT_EQ(dialog.GetCheck(1007), 1);
  EXPECT_THROW(dialog.SetCheck(1005, 1), kit::ControlError);
}

TEST(DialogControls, RadioButtonsFormGroupsFromEachGroupMark) {
  AllControls dialog;
  dialog.SetCheck(1010, 1);
  dialog.SetCheck(1020, 1);
  EXPECT_EQ(dialog.GetCheck(1010), 1);  // another group
  dialog.SetCheck(1011, 1);
  // Checking 1011 cleared 1010 in its own group and left 1020 in the other group untouched.
  EXPECT_EQ(dialog.GetCheck(1010), 0);
  EXPECT_EQ(dialog.GetCheck(1020), 1);
  // A checked radio button can be cleared, leaving none checked.
  dialog.SetCheck(1011, 0);
  EXPECT_EQ(dialog.GetCheck(1010) + dialog.GetCheck(1011), 0);
  // Checks the last id in the range 1020..1021 and clears the other one.
  dialog.CheckRadioButton(1020, 1021, 1021);
  EXPECT_EQ(dialog.GetCheck(1020), 0);
  EXPECT_EQ(dialog.GetCheck(1021), 1);
}

TEST(DialogControls, ComboAndListItemsSelectionAndData) {
  AllControls dialog;
  for (const char* text : {"100", "200", "300", "600"}) {
    // AddString returns the index of the new item, used here to store the numeric value as item
    // data.
    const int index = dialog.AddString(1030, text);
    dialog.SetItemData(1030, index, std::stoi(text));
  }
  EXPECT_EQ(dialog.GetCount(1030), 4);
  EXPECT_EQ(dialog.GetCurSel(1030), -1);  // nothing chosen until set
  dialog.SetCurSel(1030, 2);
  EXPECT_EQ(dialog.GetCurSel(1030), 2);
  EXPECT_EQ(dialog.GetText(1030), "300");
  EXPECT_EQ(dialog.GetItemData(1030, 3), 600);
  EXPECT_EQ(dialog.FindStringExact(1030, "200"), 1);
  EXPECT_EQ(dialog.FindStringExact(1030, "20"), -1);
  // An index past the end (only 4 items) clears the selection to -1.
  dialog.SetCurSel(1030, 9);
  EXPECT_EQ(dialog.GetCurSel(1030), -1);
  dialog.DeleteString(1030, 0);
  // After deleting index 0, "200" moves up to index 0; an index past the end gives an empty text.
  EXPECT_EQ(dialog.GetItemText(1030, 0), "200");
  EXPECT_EQ(dialog.GetItemText(1030, 7), "");
  dialog.ResetContent(1030);
  EXPECT_EQ(dialog.GetCount(1030), 0);

  // A sorted list places entries without regard to case.
  dialog.AddString(1031, "Simplex");
  dialog.AddString(1031, "duplex");
  dialog.AddString(1031, "Both");
  // Sorted without regard to case, the order is Both, duplex, Simplex; FindStringExact also
  // ignores case, so "DUPLEX" finds index 1.
  EXPECT_EQ(dialog.GetItemText(1031, 0), "Both");
  EXPECT_EQ(dialog.GetItemText(1031, 1), "duplex");
  EXPECT_EQ(dialog.FindStringExact(1031, "DUPLEX"), 1);

  dialog.AddString(1032, "USS");
  dialog.InsertString(1032, 0, "ADC");
  dialog.SetCurSel(1032, 1);
  EXPECT_EQ(dialog.GetText(1032), "USS");
  // Setting the text of a list selects the matching item: inserting "ADC" at 0 pushed "USS" to 1,
  // so "ADC" is index 0.
  dialog.SetText(1032, "ADC");
  EXPECT_EQ(dialog.GetCurSel(1032), 0);
}

TEST(DialogControls, UpDownStepsItsBuddyWithinTheRange) {
  AllControls dialog;
  dialog.SetSpinRange(1041, 1, 30);
  dialog.SetSpinPos(1041, 29);
  EXPECT_EQ(dialog.GetText(1040), "29");
  auto* spin = dialog.ControlAs<kit::UpDown>(1041);
  spin->Step(+1);
  EXPECT_EQ(dialog.GetText(1040), "30");
  spin->Step(+1);
  // Stepping past the top of 1..30 stays at 30 instead of wrapping.
  EXPECT_EQ(dialog.GetText(1040), "30");
  // The position is whatever the buddy holds, when that is a number in range.
  dialog.SetText(1040, "12");
  EXPECT_EQ(dialog.GetSpinPos(1041), 12);
  spin->Step(-1);
  EXPECT_EQ(dialog.GetText(1040), "11");
  dialog.SetText(1040, "abc");
  // Text that is not a number leaves the last valid position, 11, in place.
  EXPECT_EQ(dialog.GetSpinPos(1041), 11);
  dialog.SetSpinPos(1041, 1000);
  // A position outside the range is clamped: 1000 becomes 30.
  EXPECT_EQ(dialog.GetText(1040), "30");
  // Wide ranges such as the counters' 0..2147483647.
  dialog.SetSpinRange(1041, 0, 2147483647);
  dialog.SetSpinPos(1041, 2147483647);
  EXPECT_EQ(dialog.GetInt(1040), 2147483647);
  // The arrows sit inside the buddy's old rectangle, at its right edge.
  const QRect buddyTemplate = dialog.MapDialogRect(Dlu{7, 110, 50, 12});
  EXPECT_EQ(dialog.ControlRect(1041).right(), buddyTemplate.right());
  // The edit now ends one pixel before the arrows, so it was narrowed to make room for them.
  EXPECT_EQ(dialog.ControlRect(1040).right() + 1, dialog.ControlRect(1041).left());
}

TEST(DialogControls, NumbersAreReadWhole) {
  AllControls dialog;
  // GetInt reads the whole text as a 64-bit number: surrounding spaces and a sign are allowed,
  // 4294967295 fits, and trailing letters, empty text, a lone sign or an inner space give nullopt.
  const std::pair<std::string, std::optional<std::int64_t>> cases[] = {
      {"4294967295", 4294967295LL}, {" 42 ", 42},       {"-7", -7},          {"+3", 3},
      {"12ab", std::nullopt},       {"", std::nullopt}, {"-", std::nullopt}, {"1 2", std::nullopt},
  };
  for (const auto& [text, value] : cases) {
    dialog.SetText(1001, text);
    EXPECT_EQ(dialog.GetInt(1001), value) << text;
  }
  dialog.SetInt(1001, -12);
  EXPECT_EQ(dialog.GetText(1001), "-12");
}

TEST(DialogControls, ProgressBarsKeepPositionsInTheirRange) {
  AllControls dialog;
  // A range above 65535 is kept as is; the widget shows 65536 directly.
  dialog.SetProgressRange(1050, 0, 131072);
  dialog.SetProgressPos(1050, 65536);
  EXPECT_EQ(dialog.GetProgressPos(1050), 65536);
  EXPECT_EQ(dialog.ControlAs<QProgressBar>(1050)->value(), 65536);
  dialog.SetProgressPos(1050, 200000);
  // Positions are clamped to the range: 200000 gives 131072 and -5 gives 0.
  EXPECT_EQ(dialog.GetProgressPos(1050), 131072);
  dialog.SetProgressPos(1050, -5);
  EXPECT_EQ(dialog.GetProgressPos(1050), 0);
  // An empty range (a firmware file without data) shows an empty bar, not
  // Qt's busy animation.
  dialog.SetProgressRange(1050, 0, 0);
  const auto* bar = dialog.ControlAs<QProgressBar>(1050);
  // The widget gets a non-empty range with its value at the minimum, while GetProgressRange still
  // reports the 0..0 that was set.
  EXPECT_LT(bar->minimum(), bar->maximum());
  EXPECT_EQ(bar->value(), bar->minimum());
  EXPECT_EQ(dialog.GetProgressRange(1050), std::make_pair(0, 0));
}

TEST(DialogControls, PicturesLeaveTheTransparentColourOut) {
  AllControls dialog;
  QImage image(4, 2, QImage::Format_RGB32);
  image.fill(Qt::white);
  image.setPixel(1, 1, qRgb(255, 0, 0));
  // White is the transparent colour: pixel (0,0) becomes fully transparent while the red pixel
  // stays opaque; without a colour, white stays opaque.
  dialog.SetPicture(1070, image, QColor(Qt::white));
  const QImage shown = dialog.ControlAs<QLabel>(1070)->pixmap().toImage();
  EXPECT_EQ(qAlpha(shown.pixel(0, 0)), 0);
  EXPECT_EQ(shown.pixel(1, 1), qRgba(255, 0, 0, 255));
  dialog.SetPicture(1070, image);
  EXPECT_EQ(qAlpha(dialog.ControlAs<QLabel>(1070)->pixmap().toImage().pixel(0, 0)), 255);
  dialog.ClearPicture(1070);
  EXPECT_TRUE(dialog.ControlAs<QLabel>(1070)->pixmap().isNull());
}

TEST(DialogControls, HiddenAndDisabledStylesApplyAtDeclaration) {
  kit::Dialog dialog("Styles", {100, 50});
  // Styles take effect when the control is declared: kHidden hides, kDisabled disables but still
  // shows, kReadOnly sets the edit read-only.
  dialog.AddButton(1, "Initialize", {0, 0, 50, 14}, kit::kHidden);
  dialog.AddButton(2, "Clear", {0, 20, 50, 14}, kit::kDisabled);
  dialog.AddEdit(3, {0, 40, 50, 12}, kit::kReadOnly);
  EXPECT_FALSE(dialog.IsShown(1));
  EXPECT_TRUE(dialog.IsShown(2));
  EXPECT_FALSE(dialog.IsEnabled(2));
  EXPECT_TRUE(dialog.ControlAs<QLineEdit>(3)->isReadOnly());
  dialog.SetReadOnly(3, false);
  EXPECT_FALSE(dialog.ControlAs<QLineEdit>(3)->isReadOnly());
  dialog.SetModify(3, true);
  EXPECT_TRUE(dialog.GetModify(3));
}

}  // namespace

namespace {

// Controls of the windows' own (graphs, bitmap controls) are hosted by id.
class Graph : public QWidget {
 public:
  int draws = 0;
};

TEST(DialogControls, OwnWidgetsAreHostedAndReachedById) {
  kit::Dialog dialog("Sensor", {200, 100});
  // AddWidget takes ownership through the unique_ptr, parents the widget to the dialog, records it
  // as Kind::Custom and returns it typed.
  Graph* graph = dialog.AddWidget(1088, std::make_unique<Graph>(), {7, 7, 150, 60});
  EXPECT_EQ(dialog.Control(1088), graph);
  EXPECT_EQ(dialog.ControlAs<Graph>(1088), graph);
  EXPECT_EQ(dialog.KindOf(1088), kit::Kind::Custom);
  EXPECT_EQ(graph->parentWidget(), &dialog);
  EXPECT_EQ(dialog.ControlRect(1088), dialog.MapDialogRect({7, 7, 150, 60}));
  // MoveControl takes pixels directly, with no dialog-unit conversion.
  dialog.MoveControl(1088, QRect(1, 2, 30, 40));
  EXPECT_EQ(dialog.ControlRect(1088), QRect(1, 2, 30, 40));
}

}  // namespace
