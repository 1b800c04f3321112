#pragma once

#include <QDialog>
#include <QFont>
#include <QPointer>
#include <cstdint>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/CVxeArchiveLong.h"
#include "base/CVxeArchiveString.h"
#include "base/WorkerJob.h"
#include "kit/ControlTable.h"
#include "kit/DialogTypes.h"
#include "kit/DialogUnits.h"
#include "kit/PaintArea.h"

class QAbstractButton;
class QButtonGroup;
class QComboBox;
class QFrame;
class QGroupBox;
class QLabel;
class QListWidget;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QTimer;

namespace kit {

class ScrollBar;
class UpDown;

// A control id that doesn't exist, a call that doesn't fit the control's
// kind, or a dialog used out of order: always a programming error.
class ControlError : public std::logic_error {
 public:
  using std::logic_error::logic_error;
};

// How often a window looks at its worker's queue.
inline constexpr int kPumpMs = 100;

// Result of DoModal when a handler let an exception escape (the exception
// itself is rethrown by DoModal).
inline constexpr int kDialogFailed = -1;

// The base of every window: a modal dialog whose controls are declared once
// (id, kind, caption, geometry in dialog units) and then reached by id.
//
// Life of a dialog: construct (declare controls) -> DoModal(): geometry,
// localisation of the caption and every non-empty control text,
// OnInitDialog(), the modal loop (OnCommand, OnTimer, OnScroll, OnPaint,
// OnUserMessage) -> EndDialog(result) -> timers stop, OnDestroy() ->
// DoModal returns the result. An exception that escapes a handler ends the
// dialog and is rethrown by DoModal.
//
// Worker threads never call the dialog, except PostEndDialog and
// PostUserMessage, which queue the call for the user-interface thread. A
// dialog joins the threads it started before it is destroyed.
class Dialog : public QDialog {
 public:
  Dialog(std::string caption, DluSize size, QWidget* parent = nullptr, unsigned dialogStyle = kDialogNone);
  ~Dialog() override;
  Dialog(const Dialog&) = delete;
  Dialog& operator=(const Dialog&) = delete;

  // ---- Running ----------------------------------------------------------
  // Initialises the dialog and runs its own event loop until EndDialog.
  int DoModal();
  // DoModal that also ends with `result` once `done()` holds; the predicate
  // is asked on the user-interface thread every `pollMs`.
  int DoModalUntil(std::function<bool()> done, int pollMs = 100, int result = IDOK);
  // Ends the modal loop with `result` (ends the sheet when called on a page).
  void EndDialog(int result);
  // EndDialog from any thread, queued to the user-interface thread.
  void PostEndDialog(int result);
  // Queues OnUserMessage(message, wParam, lParam) on the user-interface
  // thread; callable from any thread. Messages that arrive when the dialog
  // isn't running are dropped, as messages to a closed window were.
  void PostUserMessage(int message, std::int64_t wParam = 0, std::int64_t lParam = 0);

  // Geometry, localisation (first time only) and OnInitDialog, once per
  // opening; DoModal calls it, so do hosts of pages and RenderToPng.
  void Initialise();
  // Hosts this dialog as a page inside `parent` at `topLeft` (pixels),
  // initialises and shows it. Destroy() ends it.
  void CreateAsChild(QWidget* parent, QPoint topLeft);
  // Stops the timers, calls OnDestroy once, then destroys the pages it
  // hosts (DoModal does this itself when the loop ends).
  void Destroy();

  bool IsInitialised() const { return state_ != State::Created; }
  bool IsRunning() const { return state_ == State::Running; }
  bool IsEnded() const { return ended_; }
  int Result() const { return result_; }

  // ---- Caption, font and dialog units -------------------------------------
  void SetCaption(std::string_view text);
  std::string GetCaption() const;
  // The caption as declared, before any translation (windows use it as
  // their settings section).
  const std::string& TemplateCaption() const { return templateCaption_; }

  // The dialog font; by default the localised "MS Sans Serif/8". Setting it
  // lays out every control declared in dialog units again.
  void SetDialogFont(const QFont& font);
  const QFont& DialogFont() const { return font_; }
  const DialogUnits& Units() const { return units_; }
  QRect MapDialogRect(const Dlu& rect) const { return units_.ToPixels(rect); }
  DluSize TemplateSize() const { return size_; }

  // The caption and every non-empty control text through LocText. Done
  // automatically before OnInitDialog unless switched off here (for windows
  // that must read or set texts before they are translated).
  void SetAutoLocalise(bool on) { autoLocalise_ = on; }
  void ApplyLocalisation();

