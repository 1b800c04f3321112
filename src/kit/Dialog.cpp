/*
 * Runs a dialog's life: Initialise prepares it, DoModal runs the Qt loop, EndDialog records the
 * result and leaves the loop, and Destroy stops timers and calls OnDestroy. Every handler call
 * goes through Dispatch. Dispatch keeps the first exception on the top dialog and ends it with
 * kDialogFailed, so DoModal can rethrow after the loop. Timers are QTimers keyed by id that lead
 * to TimerFired, which sends each tick to PumpTick or OnTimer and skips re-entry. An
 * application-wide filter matches accelerators before the focused control sees the key.
 */
#include "kit/Dialog.h"

#include <qdrawutil.h>
#include <QApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QResizeEvent>
#include <QTimer>

#include "base/Localisation.h"
#include "kit/Fonts.h"
#include "kit/ScrollBar.h"

// Life cycle, dispatch, timers and keyboard of Dialog; the controls are in
// DialogControls.cpp.

namespace kit {

namespace {

// Shorter periods are raised to this, both in SetTimer and in DoModalUntil; a pollMs of 0 polls
// every 10 ms.
constexpr int kShortestTimerMs = 10;

// A function-local static is built on first use, so the observer can be set before any dialog
// exists.
ModalObserver& ObserverSlot() {
  static ModalObserver observer;
  return observer;
}

Qt::WindowFlags FlagsFor(unsigned dialogStyle) {
  // kChild wins over kNoCaption. Minimise and maximise buttons appear only when their style bits
  // are set.
  if ((dialogStyle & kChild) != 0) {
    return Qt::Widget;
  }
  if ((dialogStyle & kNoCaption) != 0) {
    return Qt::Dialog | Qt::FramelessWindowHint;
  }
  Qt::WindowFlags flags =
      Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
  if ((dialogStyle & kMinimizeBox) != 0) {
    flags |= Qt::WindowMinimizeButtonHint;
  }
  if ((dialogStyle & kResizable) != 0) {
    flags |= Qt::WindowMaximizeButtonHint;
  }
  return flags;
}

}  // namespace

void SetModalObserver(ModalObserver observer) {
  ObserverSlot() = std::move(observer);
}

// Sees every key press of the application while the dialog runs, so that
// accelerators win over the focused control as they did in the old
// message loop.
class Dialog::AcceleratorFilter : public QObject {
 public:
  explicit AcceleratorFilter(Dialog& owner) : owner_(owner) {}

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::KeyPress) {
      // Returning true consumes the key, so the focused widget never sees a matched accelerator.
      return owner_.HandleAccelerator(watched, static_cast<QKeyEvent*>(event));
    }
    return false;
  }

 private:
  Dialog& owner_;
};

Dialog::Dialog(std::string caption, DluSize size, QWidget* parent, unsigned dialogStyle)
    : QDialog(parent, FlagsFor(dialogStyle)),
      templateCaption_(std::move(caption)),
      size_(size),
      dialogStyle_(dialogStyle),
      font_(LocalisedDialogFont()),
      units_(1, 1) {
  setFont(font_);
  // Units come from the font in effect after setFont, so geometry in dialog units follows the
  // dialog font.
  units_ = DialogUnits::FromFont(font());
  setWindowTitle(QString::fromStdString(templateCaption_));
  ApplyGeometry();
}

Dialog::~Dialog() {
  StopAllTimers();
  // The filter is removed only if one was installed and the application object still exists.
  if (acceleratorFilter_ != nullptr && qApp != nullptr) {
    qApp->removeEventFilter(acceleratorFilter_.get());
  }
}

// ---- Running ---------------------------------------------------------------

void Dialog::Initialise() {
  // A second call while running does nothing, so DoModal after CreateAsChild or rendering does not
  // run OnInitDialog again.
  if (state_ == State::Running) {
    return;
  }
  OnCreate();
  // Label buddies are assigned only on the first opening.
  if (!buddiesAssigned_) {
    AssignLabelBuddies();
    buddiesAssigned_ = true;
  }
  ApplyGeometry();
  // Each opening starts without the previous result or exception.
  ended_ = false;
  result_ = 0;
  pendingException_ = nullptr;
  if (autoLocalise_ && !localised_) {
    ApplyLocalisation();
  }
  state_ = State::Running;
  // The filter is installed only when accelerators exist; AddAccelerator installs it later if one
  // is added while running.
  if (!accelerators_.empty() && acceleratorFilter_ == nullptr) {
    acceleratorFilter_ = std::make_unique<AcceleratorFilter>(*this);
    qApp->installEventFilter(acceleratorFilter_.get());
  }
  // Settings are loaded before OnInitDialog so that it sees them.
  LoadBoundSettings();
  OnInitDialog();
}

