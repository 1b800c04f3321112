#pragma once

// Plain types shared by the dialog kit: command ids with a fixed meaning,
// control kinds and styles, notification codes and scroll codes.

namespace kit {

// Command ids that the kit itself gives a meaning to.
inline constexpr int IDOK = 1;
inline constexpr int IDCANCEL = 2;
// Controls that nobody reaches by id (labels, frames, lines).
inline constexpr int kNoId = -1;
// Wizard buttons of a property sheet and the result of a finished wizard.
inline constexpr int ID_WIZBACK = 12323;
inline constexpr int ID_WIZNEXT = 12324;
inline constexpr int ID_WIZFINISH = 12325;

// A rectangle in dialog units: x and width in quarters of the dialog font's
// average character width, y and height in eighths of its height.
struct Dlu {
  int x = 0;
  int y = 0;
  int w = 0;
  int h = 0;

  bool IsEmpty() const { return w <= 0 || h <= 0; }
};

// The size of a dialog's client area in dialog units.
struct DluSize {
  int w = 0;
  int h = 0;
};

enum class Kind {
  Static,       // text label
  Edit,         // single- or multi-line edit
  Button,       // push button
  CheckBox,     // check box, or a push button that stays pressed (kPushLike)
  RadioButton,  // radio button; kGroup starts a new group
  ComboBox,     // drop-down list
  ListBox,      // list box
  UpDown,       // up-down arrows bound to a buddy edit
  Progress,     // progress bar
  ScrollBar,    // scroll bar
  Picture,      // bitmap drawn at its own size from the top-left corner
  PaintArea,    // area drawn by the dialog's OnPaint or a paint callback
  GroupBox,     // frame with a caption around other controls
  Line,         // etched separator line
  Custom,       // any other widget (graphs and the like)
};

// Style flags of a control; combine with |.
enum Style : unsigned {
  kNone = 0,
  kHidden = 1u << 0,     // not visible at start
  kDisabled = 1u << 1,   // disabled at start
  kCenter = 1u << 2,     // text centred (static, edit)
  kRight = 1u << 3,      // text right-aligned (static, edit)
  kBorder = 1u << 4,     // sunken border (static, picture, paint area)
  kReadOnly = 1u << 5,   // edit that the operator can't change
  kMultiLine = 1u << 6,  // edit with several lines
  kHScroll = 1u << 7,    // multi-line edit with a horizontal scroll bar
  kVScroll = 1u << 8,    // multi-line edit with a vertical scroll bar
  kNumber = 1u << 9,     // edit that accepts digits only when typed
  kDefault = 1u << 10,   // the default push button (Enter)
  kPushLike = 1u << 11,  // check box drawn as a push button that stays pressed
  kGroup = 1u << 12,     // radio button that starts a new group
  kSort = 1u << 13,      // combo or list box that keeps its items sorted
  kVertical = 1u << 14,  // vertical scroll bar, progress bar or line
  kNoPrefix = 1u << 15,  // static text shows '&' as it stands
};

// Why OnCommand was called.
enum class Notify {
  Clicked,        // button, check box, radio button; also IDOK / IDCANCEL from the keyboard or the frame
  DoubleClicked,  // list box item
  SelChange,      // the operator chose another combo or list entry
  EditChange,     // an edit's text changed (typed or set, as the old edit control reported it)
  KillFocus,      // an edit lost the keyboard focus
  SpinChange,     // an up-down control moved and has written its buddy
  Accelerator,    // a key of the dialog's accelerator table
};

// What the operator did to a scroll bar, as the old scroll bar reported it.
enum class ScrollCode {
  LineUp,         // arrow up / left, or a line key
  LineDown,       // arrow down / right
  PageUp,         // click in the shaft before the thumb
  PageDown,       // click in the shaft behind the thumb
  ThumbTrack,     // the thumb is being dragged; trackPos is where it is
  ThumbPosition,  // the thumb was let go; trackPos is where
  Top,            // Home key
  Bottom,         // End key
  EndScroll,      // the mouse button or key was released
};

// Dialog (window) style flags; combine with |.
enum DialogStyle : unsigned {
  kDialogNone = 0,
  kResizable = 1u << 0,    // the operator may resize the window (OnSize follows)
  kNoCaption = 1u << 1,    // no title bar, a raised border instead
  kMinimizeBox = 1u << 2,  // the title bar offers minimising
  kChild = 1u << 3,        // a page inside another window (property pages, hosted pages)
};

}  // namespace kit