  // ---- Declaring controls (in tab order) ----------------------------------
  // An empty rectangle leaves the geometry to a layout set by the window.
  QLabel* AddStatic(int id, std::string_view text, Dlu rect, unsigned style = kNone);
  // A QLineEdit, or a QPlainTextEdit with kMultiLine.
  QWidget* AddEdit(int id, Dlu rect, unsigned style = kNone);
  QPushButton* AddButton(int id, std::string_view text, Dlu rect, unsigned style = kNone);
  // A QCheckBox, or a checkable QPushButton with kPushLike.
  QAbstractButton* AddCheckBox(int id, std::string_view text, Dlu rect, unsigned style = kNone);
  QRadioButton* AddRadio(int id, std::string_view text, Dlu rect, unsigned style = kNone);
  QComboBox* AddComboBox(int id, Dlu rect, unsigned style = kNone);
  QListWidget* AddListBox(int id, Dlu rect, unsigned style = kNone);
  // Up-down arrows for the edit `buddyId` (declared before). With an empty
  // rectangle the arrows sit inside the buddy's right edge, as the old
  // "align right" style placed them.
  UpDown* AddUpDown(int id, int buddyId, Dlu rect = {}, unsigned style = kNone);
  QProgressBar* AddProgress(int id, Dlu rect, unsigned style = kNone);
  ScrollBar* AddScrollBar(int id, Dlu rect, unsigned style = kNone);
  QLabel* AddPicture(int id, Dlu rect, unsigned style = kNone);
  PaintArea* AddPaintArea(int id, Dlu rect, unsigned style = kNone);
  QGroupBox* AddGroupBox(int id, std::string_view text, Dlu rect, unsigned style = kNone);
  QFrame* AddLine(int id, Dlu rect, unsigned style = kNone);
  // Any other widget (a graph control, ...), owned by the dialog from now on.
  template <class W>
  W* AddWidget(int id, std::unique_ptr<W> widget, Dlu rect, unsigned style = kNone, Kind kind = Kind::Custom) {
    W* raw = widget.get();
    RegisterControl(id, kind, std::unique_ptr<QWidget>(widget.release()), rect, style);
    return raw;
  }

  // Declares every control of a table (Custom controls go through AddWidget).
  void AddControls(std::span<const ControlSpec> table);

  // ---- Handlers, settings and the busy switch -----------------------------
  // `handler` runs when control `id` is clicked (or its accelerator sent),
  // before OnCommand sees it; OnCommand is then not called for that click.
  void OnClicked(int id, std::function<void()> handler);
  // A setting in the section named after the window's declared caption:
  // read before OnInitDialog, written (when changed) after OnDestroy.
  void BindSetting(CVxeArchiveLong& setting, std::string_view entry, std::int32_t defaultValue);
  void BindSetting(CVxeArchiveString& setting, std::string_view entry, std::string_view defaultValue);
  // A check box that mirrors an integer setting (0 or 1): checked from it
  // before OnInitDialog, and the setting follows every click.
  void BindCheck(int id, CVxeArchiveLong& setting, std::string_view entry, std::int32_t defaultValue);
  // While busy (a worker runs), Enter, Escape and the frame's close button
  // do nothing and every push button is disabled; leaving the busy state
  // gives each button back the state it had.
  void SetBusy(bool busy);
  bool IsBusy() const { return busy_; }

  // ---- Reaching controls by id --------------------------------------------
  bool HasControl(int id) const;
  Kind KindOf(int id) const;
  QWidget* Control(int id) const;
  template <class T>
  T* ControlAs(int id) const {
    T* typed = dynamic_cast<T*>(Control(id));
    if (typed == nullptr) {
      throw ControlError("control " + std::to_string(id) + " is not of the requested type");
    }
    return typed;
  }

  // Text of statics, edits, buttons, check boxes, radio buttons and group
  // boxes; for a combo or list box the selected entry (SetText selects the
  // entry of exactly that text). Multi-line edits use CR LF line ends.
  void SetText(int id, std::string_view text);
  std::string GetText(int id) const;
  void SetInt(int id, std::int64_t value);
  // The text as a whole decimal number (optional sign), if it is one.
  std::optional<std::int64_t> GetInt(int id) const;

  void Enable(int id, bool enable = true);
  bool IsEnabled(int id) const;
  void Show(int id, bool show = true);
  bool IsShown(int id) const;
  void SetFocusTo(int id);

  // Check boxes and radio buttons: 0 unchecked, 1 checked, 2 indeterminate.
  // Checking a radio button does not notify; within a group the others go off.
  void SetCheck(int id, int state);
  int GetCheck(int id) const;
  // Checks `checkId` and clears every other radio button with an id in
  // firstId..lastId.
  void CheckRadioButton(int firstId, int lastId, int checkId);