int Dialog::DoModal() {
  if (IsChild()) {
    throw ControlError("a page can't run modally");
  }
  if (inModalLoop_) {
    throw ControlError("DoModal on a dialog that is already in its modal loop");
  }
  try {
    Initialise();  // nothing when already initialised (rendered, for example)
  } catch (...) {
    // If Initialise throws, FinishModal hides the dialog. Destroy acts only if the state already
    // reached Running.
    FinishModal();
    throw;
  }
  // OnInitDialog may already have called EndDialog. The loop is then skipped and that result
  // stands.
  if (!ended_) {
    if (const ModalObserver& observer = ObserverSlot()) {
      observer(*this);
    }
    inModalLoop_ = true;
    exec();
    inModalLoop_ = false;
  }
  FinishModal();
  // exchange clears the stored exception, so a later DoModal does not rethrow it.
  if (pendingException_) {
    std::rethrow_exception(std::exchange(pendingException_, nullptr));
  }
  return result_;
}

int Dialog::DoModalUntil(std::function<bool()> done, int pollMs, int result) {
  untilTimer_ = std::make_unique<QTimer>();
  // The predicate runs inside Dispatch, so an exception from it ends the dialog like one from any
  // handler. A later call replaces the timer.
  connect(untilTimer_.get(), &QTimer::timeout, this, [this, done = std::move(done), result] {
    if (IsRunning() && !ended_) {
      Dispatch([&] {
        if (done()) {
          EndDialog(result);
        }
      });
    }
  });
  untilTimer_->start(std::max(pollMs, kShortestTimerMs));
  return DoModal();
}

void Dialog::EndDialog(int result) {
  // A page ends its top dialog instead of itself. If no other dialog is found above it, nothing
  // happens.
  if (IsChild()) {
    Dialog& top = TopDialog();
    if (&top != this) {
      top.EndDialog(result);
    }
    return;
  }
  result_ = result;
  ended_ = true;
  StopAllTimers();
  // Outside the loop, ending only sets the result and ended_, and DoModal checks ended_ before
  // exec.
  if (inModalLoop_) {
    QDialog::done(result);
  }
}

void Dialog::PostEndDialog(int result) {
  QMetaObject::invokeMethod(
      this,
      [this, result] {
        // The check runs when the queued call executes, so a post that arrives after Destroy is
        // dropped.
        if (IsRunning()) {
          EndDialog(result);
        }
      },
      Qt::QueuedConnection);
}

void Dialog::PostUserMessage(int message, std::int64_t wParam, std::int64_t lParam) {
  QMetaObject::invokeMethod(
      this,
      [this, message, wParam, lParam] {
        if (IsRunning()) {
          Dispatch([&] { OnUserMessage(message, wParam, lParam); });
        }
      },
      Qt::QueuedConnection);
}

void Dialog::CreateAsChild(QWidget* parent, QPoint topLeft) {
  // The style bit is set before Initialise, so IsChild already holds inside OnCreate and
  // OnInitDialog.
  dialogStyle_ |= kChild;
  setParent(parent, Qt::Widget);
  move(topLeft);
  Initialise();
  show();
}

void Dialog::Destroy() {
  // A dialog that is not running is left alone, so OnDestroy runs once per opening.
  if (state_ != State::Running) {
    return;
  }
  StopAllTimers();
  if (untilTimer_ != nullptr) {
    untilTimer_->stop();
  }
  if (acceleratorFilter_ != nullptr) {
    qApp->removeEventFilter(acceleratorFilter_.get());
    acceleratorFilter_.reset();
  }
  // The state changes before OnDestroy, so timers and notifications triggered during it are
  // ignored. Settings are saved afterwards, so values changed in OnDestroy are written.
  state_ = State::Destroyed;
  OnDestroy();
  SaveBoundSettings();
  for (QObject* child : children()) {
    if (auto* page = dynamic_cast<Dialog*>(child)) {
      page->Destroy();
    }
  }
}

