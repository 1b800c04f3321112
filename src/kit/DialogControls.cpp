/*
 * Creates the dialog's Qt widgets, places them, and reaches them by id. Each Add method makes a
 * widget, configures it from the style bits, and passes it to RegisterControl. RegisterControl
 * parents the widget to the dialog, appends an Entry to controls_, maps the id to that position in
 * byId_, connects the widget's signals, and places it from its dialog-unit rect. Every accessor
 * goes through Find or FindOfKind, which throw ControlError for an unknown id or a kind the call
 * does not handle. Changes the kit makes to list and combo boxes run inside a QuietScope, which
 * raises quietNotifications_; the scroll-bar handler checks that counter before dispatching.
 */
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QStyle>
#include <algorithm>

#include "kit/Dialog.h"
#include "kit/Picture.h"
#include "kit/ScrollBar.h"
#include "kit/UpDown.h"

// The controls of Dialog: declaring them and reaching them by id.

namespace kit {

namespace {

QString ToQ(std::string_view text) {
  // The explicit length lets views that are not null-terminated convert correctly, and bytes are
  // read as UTF-8.
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

std::string ToStd(const QString& text) {
  return text.toStdString();
}

// The text as a label without a mnemonic shows it: "&&" is one '&', a
// single '&' marks the next letter and is not shown.
QString StripMnemonics(const QString& text) {
  QString result;
  result.reserve(text.size());
  // Example: "Save && &Exit" gives "Save & Exit". At the first '&' the index skips to the second
  // and appends it; at "&E" it skips to 'E'. A trailing lone '&' is kept, because the i + 1 test
  // fails.
  for (qsizetype i = 0; i < text.size(); ++i) {
    if (text[i] == QLatin1Char('&') && i + 1 < text.size()) {
      ++i;
    }
    result.append(text[i]);
  }
  return result;
}

// kCenter is tested before kRight, so a style with both bits centres the text; the vertical
// alignment is always top.
Qt::Alignment TextAlignment(unsigned style) {
  if ((style & kCenter) != 0) {
    return Qt::AlignHCenter | Qt::AlignTop;
  }
  if ((style & kRight) != 0) {
    return Qt::AlignRight | Qt::AlignTop;
  }
  return Qt::AlignLeft | Qt::AlignTop;
}

void ShowReadOnly(QWidget& edit, bool readOnly) {
  // Read-only edits are drawn on the window colour, as the old ones were.
  QPalette palette = edit.parentWidget() != nullptr ? edit.parentWidget()->palette() : edit.palette();
  // The palette is taken from the parent, so turning read-only off also drops the Window-coloured
  // Base set earlier.
  if (readOnly) {
    palette.setColor(QPalette::Base, palette.color(QPalette::Window));
  }
  edit.setPalette(palette);
}

// AssignLabelBuddies uses this to choose where a label's mnemonic jumps. Statics, group boxes,
// pictures, progress bars, lines, up-downs and paint areas are passed over.
bool TakesFocus(Kind kind) {
  switch (kind) {
    case Kind::Edit:
    case Kind::Button:
    case Kind::CheckBox:
    case Kind::RadioButton:
    case Kind::ComboBox:
    case Kind::ListBox:
    case Kind::ScrollBar:
    case Kind::Custom:
      return true;
    default:
      return false;
  }
}

// Counts the kit's own changes of controls, during which no notification
// reaches the window.
class QuietScope {
 public:
  // Scopes nest by counting, so quiet lasts until the outermost scope ends; the destructor also
  // runs when an exception leaves the scope.
  explicit QuietScope(int& counter) : counter_(counter) { ++counter_; }
  ~QuietScope() { --counter_; }
  QuietScope(const QuietScope&) = delete;
  QuietScope& operator=(const QuietScope&) = delete;

 private:
  int& counter_;
};

}  // namespace

// ---- Declaring -----------------------------------------------------------------

Dialog::Entry& Dialog::RegisterControl(int id, Kind kind, std::unique_ptr<QWidget> widget, Dlu rect, unsigned style) {
  // Controls with kNoId may repeat, while any other id must be unique. The check comes before
  // release(), so on a throw the unique_ptr still deletes the widget.
  if (id != kNoId && byId_.count(id) != 0) {
    throw ControlError("control id " + std::to_string(id) + " declared twice");
  }
  // From here the widget is owned through its Qt parent, the dialog.
  QWidget* raw = widget.release();
  raw->setParent(this);
  // kHidden and kDisabled are applied once, at creation; later Show and Enable calls override
  // them.
  raw->setVisible((style & kHidden) == 0);
  raw->setEnabled((style & kDisabled) == 0);

  Entry entry;
  entry.id = id;
  entry.kind = kind;
  entry.style = style;
  entry.rect = rect;
  entry.widget = raw;

  if (kind == Kind::RadioButton) {
    // A group runs from a radio button marked kGroup (or the first radio
    // button) to the next such button or group box.
    if (openRadioGroup_ == nullptr || (style & kGroup) != 0) {
      // The group is parented to the dialog, and AddRadio turns off auto-exclusivity. Exclusivity
      // therefore comes only from these groups and is not shared by every radio button under the
      // same parent.
      openRadioGroup_ = new QButtonGroup(this);
      openRadioGroup_->setExclusive(true);
    }
    openRadioGroup_->addButton(static_cast<QAbstractButton*>(raw));
    entry.group = openRadioGroup_;
  } else if (kind == Kind::GroupBox) {
    // A group box closes the open group, so the next radio button starts a new group even without
    // kGroup.
    openRadioGroup_ = nullptr;
  }

  if (id != kNoId) {
    // The stored index is the position the entry takes after the push_back below.
    byId_[id] = controls_.size();
  }
  controls_.push_back(std::move(entry));
  Entry& stored = controls_.back();
  // Wiring and placing use the stored entry, not the moved-from local.
  WireNotifications(stored);
  ApplyGeometry(stored);
  return stored;
}

void Dialog::WireNotifications(Entry& entry) {
  const int id = entry.id;
  QWidget* widget = entry.widget;
  switch (entry.kind) {
    case Kind::Button:
    case Kind::CheckBox:
    case Kind::RadioButton:
      // The lambdas capture the id by value, not the entry.
      connect(static_cast<QAbstractButton*>(widget), &QAbstractButton::clicked, this,
              [this, id] { Deliver(id, Notify::Clicked); });
      break;
    case Kind::ComboBox:
      // activated fires only when the user chooses an item, not when code calls setCurrentIndex.
      connect(static_cast<QComboBox*>(widget), &QComboBox::activated, this,
              [this, id] { Deliver(id, Notify::SelChange); });
      break;
    case Kind::ListBox: {
      auto* list = static_cast<QListWidget*>(widget);
      // currentRowChanged also fires on changes made by code, such as SetCurSel, InsertString and
      // clear; those run inside QuietScope.
      connect(list, &QListWidget::currentRowChanged, this, [this, id] { Deliver(id, Notify::SelChange); });
      connect(list, &QListWidget::itemDoubleClicked, this, [this, id] { Deliver(id, Notify::DoubleClicked); });
      break;
    }
    case Kind::Edit:
      if (auto* line = qobject_cast<QLineEdit*>(widget)) {
        connect(line, &QLineEdit::textChanged, this, [this, id] { Deliver(id, Notify::EditChange); });
      } else if (auto* text = qobject_cast<QPlainTextEdit*>(widget)) {
        connect(text, &QPlainTextEdit::textChanged, this, [this, id] { Deliver(id, Notify::EditChange); });
      }
      // Edits also get the dialog's event filter, which is defined elsewhere in the dialog.
      widget->installEventFilter(this);
      break;
    case Kind::UpDown:
      // The static_cast relies on AddUpDown being the only place that registers Kind::UpDown.
      static_cast<UpDown*>(widget)->SetHandler([this, id] { Deliver(id, Notify::SpinChange); });
      break;
    case Kind::ScrollBar:
      if (auto* bar = dynamic_cast<ScrollBar*>(widget)) {
        bar->SetHandler([this, id](ScrollCode code, int trackPos) {
          // Scroll notifications are dropped before the dialog runs and while any QuietScope is
          // open.
          if (IsRunning() && quietNotifications_ == 0) {
            Dispatch([&] { OnScroll(id, code, trackPos); });
          }
        });
      }
      break;
    case Kind::PaintArea:
      if (auto* area = dynamic_cast<PaintArea*>(widget)) {
        area->SetPainter(
            [this, id](QPainter& painter, const QRect& rect) { Dispatch([&] { OnPaint(id, painter, rect); }); });
      }
      break;
    default:
      break;
  }
}

QLabel* Dialog::AddStatic(int id, std::string_view text, Dlu rect, unsigned style) {
  auto label = std::make_unique<QLabel>();
  label->setTextFormat(Qt::PlainText);
  label->setWordWrap(true);
  label->setAlignment(TextAlignment(style));
  if ((style & kBorder) != 0) {
    label->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  }
  QLabel* raw = label.get();
  Entry& entry = RegisterControl(id, Kind::Static, std::move(label), rect, style);
  // staticText keeps the raw text with its '&' marks; RefreshLabel decides what the label shows.
  entry.staticText = std::string(text);
  RefreshLabel(entry);
  return raw;
}

QWidget* Dialog::AddEdit(int id, Dlu rect, unsigned style) {
  const bool readOnly = (style & kReadOnly) != 0;
  // kMultiLine selects QPlainTextEdit. Each scroll bar is either always on or always off, and
  // kHScroll also turns off line wrapping.
  if ((style & kMultiLine) != 0) {
    auto edit = std::make_unique<QPlainTextEdit>();
    edit->setReadOnly(readOnly);
    // Tab moves the focus instead of inserting a tab character.
    edit->setTabChangesFocus(true);
    edit->setLineWrapMode((style & kHScroll) != 0 ? QPlainTextEdit::NoWrap : QPlainTextEdit::WidgetWidth);
    edit->setHorizontalScrollBarPolicy((style & kHScroll) != 0 ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
    edit->setVerticalScrollBarPolicy((style & kVScroll) != 0 ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
    QWidget* raw = edit.get();
    RegisterControl(id, Kind::Edit, std::move(edit), rect, style);
    // This runs after RegisterControl because ShowReadOnly reads the parent's palette, and the
    // parent is set only in setParent.
    if (readOnly) {
      ShowReadOnly(*raw, true);
    }
    return raw;
  }
  auto edit = std::make_unique<QLineEdit>();
  edit->setReadOnly(readOnly);
  // The horizontal part comes from the style; single-line text is always centred vertically.
  edit->setAlignment((TextAlignment(style) & Qt::AlignHorizontal_Mask) | Qt::AlignVCenter);
  if ((style & kNumber) != 0) {
    // Accepts only ASCII digits, with no sign, and allows an empty field. The validator is
    // parented to the edit and goes with it.
    edit->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), edit.get()));
  }
  QWidget* raw = edit.get();
  RegisterControl(id, Kind::Edit, std::move(edit), rect, style);
  if (readOnly) {
    ShowReadOnly(*raw, true);
  }
  return raw;
}

QPushButton* Dialog::AddButton(int id, std::string_view text, Dlu rect, unsigned style) {
  auto button = std::make_unique<QPushButton>(ToQ(text));
  // With autoDefault, a focused button takes Enter; kDefault makes this button the default to
  // begin with.
  button->setAutoDefault(true);
  button->setDefault((style & kDefault) != 0);
  QPushButton* raw = button.get();
  RegisterControl(id, Kind::Button, std::move(button), rect, style);
  return raw;
}

QAbstractButton* Dialog::AddCheckBox(int id, std::string_view text, Dlu rect, unsigned style) {
  std::unique_ptr<QAbstractButton> box;
  if ((style & kPushLike) != 0) {
    auto push = std::make_unique<QPushButton>(ToQ(text));
    push->setCheckable(true);
    // A push-like check box never becomes the default button, so Enter does not toggle it.
    push->setAutoDefault(false);
    box = std::move(push);
  } else {
    box = std::make_unique<QCheckBox>(ToQ(text));
  }
  QAbstractButton* raw = box.get();
  RegisterControl(id, Kind::CheckBox, std::move(box), rect, style);
  return raw;
}

QRadioButton* Dialog::AddRadio(int id, std::string_view text, Dlu rect, unsigned style) {
  auto radio = std::make_unique<QRadioButton>(ToQ(text));
  radio->setAutoExclusive(false);
  QRadioButton* raw = radio.get();
  RegisterControl(id, Kind::RadioButton, std::move(radio), rect, style);
  return raw;
}

QComboBox* Dialog::AddComboBox(int id, Dlu rect, unsigned style) {
  auto combo = std::make_unique<QComboBox>();
  // Not editable, so the shown text is always one of the items or empty.
  combo->setEditable(false);
  QComboBox* raw = combo.get();
  RegisterControl(id, Kind::ComboBox, std::move(combo), rect, style);
  return raw;
}

QListWidget* Dialog::AddListBox(int id, Dlu rect, unsigned style) {
  auto list = std::make_unique<QListWidget>();
  list->setSelectionMode(QAbstractItemView::SingleSelection);
  QListWidget* raw = list.get();
  RegisterControl(id, Kind::ListBox, std::move(list), rect, style);
  return raw;
}

UpDown* Dialog::AddUpDown(int id, int buddyId, Dlu rect, unsigned style) {
  // The buddy must be declared before the up-down and must be a single-line edit. A missing or
  // non-edit id throws in FindOfKind, and a multi-line edit makes the cast null.
  auto* buddy = qobject_cast<QLineEdit*>(FindOfKind(buddyId, {Kind::Edit}).widget.data());
  if (buddy == nullptr) {
    throw ControlError("the buddy of up-down " + std::to_string(id) + " is not a single-line edit");
  }
  auto upDown = std::make_unique<UpDown>();
  upDown->SetBuddy(buddy);
  UpDown* raw = upDown.get();
  Entry& entry = RegisterControl(id, Kind::UpDown, std::move(upDown), rect, style);
  entry.buddyId = buddyId;
  // RegisterControl skipped placing an empty rect; an empty rect means sitting at the buddy's
  // right edge.
  if (rect.IsEmpty()) {
    AttachUpDown(entry);
  }
  return raw;
}

QProgressBar* Dialog::AddProgress(int id, Dlu rect, unsigned style) {
  auto bar = std::make_unique<QProgressBar>();
  bar->setTextVisible(false);
  bar->setOrientation((style & kVertical) != 0 ? Qt::Vertical : Qt::Horizontal);
  QProgressBar* raw = bar.get();
  Entry& entry = RegisterControl(id, Kind::Progress, std::move(bar), rect, style);
  // Applies the range and position the new Entry starts with.
  ApplyProgress(entry);
  return raw;
}

ScrollBar* Dialog::AddScrollBar(int id, Dlu rect, unsigned style) {
  auto bar = std::make_unique<ScrollBar>((style & kVertical) != 0 ? Qt::Vertical : Qt::Horizontal);
  ScrollBar* raw = bar.get();
  RegisterControl(id, Kind::ScrollBar, std::move(bar), rect, style);
  return raw;
}

QLabel* Dialog::AddPicture(int id, Dlu rect, unsigned style) {
  auto picture = std::make_unique<QLabel>();
  picture->setTextFormat(Qt::PlainText);
  picture->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  if ((style & kBorder) != 0) {
    picture->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  }
  QLabel* raw = picture.get();
  RegisterControl(id, Kind::Picture, std::move(picture), rect, style);
  return raw;
}

PaintArea* Dialog::AddPaintArea(int id, Dlu rect, unsigned style) {
  auto area = std::make_unique<PaintArea>();
  area->SetBorder((style & kBorder) != 0);
  PaintArea* raw = area.get();
  RegisterControl(id, Kind::PaintArea, std::move(area), rect, style);
  return raw;
}

QGroupBox* Dialog::AddGroupBox(int id, std::string_view text, Dlu rect, unsigned style) {
  auto box = std::make_unique<QGroupBox>(ToQ(text));
  // The frame lies behind the controls it surrounds and never takes clicks.
  box->setAttribute(Qt::WA_TransparentForMouseEvents);
  box->setFocusPolicy(Qt::NoFocus);
  QGroupBox* raw = box.get();
  RegisterControl(id, Kind::GroupBox, std::move(box), rect, style);
  // Moves the frame to the bottom of the stacking order, so controls declared before the box are
  // drawn above it as well.
  raw->lower();
  return raw;
}

QFrame* Dialog::AddLine(int id, Dlu rect, unsigned style) {
  auto line = std::make_unique<QFrame>();
  line->setFrameShape((style & kVertical) != 0 ? QFrame::VLine : QFrame::HLine);
  line->setFrameShadow(QFrame::Sunken);
  QFrame* raw = line.get();
  RegisterControl(id, Kind::Line, std::move(line), rect, style);
  return raw;
}

// ---- Geometry --------------------------------------------------------------------

void Dialog::ApplyGeometry() {
  // An empty dialog size leaves the window size unchanged.
  const QSize client = units_.ToPixels(size_);
  if (!client.isEmpty()) {
    // Only a resizable top-level dialog stays resizable by the user; a child dialog or fixed
    // dialog gets a fixed size.
    if ((dialogStyle_ & kResizable) != 0 && !IsChild()) {
      resize(client);
    } else {
      setFixedSize(client);
    }
  }
  for (Entry& entry : controls_) {
    ApplyGeometry(entry);
  }
  // A second pass, because AttachUpDown reads its buddy's geometry, which the first pass may just
  // have set.
  for (Entry& entry : controls_) {
    if (entry.kind == Kind::UpDown && entry.rect.IsEmpty()) {
      AttachUpDown(entry);
    }
  }
}

void Dialog::ApplyGeometry(Entry& entry) {
  if (entry.rect.IsEmpty() || entry.widget == nullptr) {
    return;
  }
  QRect pixels = units_.ToPixels(entry.rect);
  if (entry.kind == Kind::ComboBox) {
    // The template's height includes the dropped list; the closed box is as
    // high as the font needs.
    pixels.setHeight(std::min(pixels.height(), entry.widget->sizeHint().height()));
  }
  entry.widget->setGeometry(pixels);
}

void Dialog::AttachUpDown(Entry& entry) {
  Entry& buddy = Find(entry.buddyId);
  const QRect buddyRect = buddy.rect.IsEmpty() ? buddy.widget->geometry() : units_.ToPixels(buddy.rect);
  // Width is the style's scroll-bar extent plus 2, but at least 12; an extent of 16 gives 18.
  const int width = std::max(12, style()->pixelMetric(QStyle::PM_ScrollBarExtent) + 2);
  // Example: a buddy at x 10..109 with width 18 shrinks to 10..91, and the up-down takes x 92 (109
  // - 18 + 1) with width 18 at the buddy's top and height.
  buddy.widget->setGeometry(buddyRect.adjusted(0, 0, -width, 0));
  entry.widget->setGeometry(buddyRect.right() - width + 1, buddyRect.top(), width, buddyRect.height());
}

// Must run after all controls are declared. Each static with an '&' and without kNoPrefix gets as
// buddy the next later control that takes focus. If there is none, it keeps no buddy and its text
// stays stripped.
void Dialog::AssignLabelBuddies() {
  for (std::size_t i = 0; i < controls_.size(); ++i) {
    Entry& entry = controls_[i];
    if (entry.kind != Kind::Static || (entry.style & kNoPrefix) != 0 ||
        entry.staticText.find('&') == std::string::npos) {
      continue;
    }
    for (std::size_t next = i + 1; next < controls_.size(); ++next) {
      if (TakesFocus(controls_[next].kind)) {
        static_cast<QLabel*>(entry.widget.data())->setBuddy(controls_[next].widget);
        break;
      }
    }
    RefreshLabel(entry);
  }
}

void Dialog::RefreshLabel(Entry& entry) {
  auto* label = static_cast<QLabel*>(entry.widget.data());
  const QString text = ToQ(entry.staticText);
  // kNoPrefix text is shown as is, and a label with a buddy gets its raw text; any other label
  // shows the text with the mnemonic marks removed.
  if ((entry.style & kNoPrefix) != 0 || label->buddy() != nullptr) {
    label->setText(text);
  } else {
    label->setText(StripMnemonics(text));
  }
}

// ---- Finding -------------------------------------------------------------------------

bool Dialog::HasControl(int id) const {
  return byId_.count(id) != 0;
}

// The error names the dialog's template caption. The non-const overload reuses this one through
// as_const and const_cast.
const Dialog::Entry& Dialog::Find(int id) const {
  const auto found = byId_.find(id);
  if (found == byId_.end()) {
    throw ControlError("dialog \"" + templateCaption_ + "\" has no control " + std::to_string(id));
  }
  return controls_[found->second];
}

Dialog::Entry& Dialog::Find(int id) {
  return const_cast<Entry&>(std::as_const(*this).Find(id));
}

const Dialog::Entry& Dialog::FindOfKind(int id, std::initializer_list<Kind> kinds) const {
  const Entry& entry = Find(id);
  // Example: SetCheck passes {CheckBox, RadioButton}, so calling it on a push button throws here.
  if (std::find(kinds.begin(), kinds.end(), entry.kind) == kinds.end()) {
    throw ControlError("control " + std::to_string(id) + " of dialog \"" + templateCaption_ +
                       "\" is not of a kind that this call handles");
  }
  return entry;
}

Dialog::Entry& Dialog::FindOfKind(int id, std::initializer_list<Kind> kinds) {
  return const_cast<Entry&>(std::as_const(*this).FindOfKind(id, kinds));
}

Kind Dialog::KindOf(int id) const {
  return Find(id).kind;
}

QWidget* Dialog::Control(int id) const {
  return Find(id).widget;
}

// ---- Texts -----------------------------------------------------------------------------

std::string Dialog::EntryText(const Entry& entry) const {
  QWidget* widget = entry.widget;
  switch (entry.kind) {
    case Kind::Static:
      return entry.staticText;
    case Kind::Edit:
      if (auto* line = qobject_cast<QLineEdit*>(widget)) {
        return ToStd(line->text());
      }
      if (auto* text = qobject_cast<QPlainTextEdit*>(widget)) {
        // Multi-line text is returned with CRLF line ends; SetEntryText turns CRLF back into LF,
        // so a round trip keeps the text.
        return ToStd(text->toPlainText().replace(QLatin1Char('\n'), QStringLiteral("\r\n")));
      }
      return {};
    case Kind::Button:
    case Kind::CheckBox:
    case Kind::RadioButton:
      return ToStd(static_cast<QAbstractButton*>(widget)->text());
    case Kind::GroupBox:
      return ToStd(static_cast<QGroupBox*>(widget)->title());
    case Kind::ComboBox:
      return ToStd(static_cast<QComboBox*>(widget)->currentText());
    case Kind::ListBox: {
      const QListWidgetItem* item = static_cast<QListWidget*>(widget)->currentItem();
      // With no current item the text is empty.
      return item != nullptr ? ToStd(item->text()) : std::string{};
    }
    default:
      return {};
  }
}

void Dialog::SetEntryText(Entry& entry, std::string_view text) {
  QWidget* widget = entry.widget;
  switch (entry.kind) {
    case Kind::Static:
      entry.staticText = std::string(text);
      RefreshLabel(entry);
      break;
    case Kind::Edit:
      if (auto* line = qobject_cast<QLineEdit*>(widget)) {
        line->setText(ToQ(text));
      } else if (auto* plain = qobject_cast<QPlainTextEdit*>(widget)) {
        plain->setPlainText(ToQ(text).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
      }
      break;
    case Kind::Button:
    case Kind::CheckBox:
    case Kind::RadioButton:
      static_cast<QAbstractButton*>(widget)->setText(ToQ(text));
      break;
    case Kind::GroupBox:
      static_cast<QGroupBox*>(widget)->setTitle(ToQ(text));
      break;
    case Kind::ComboBox:
    case Kind::ListBox:
      // Selects the first item that matches case-insensitively and leaves the items unchanged.
      // With no match the index is -1, which clears the selection.
      SetCurSel(entry.id, FindStringExact(entry.id, text));
      break;
    default:
      break;
  }
}

void Dialog::SetText(int id, std::string_view text) {
  SetEntryText(Find(id), text);
}

std::string Dialog::GetText(int id) const {
  return EntryText(Find(id));
}

void Dialog::SetInt(int id, std::int64_t value) {
  SetText(id, std::to_string(value));
}

std::optional<std::int64_t> Dialog::GetInt(int id) const {
  // Kinds without text, such as progress bars, give an empty string to parse.
  return ParseDecimal(ToQ(GetText(id)));
}

// ---- State -------------------------------------------------------------------------------

void Dialog::Enable(int id, bool enable) {
  Control(id)->setEnabled(enable);
}

bool Dialog::IsEnabled(int id) const {
  return Control(id)->isEnabled();
}

void Dialog::Show(int id, bool show) {
  Control(id)->setVisible(show);
}

bool Dialog::IsShown(int id) const {
  // isHidden reports the control's own flag, so a shown control counts as shown even while the
  // dialog itself is hidden.
  return !Control(id)->isHidden();
}

void Dialog::SetFocusTo(int id) {
  Control(id)->setFocus(Qt::OtherFocusReason);
}

void Dialog::SetCheck(int id, int state) {
  Entry& entry = FindOfKind(id, {Kind::CheckBox, Kind::RadioButton});
  if (auto* box = qobject_cast<QCheckBox*>(entry.widget.data())) {
    // State 2 makes the box tristate for good; any other nonzero state checks it, so SetCheck(id,
    // 5) checks.
    if (state == 2) {
      box->setTristate(true);
    }
    box->setCheckState(state == 2 ? Qt::PartiallyChecked : state != 0 ? Qt::Checked : Qt::Unchecked);
    return;
  }
  auto* button = static_cast<QAbstractButton*>(entry.widget.data());
  if (state == 0 && entry.group != nullptr && button->isChecked()) {
    // An exclusive group refuses to uncheck its checked button.
    entry.group->setExclusive(false);
    button->setChecked(false);
    entry.group->setExclusive(true);
    return;
  }
  // For radio buttons and push-like boxes, state 2 counts as checked.
  button->setChecked(state != 0);
}

int Dialog::GetCheck(int id) const {
  const Entry& entry = FindOfKind(id, {Kind::CheckBox, Kind::RadioButton});
  if (auto* box = qobject_cast<QCheckBox*>(entry.widget.data())) {
    return box->checkState() == Qt::PartiallyChecked ? 2 : box->checkState() == Qt::Checked ? 1 : 0;
  }
  // Push-like check boxes are QPushButtons and are read here as 0 or 1.
  return static_cast<QAbstractButton*>(entry.widget.data())->isChecked() ? 1 : 0;
}

void Dialog::CheckRadioButton(int firstId, int lastId, int checkId) {
  for (const Entry& entry : controls_) {
    // Unchecks radio buttons whose ids lie in [firstId, lastId], except checkId; buttons outside
    // the range stay as they are, even in the same group. If checkId is not a check box or radio
    // button, the final call throws after these changes.
    if (entry.kind == Kind::RadioButton && entry.id >= firstId && entry.id <= lastId && entry.id != checkId) {
      SetCheck(entry.id, 0);
    }
  }
  SetCheck(checkId, 1);
}

// ---- Combo and list boxes ------------------------------------------------------------------

void Dialog::ResetContent(int id) {
  Entry& entry = FindOfKind(id, {Kind::ComboBox, Kind::ListBox});
  QuietScope quiet(quietNotifications_);
  if (auto* combo = qobject_cast<QComboBox*>(entry.widget.data())) {
    combo->clear();
  } else {
    static_cast<QListWidget*>(entry.widget.data())->clear();
  }
}

int Dialog::AddString(int id, std::string_view text) {
  const Entry& entry = FindOfKind(id, {Kind::ComboBox, Kind::ListBox});
  const int count = GetCount(id);
  int index = count;
  // With kSort the new text goes before the first item that compares greater case-insensitively,
  // so equal texts go after existing ones. Example: with "apple" and "Cherry", "banana" goes to
  // index 1.
  if ((entry.style & kSort) != 0) {
    const QString item = ToQ(text);
    for (int i = 0; i < count; ++i) {
      if (QString::compare(ToQ(GetItemText(id, i)), item, Qt::CaseInsensitive) > 0) {
        index = i;
        break;
      }
    }
  }
  return InsertString(id, index, text);
}

int Dialog::InsertString(int id, int index, std::string_view text) {
  Entry& entry = FindOfKind(id, {Kind::ComboBox, Kind::ListBox});
  const int count = GetCount(id);
  // Any out-of-range index, including -1, appends the item.
  if (index < 0 || index > count) {
    index = count;
  }
  QuietScope quiet(quietNotifications_);
  if (auto* combo = qobject_cast<QComboBox*>(entry.widget.data())) {
    const int selected = combo->currentIndex();
    combo->insertItem(index, ToQ(text));
    // The old drop-down list had no selection until one was set.
    if (selected < 0) {
      // Restores "no selection" when inserting into a box that had none.
      combo->setCurrentIndex(-1);
    }
  } else {
    static_cast<QListWidget*>(entry.widget.data())->insertItem(index, ToQ(text));
  }
  return index;
}

void Dialog::DeleteString(int id, int index) {
  Entry& entry = FindOfKind(id, {Kind::ComboBox, Kind::ListBox});
  // An out-of-range index is ignored.
  if (index < 0 || index >= GetCount(id)) {
    return;
  }
  QuietScope quiet(quietNotifications_);
  if (auto* combo = qobject_cast<QComboBox*>(entry.widget.data())) {
    combo->removeItem(index);
  } else {
    // takeItem hands the item over to the caller, so it is deleted here.
    delete static_cast<QListWidget*>(entry.widget.data())->takeItem(index);
  }
}

int Dialog::GetCount(int id) const {
  const Entry& entry = FindOfKind(id, {Kind::ComboBox, Kind::ListBox});
  if (auto* combo = qobject_cast<QComboBox*>(entry.widget.data())) {
    return combo->count();
  }
  return static_cast<QListWidget*>(entry.widget.data())->count();
}

void Dialog::SetCurSel(int id, int index) {
  Entry& entry = FindOfKind(id, {Kind::ComboBox, Kind::ListBox});
  // An out-of-range index clears the selection instead.
  if (index < 0 || index >= GetCount(id)) {
    index = -1;
  }
  QuietScope quiet(quietNotifications_);
  if (auto* combo = qobject_cast<QComboBox*>(entry.widget.data())) {
    combo->setCurrentIndex(index);
  } else {
    auto* list = static_cast<QListWidget*>(entry.widget.data());
    list->setCurrentRow(index);
    if (index < 0) {
      list->clearSelection();
    }
  }
}

int Dialog::GetCurSel(int id) const {
  const Entry& entry = FindOfKind(id, {Kind::ComboBox, Kind::ListBox});
  if (auto* combo = qobject_cast<QComboBox*>(entry.widget.data())) {
    return combo->currentIndex();
  }
  return static_cast<QListWidget*>(entry.widget.data())->currentRow();
}

std::string Dialog::GetItemText(int id, int index) const {
  const Entry& entry = FindOfKind(id, {Kind::ComboBox, Kind::ListBox});
  if (index < 0 || index >= GetCount(id)) {
    return {};
  }
  if (auto* combo = qobject_cast<QComboBox*>(entry.widget.data())) {
    return ToStd(combo->itemText(index));
  }
  return ToStd(static_cast<QListWidget*>(entry.widget.data())->item(index)->text());
}

void Dialog::SetItemData(int id, int index, std::int64_t itemData) {
  Entry& entry = FindOfKind(id, {Kind::ComboBox, Kind::ListBox});
  if (index < 0 || index >= GetCount(id)) {
    return;
  }
  // Stored as qlonglong: for combo boxes in their default user-data role, for list boxes under
  // Qt::UserRole.
  const QVariant value = QVariant::fromValue<qlonglong>(itemData);
  if (auto* combo = qobject_cast<QComboBox*>(entry.widget.data())) {
    combo->setItemData(index, value);
  } else {
    static_cast<QListWidget*>(entry.widget.data())->item(index)->setData(Qt::UserRole, value);
  }
}

std::int64_t Dialog::GetItemData(int id, int index) const {
  const Entry& entry = FindOfKind(id, {Kind::ComboBox, Kind::ListBox});
  if (index < 0 || index >= GetCount(id)) {
    // An out-of-range index gives 0, as does an item with no data, since an invalid QVariant
    // converts to 0.
    return 0;
  }
  if (auto* combo = qobject_cast<QComboBox*>(entry.widget.data())) {
    return combo->itemData(index).toLongLong();
  }
  return static_cast<QListWidget*>(entry.widget.data())->item(index)->data(Qt::UserRole).toLongLong();
}

int Dialog::FindStringExact(int id, std::string_view text) const {
  const QString wanted = ToQ(text);
  const int count = GetCount(id);
  for (int i = 0; i < count; ++i) {
    // Case-insensitive, so "Red" finds "red"; the first match wins, and no match gives -1.
    if (QString::compare(ToQ(GetItemText(id, i)), wanted, Qt::CaseInsensitive) == 0) {
      return i;
    }
  }
  return -1;
}

// ---- Up-down, progress and scroll bars ----------------------------------------------------------

void Dialog::SetSpinRange(int id, std::int64_t minimum, std::int64_t maximum) {
  static_cast<UpDown*>(FindOfKind(id, {Kind::UpDown}).widget.data())->SetRange(minimum, maximum);
}

void Dialog::SetSpinPos(int id, std::int64_t position) {
  static_cast<UpDown*>(FindOfKind(id, {Kind::UpDown}).widget.data())->SetPos(position);
}

std::int64_t Dialog::GetSpinPos(int id) const {
  return static_cast<UpDown*>(FindOfKind(id, {Kind::UpDown}).widget.data())->Pos();
}

void Dialog::ApplyProgress(Entry& entry) {
  auto* bar = static_cast<QProgressBar*>(entry.widget.data());
  if (entry.progressMax <= entry.progressMin) {
    // Qt shows a busy animation for an empty range; the old bar stayed empty.
    bar->setRange(0, 1);
    bar->setValue(0);
    return;
  }
  // The bar shows the range and position kept in the Entry; GetProgressPos reads the Entry, not
  // the bar.
  bar->setRange(entry.progressMin, entry.progressMax);
  bar->setValue(entry.progressPos);
}

void Dialog::SetProgressRange(int id, int minimum, int maximum) {
  Entry& entry = FindOfKind(id, {Kind::Progress});
  entry.progressMin = minimum;
  entry.progressMax = maximum;
  // std::max keeps the upper bound from falling below the lower one, as std::clamp requires.
  // Example: a range of 10..5 clamps the position into [10, 10], and ApplyProgress then shows an
  // empty bar.
  entry.progressPos = std::clamp(entry.progressPos, minimum, std::max(minimum, maximum));
  ApplyProgress(entry);
}

void Dialog::SetProgressPos(int id, int position) {
  Entry& entry = FindOfKind(id, {Kind::Progress});
  entry.progressPos = std::clamp(position, entry.progressMin, std::max(entry.progressMin, entry.progressMax));
  ApplyProgress(entry);
}

int Dialog::GetProgressPos(int id) const {
  return FindOfKind(id, {Kind::Progress}).progressPos;
}

std::pair<int, int> Dialog::GetProgressRange(int id) const {
  const Entry& entry = FindOfKind(id, {Kind::Progress});
  return {entry.progressMin, entry.progressMax};
}

void Dialog::SetScrollRange(int id, int minimum, int maximum) {
  auto* bar = static_cast<QScrollBar*>(FindOfKind(id, {Kind::ScrollBar}).widget.data());
  if (auto* own = dynamic_cast<ScrollBar*>(bar)) {
    own->SetRange(minimum, maximum);
  } else {
    // A scroll bar that is not a ScrollBar collapses an inverted range to the minimum.
    bar->setRange(minimum, std::max(minimum, maximum));
  }
}

void Dialog::SetScrollPos(int id, int position) {
  // QScrollBar clamps the value to its range.
  static_cast<QScrollBar*>(FindOfKind(id, {Kind::ScrollBar}).widget.data())->setValue(position);
}

int Dialog::GetScrollPos(int id) const {
  return static_cast<QScrollBar*>(FindOfKind(id, {Kind::ScrollBar}).widget.data())->value();
}

std::pair<int, int> Dialog::GetScrollRange(int id) const {
  const auto* bar = static_cast<QScrollBar*>(FindOfKind(id, {Kind::ScrollBar}).widget.data());
  return {bar->minimum(), bar->maximum()};
}

// ---- Pictures, painting, edits, fonts and geometry ------------------------------------------------

void Dialog::SetPicture(int id, const QImage& image, std::optional<QColor> transparent) {
  auto* label = static_cast<QLabel*>(FindOfKind(id, {Kind::Picture}).widget.data());
  // When a colour is given, MakeTransparent is applied to the image before it is shown.
  label->setPixmap(QPixmap::fromImage(transparent ? MakeTransparent(image, *transparent) : image));
}

void Dialog::ClearPicture(int id) {
  static_cast<QLabel*>(FindOfKind(id, {Kind::Picture}).widget.data())->clear();
}

void Dialog::SetPaintHandler(int id, PaintArea::Painter painter) {
  auto* area = static_cast<PaintArea*>(FindOfKind(id, {Kind::PaintArea}).widget.data());
  // Replaces the OnPaint route set up in WireNotifications, and still goes through Dispatch;
  // update then asks for a repaint.
  area->SetPainter(
      [this, painter = std::move(painter)](QPainter& p, const QRect& rect) { Dispatch([&] { painter(p, rect); }); });
  area->update();
}

void Dialog::Invalidate(int id) {
  Control(id)->update();
}

void Dialog::SetModify(int id, bool modified) {
  QWidget* widget = FindOfKind(id, {Kind::Edit}).widget;
  if (auto* line = qobject_cast<QLineEdit*>(widget)) {
    line->setModified(modified);
  } else if (auto* text = qobject_cast<QPlainTextEdit*>(widget)) {
    text->document()->setModified(modified);
  }
}

bool Dialog::GetModify(int id) const {
  QWidget* widget = FindOfKind(id, {Kind::Edit}).widget;
  if (auto* line = qobject_cast<QLineEdit*>(widget)) {
    return line->isModified();
  }
  if (auto* text = qobject_cast<QPlainTextEdit*>(widget)) {
    return text->document()->isModified();
  }
  return false;
}

void Dialog::SetReadOnly(int id, bool readOnly) {
  QWidget* widget = FindOfKind(id, {Kind::Edit}).widget;
  if (auto* line = qobject_cast<QLineEdit*>(widget)) {
    line->setReadOnly(readOnly);
  } else if (auto* text = qobject_cast<QPlainTextEdit*>(widget)) {
    text->setReadOnly(readOnly);
  }
  // The palette is applied after the read-only flag, whatever kind of edit this is.
  ShowReadOnly(*widget, readOnly);
}

void Dialog::SetControlFont(int id, const QFont& font) {
  Control(id)->setFont(font);
}

void Dialog::MoveControl(int id, const QRect& pixels) {
  Entry& entry = Find(id);
  entry.rect = {};  // placed in pixels from now on; a new font doesn't move it
  entry.widget->setGeometry(pixels);
}

void Dialog::MoveControl(int id, const Dlu& rect) {
  Entry& entry = Find(id);
  entry.rect = rect;
  // An empty rect leaves the widget where it is, because ApplyGeometry returns early.
  ApplyGeometry(entry);
}

QRect Dialog::ControlRect(int id) const {
  // Pixels in the dialog's coordinates, whether the control was placed in dialog units or in
  // pixels.
  return Control(id)->geometry();
}

}  // namespace kit