  // Combo and list boxes. Indexes start at 0; -1 is "none".
  void ResetContent(int id);
  int AddString(int id, std::string_view text);  // sorted position with kSort, else the end
  int InsertString(int id, int index, std::string_view text);
  void DeleteString(int id, int index);
  int GetCount(int id) const;
  void SetCurSel(int id, int index);
  int GetCurSel(int id) const;
  std::string GetItemText(int id, int index) const;
  void SetItemData(int id, int index, std::int64_t itemData);
  std::int64_t GetItemData(int id, int index) const;
  int FindStringExact(int id, std::string_view text) const;

  // Up-down controls (the position lives in the buddy edit).
  void SetSpinRange(int id, std::int64_t minimum, std::int64_t maximum);
  void SetSpinPos(int id, std::int64_t position);
  std::int64_t GetSpinPos(int id) const;

  // Progress bars: positions are kept within the range; an empty range
  // shows an empty bar.
  void SetProgressRange(int id, int minimum, int maximum);
  void SetProgressPos(int id, int position);
  int GetProgressPos(int id) const;
  std::pair<int, int> GetProgressRange(int id) const;

  // Scroll bars (no notification for positions set here).
  void SetScrollRange(int id, int minimum, int maximum);
  void SetScrollPos(int id, int position);
  int GetScrollPos(int id) const;
  std::pair<int, int> GetScrollRange(int id) const;

  // Pictures: the image at its own size from the top-left corner, pixels of
  // the transparent colour left out.
  void SetPicture(int id, const QImage& image, std::optional<QColor> transparent = std::nullopt);
  void ClearPicture(int id);

  // Paint areas: a callback instead of OnPaint; Invalidate repaints any control.
  void SetPaintHandler(int id, PaintArea::Painter painter);
  void Invalidate(int id);

  // Edits.
  void SetModify(int id, bool modified);
  bool GetModify(int id) const;
  void SetReadOnly(int id, bool readOnly);

  void SetControlFont(int id, const QFont& font);
  // Geometry in pixels of the dialog's client area.
  void MoveControl(int id, const QRect& pixels);
  void MoveControl(int id, const Dlu& rect);
  QRect ControlRect(int id) const;

  // ---- Timers --------------------------------------------------------------
  // Starts (or restarts) timer `timerId`; OnTimer(timerId) every period.
  // A tick is skipped while OnTimer of the same timer is still running (a
  // message box shown from it), and every timer stops when the dialog ends.
  void SetTimer(int timerId, int milliseconds);
  void KillTimer(int timerId);
  bool IsTimerActive(int timerId) const;
  // Runs OnTimer(timerId) now, as if the active timer expired (for tests).
  void TriggerTimer(int timerId);

  // ---- Worker jobs ---------------------------------------------------------
  // Pumps `queue` on timer `timerId` (OnTimer never sees that timer): every
  // tick hands each waiting message to `onMessage`; once the end message has
  // been taken and `hasEnded()` holds (when given), the timer stops and
  // `onEnd` runs. Both run as handlers of the dialog.
  void PumpQueue(int timerId, CMessageQueue& queue, MessageHandler onMessage, std::function<void()> onEnd,
                 std::function<bool()> hasEnded = {}, int milliseconds = kPumpMs);
  // PumpQueue over the job's queue; `onEnd` runs once the job is joined, so
  // it may read the job's failure.
  void PumpJob(int timerId, WorkerJob& job, MessageHandler onMessage, std::function<void()> onEnd,
               int milliseconds = kPumpMs);
  bool IsPumping(int timerId) const { return pumps_.count(timerId) != 0; }

  // ---- Keyboard accelerators ---------------------------------------------
  // A key with exactly these modifiers sends OnCommand(commandId,
  // Notify::Accelerator), before the focused control sees the key. Keys of
  // the numeric keypad carry Qt::KeypadModifier.
  void AddAccelerator(Qt::KeyboardModifiers modifiers, int key, int commandId);

  // ---- Notifications from outside the controls ---------------------------
  // Delivers a command as if control `id` had sent it (menu items, tests).
  void SendCommand(int id, Notify code = Notify::Clicked);
  // Delivers a scroll code for scroll bar `id` as if the operator had used it.
  void SendScroll(int id, ScrollCode code, int trackPos = 0);
  // Runs code as a handler of this dialog: an exception ends the dialog (the
  // sheet, for a page) and is rethrown by DoModal.
  void Dispatch(const std::function<void()>& handler);