void Dialog::FinishModal() {
  hide();
  Destroy();
}

void Dialog::Dispatch(const std::function<void()>& handler) {
  try {
    handler();
  } catch (...) {
    Dialog& top = TopDialog();
    // Only the first exception is kept; later ones still end the dialog but are dropped.
    if (!top.pendingException_) {
      top.pendingException_ = std::current_exception();
    }
    top.EndDialog(kDialogFailed);
  }
}

Dialog& Dialog::TopDialog() {
  Dialog* top = this;
  // The walk climbs while the current top is a page, stopping at the first dialog above that is
  // not a page.
  for (QWidget* widget = parentWidget(); top->IsChild() && widget != nullptr; widget = widget->parentWidget()) {
    if (auto* dialog = dynamic_cast<Dialog*>(widget)) {
      top = dialog;
    }
  }
  return *top;
}

void Dialog::SendCommand(int id, Notify code) {
  if (IsRunning()) {
    Dispatch([&] { RouteCommand(id, code); });
  }
}

void Dialog::SendScroll(int id, ScrollCode code, int trackPos) {
  // An unknown id or a control that is not a scroll bar throws even when the dialog is not
  // running.
  FindOfKind(id, {Kind::ScrollBar});
  if (IsRunning()) {
    Dispatch([&] { OnScroll(id, code, trackPos); });
  }
}

void Dialog::Deliver(int id, Notify code) {
  // Notifications caused by the kit's own changes to controls, such as localisation, are
  // suppressed.
  if (IsRunning() && quietNotifications_ == 0) {
    Dispatch([&] { RouteCommand(id, code); });
  }
}

void Dialog::OnCommand(int id, Notify code) {
  // By default only clicks and accelerators act; focus and change notifications are ignored.
  if (code != Notify::Clicked && code != Notify::Accelerator) {
    return;
  }
  if (id == IDOK) {
    OnOK();
  } else if (id == IDCANCEL) {
    OnCancel();
  }
}

void Dialog::OnScroll(int id, ScrollCode code, int trackPos) {
  const auto [minimum, maximum] = GetScrollRange(id);
  SetScrollPos(id, DefaultScrollPosition(code, GetScrollPos(id), minimum, maximum, trackPos));
}

// ---- Caption and localisation ----------------------------------------------

void Dialog::SetCaption(std::string_view text) {
  setWindowTitle(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
}

std::string Dialog::GetCaption() const {
  return windowTitle().toStdString();
}

void Dialog::SetDialogFont(const QFont& font) {
  font_ = font;
  setFont(font_);
  units_ = DialogUnits::FromFont(this->font());
  ApplyGeometry();
}

void Dialog::ApplyLocalisation() {
  // A counter rather than a flag lets quiet sections nest.
  ++quietNotifications_;
  const std::string caption = GetCaption();
  if (!caption.empty()) {
    SetCaption(LocText(caption));
  }
  for (Entry& entry : controls_) {
    switch (entry.kind) {
      case Kind::Static:
      case Kind::Edit:
      case Kind::Button:
      case Kind::CheckBox:
      case Kind::RadioButton:
      case Kind::GroupBox: {
        const std::string text = EntryText(entry);
        if (!text.empty()) {
          SetEntryText(entry, LocText(text));
        }
        break;
      }
      default:
        break;
    }
  }
  --quietNotifications_;
  localised_ = true;
}

// ---- Timers ------------------------------------------------------------------

void Dialog::SetTimer(int timerId, int milliseconds) {
  // operator[] creates the slot, and the timer is connected only when first made, so restarting
  // never connects twice.
  std::unique_ptr<QTimer>& timer = timers_[timerId];
  if (timer == nullptr) {
    timer = std::make_unique<QTimer>();
    connect(timer.get(), &QTimer::timeout, this, [this, timerId] { TimerFired(timerId); });
  }
  // Starting an active timer restarts its period.
  timer->start(std::max(milliseconds, kShortestTimerMs));
}

void Dialog::KillTimer(int timerId) {
  if (const auto found = timers_.find(timerId); found != timers_.end()) {
    // A killed timer stays in the map with its connection, and an unknown id is ignored.
    found->second->stop();
  }
}

bool Dialog::IsTimerActive(int timerId) const {
  const auto found = timers_.find(timerId);
  return found != timers_.end() && found->second->isActive();
}

void Dialog::TriggerTimer(int timerId) {
  if (!IsTimerActive(timerId)) {
    throw ControlError("timer " + std::to_string(timerId) + " is not running");
  }
  TimerFired(timerId);
}

void Dialog::TimerFired(int timerId) {
  // A nested event loop inside OnTimer, such as a message box, could otherwise deliver the same
  // timer again.
  if (!IsRunning() || ended_ || timersInHandler_.count(timerId) != 0) {
    return;
  }
  timersInHandler_.insert(timerId);
  // Pumped timers go to PumpTick and never reach OnTimer.
  if (pumps_.count(timerId) != 0) {
    Dispatch([&] { PumpTick(timerId); });
  } else {
    Dispatch([&] { OnTimer(timerId); });
  }
  // Dispatch catches handler exceptions, so the id is cleared even when the handler throws.
  timersInHandler_.erase(timerId);
}

void Dialog::StopAllTimers() {
  for (auto& [id, timer] : timers_) {
    timer->stop();
  }
}

// ---- Keyboard ----------------------------------------------------------------

void Dialog::AddAccelerator(Qt::KeyboardModifiers modifiers, int key, int commandId) {
  accelerators_.push_back({modifiers, key, commandId});
  if (IsRunning() && acceleratorFilter_ == nullptr) {
    acceleratorFilter_ = std::make_unique<AcceleratorFilter>(*this);
    qApp->installEventFilter(acceleratorFilter_.get());
  }
}

bool Dialog::HandleAccelerator(QObject* watched, QKeyEvent* event) {
  // Only keys aimed at widgets in this dialog's own window are considered.
  if (!IsRunning() || !watched->isWidgetType() || static_cast<QWidget*>(watched)->window() != this) {
    return false;
  }
  // Only these modifier bits count, and they must match exactly. Example: a Ctrl+S accelerator
  // does not fire on Ctrl+Shift+S.
  const Qt::KeyboardModifiers relevant =
      Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier | Qt::KeypadModifier;
  const Qt::KeyboardModifiers pressed = event->modifiers() & relevant;
  // When two accelerators match, the one added first wins.
  for (const Accelerator& accelerator : accelerators_) {
    if (accelerator.key == event->key() && (accelerator.modifiers & relevant) == pressed) {
      const int command = accelerator.commandId;
      Dispatch([&] { RouteCommand(command, Notify::Accelerator); });
      return true;
    }
  }
  return false;
}

void Dialog::accept() {
  if (IsRunning() && !busy_) {
    // Enter acts as a click on IDOK, so a click handler or OnCommand decides, rather than
    // QDialog::accept.
    Dispatch([this] { RouteCommand(IDOK, Notify::Clicked); });
  }
}

void Dialog::reject() {
  if (!IsRunning() || busy_) {
    return;
  }
  // Escape and the frame's close button do nothing while the dialog's own
  // Cancel button is disabled.
  if (HasControl(IDCANCEL) && !Control(IDCANCEL)->isEnabled()) {
    return;
  }
  Dispatch([this] { RouteCommand(IDCANCEL, Notify::Clicked); });
}

void Dialog::keyPressEvent(QKeyEvent* event) {
  if (IsChild()) {
    // A page leaves Enter and Escape to the window that hosts it.
    QWidget::keyPressEvent(event);
    return;
  }
  QDialog::keyPressEvent(event);
}

void Dialog::resizeEvent(QResizeEvent* event) {
  QDialog::resizeEvent(event);
  // OnSize is called only while the dialog runs, not for the layout done at construction.
  if (IsRunning()) {
    const QSize client = event->size();
    Dispatch([&] { OnSize(client); });
  }
}

void Dialog::paintEvent(QPaintEvent* event) {
  QDialog::paintEvent(event);
  // A frameless top-level dialog draws its own raised border.
  if ((dialogStyle_ & kNoCaption) != 0 && !IsChild()) {
    QPainter painter(this);
    qDrawWinPanel(&painter, rect(), palette(), false);
  }
}

bool Dialog::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::FocusOut) {
    for (const Entry& entry : controls_) {
      // Focus loss is reported only for edits, and the event still goes on to the base class.
      if (entry.kind == Kind::Edit && entry.widget == watched) {
        Deliver(entry.id, Notify::KillFocus);
        break;
      }
    }
  }
  return QDialog::eventFilter(watched, event);
}

}  // namespace kit