 protected:
  // The window is being created (every opening), before localisation and
  // OnInitDialog: the place for controls that depend on other objects.
  virtual void OnCreate() {}
  virtual void OnInitDialog() {}
  // The default turns IDOK into OnOK and IDCANCEL into OnCancel.
  virtual void OnCommand(int id, Notify code);
  virtual void OnOK() { EndDialog(IDOK); }
  virtual void OnCancel() { EndDialog(IDCANCEL); }
  virtual void OnTimer(int /*timerId*/) {}
  // The default moves the bar with DefaultScrollPosition.
  virtual void OnScroll(int id, ScrollCode code, int trackPos);
  virtual void OnPaint(int /*id*/, QPainter& /*painter*/, const QRect& /*rect*/) {}
  virtual void OnUserMessage(int /*message*/, std::int64_t /*wParam*/, std::int64_t /*lParam*/) {}
  // Resizable dialogs: the client area has a new size.
  virtual void OnSize(const QSize& /*client*/) {}
  virtual void OnDestroy() {}

  void accept() override;
  void reject() override;
  void keyPressEvent(QKeyEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  enum class State { Created, Running, Destroyed };

  struct Entry {
    int id = kNoId;
    Kind kind = Kind::Custom;
    unsigned style = kNone;
    Dlu rect;
    QPointer<QWidget> widget;
    std::string staticText;  // statics: the text as set, '&' included
    int buddyId = kNoId;     // up-down: its edit
    QButtonGroup* group = nullptr;
    int progressMin = 0;
    int progressMax = 100;
    int progressPos = 0;
  };

  struct Pump {
    CMessageQueue* queue = nullptr;
    MessageHandler onMessage;
    std::function<void()> onEnd;
    std::function<bool()> hasEnded;
    bool endTaken = false;
  };

  struct Accelerator {
    Qt::KeyboardModifiers modifiers;
    int key;
    int commandId;
  };

  class AcceleratorFilter;

  Entry& RegisterControl(int id, Kind kind, std::unique_ptr<QWidget> widget, Dlu rect, unsigned style);
  void WireNotifications(Entry& entry);
  const Entry& Find(int id) const;
  Entry& Find(int id);
  const Entry& FindOfKind(int id, std::initializer_list<Kind> kinds) const;
  Entry& FindOfKind(int id, std::initializer_list<Kind> kinds);
  void Deliver(int id, Notify code);
  void ApplyGeometry();
  void ApplyGeometry(Entry& entry);
  void AttachUpDown(Entry& entry);
  void AssignLabelBuddies();
  void RefreshLabel(Entry& entry);
  void SetEntryText(Entry& entry, std::string_view text);
  std::string EntryText(const Entry& entry) const;
  void ApplyProgress(Entry& entry);
  void StopAllTimers();
  void TimerFired(int timerId);
  void PumpTick(int timerId);
  void FinishModal();
  bool HandleAccelerator(QObject* watched, QKeyEvent* event);
  Dialog& TopDialog();
  bool IsChild() const { return (dialogStyle_ & kChild) != 0; }

  std::string templateCaption_;
  DluSize size_;
  unsigned dialogStyle_;
  QFont font_;
  DialogUnits units_;
  bool autoLocalise_ = true;
  bool localised_ = false;
  bool buddiesAssigned_ = false;

  State state_ = State::Created;
  bool ended_ = false;
  bool inModalLoop_ = false;
  int result_ = 0;
  std::exception_ptr pendingException_;

  std::vector<Entry> controls_;
  std::map<int, std::size_t> byId_;
  QButtonGroup* openRadioGroup_ = nullptr;
  int quietNotifications_ = 0;  // > 0 while the kit itself changes controls

  std::map<int, std::unique_ptr<QTimer>> timers_;
  std::set<int> timersInHandler_;
  std::unique_ptr<QTimer> untilTimer_;
  std::map<int, Pump> pumps_;

  struct BoundSetting {
    CVxeArchive* setting = nullptr;
    std::string entry;
    std::int32_t defaultLong = 0;
    std::string defaultString;
    int checkId = kNoId;
  };
  void LoadBoundSettings();
  void SaveBoundSettings();
  // A click handler when one is registered for a click, else OnCommand.
  void RouteCommand(int id, Notify code);
  std::map<int, std::function<void()>> clickHandlers_;
  std::vector<BoundSetting> boundSettings_;
  bool busy_ = false;
  std::vector<bool> enabledBeforeBusy_;  // per control, while busy

  std::vector<Accelerator> accelerators_;
  std::unique_ptr<AcceleratorFilter> acceleratorFilter_;
};

// Called with every dialog just before it enters its modal loop (after
// OnInitDialog). Only the scripted test driver sets it; user-interface thread.
using ModalObserver = std::function<void(Dialog&)>;
void SetModalObserver(ModalObserver observer);

}  // namespace kit
