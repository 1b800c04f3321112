/*
 * Runs queued scripts inside modal dialogs: the modal observer pops the front script when a dialog
 * starts its modal loop and runs it from a zero-delay timer. RunModal puts its script at the front
 * for its own dialog, while ScriptNextModal appends scripts for dialogs opened later. The operator
 * actions first check through Operable that a control is shown and enabled, and throw ScriptError
 * otherwise.
 */
#include "kit/testing/ModalDriver.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QThread>
#include <QTimer>
#include <chrono>
#include <deque>
#include <memory>

#include "kit/testing/FailureReport.h"

namespace kit::testing {

namespace {

// The script is held by shared_ptr so that RunModal's Unqueue can find its own entry by pointer,
// since std::function values can't be compared.
struct QueuedScript {
  std::shared_ptr<Script> script;
};

std::deque<QueuedScript>& Queue() {
  static std::deque<QueuedScript> queue;
  return queue;
}

std::string Name(const Dialog& dialog) {
  return "\"" + dialog.TemplateCaption() + "\"";
}

void RunScript(Dialog& dialog, const std::shared_ptr<Script>& script) {
  // Whatever the script leaves open is ended with kLeftOpen, so DoModal returns instead of waiting
  // for a click that never comes.
  dialog.Dispatch([&] { (*script)(dialog); });
  if (!dialog.IsEnded()) {
    dialog.EndDialog(kLeftOpen);
  }
}

void OnModalStart(Dialog& dialog) {
  if (Queue().empty()) {
    ReportFailure("dialog " + Name(dialog) + " opened modally without a script");
    // The dialog is ended from a zero-delay timer rather than at once. Because the dialog is the
    // timer's context, Qt drops the call if the dialog is destroyed first.
    QTimer::singleShot(0, &dialog, [&dialog] { dialog.EndDialog(kUnscripted); });
    return;
  }
  // The script is copied out before pop_front so the timer lambda keeps it alive after its entry
  // is gone. Unqueue then finds nothing to remove.
  std::shared_ptr<Script> script = Queue().front().script;
  Queue().pop_front();
  QTimer::singleShot(0, &dialog, [&dialog, script] { RunScript(dialog, script); });
}

// The control as the operator meets it: it must be shown and enabled.
QWidget* Operable(Dialog& dialog, int id) {
  QWidget* widget = dialog.Control(id);
  // Either test failing counts as hidden: the control is hidden itself or lies under a hidden
  // parent up to the dialog.
  if (!widget->isVisibleTo(&dialog) || widget->isHidden()) {
    throw ScriptError("control " + std::to_string(id) + " of dialog " + Name(dialog) + " is hidden");
  }
  if (!widget->isEnabled()) {
    throw ScriptError("control " + std::to_string(id) + " of dialog " + Name(dialog) + " is disabled");
  }
  return widget;
}

}  // namespace

void InstallModalDriver() {
  SetModalObserver(OnModalStart);
}

int RunModal(Dialog& dialog, Script script) {
  InstallModalDriver();
  auto shared = std::make_shared<Script>(std::move(script));
  // Pushed to the front, ahead of scripts queued by ScriptNextModal, because this dialog is the
  // next to enter a modal loop.
  Queue().push_front({shared});
  struct Unqueue {
    std::shared_ptr<Script> script;
    // A dialog that ended before its loop (in OnInitDialog) never took its
    // script; it must not be left for the next dialog.
    ~Unqueue() {
      auto& queue = Queue();
      for (auto it = queue.begin(); it != queue.end(); ++it) {
        if (it->script == script) {
          queue.erase(it);
          break;
        }
      }
    }
  } unqueue{shared};
  // Unqueue's destructor runs after DoModal returns or throws, and removes the script only if the
  // dialog never took it.
  return dialog.DoModal();
}

void ScriptNextModal(Script script) {
  InstallModalDriver();
  Queue().push_back({std::make_shared<Script>(std::move(script))});
}

std::size_t PendingModalScripts() {
  return Queue().size();
}

void Click(Dialog& dialog, int id) {
  auto* button = qobject_cast<QAbstractButton*>(Operable(dialog, id));
  if (button == nullptr) {
    throw ScriptError("control " + std::to_string(id) + " of dialog " + Name(dialog) + " is not a button");
  }
  button->click();
}

void TypeText(Dialog& dialog, int id, std::string_view text) {
  QWidget* widget = Operable(dialog, id);
  const QString value = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
  if (auto* line = qobject_cast<QLineEdit*>(widget)) {
    if (line->isReadOnly()) {
      throw ScriptError("edit " + std::to_string(id) + " of dialog " + Name(dialog) + " is read-only");
    }
    line->setText(value);
    // QLineEdit::setText clears the modified flag, so the flag is set again afterwards to look
    // like typing.
    line->setModified(true);
    return;
  }
  if (auto* plain = qobject_cast<QPlainTextEdit*>(widget)) {
    if (plain->isReadOnly()) {
      throw ScriptError("edit " + std::to_string(id) + " of dialog " + Name(dialog) + " is read-only");
    }
    plain->setPlainText(value);
    plain->document()->setModified(true);
    return;
  }
  throw ScriptError("control " + std::to_string(id) + " of dialog " + Name(dialog) + " is not an edit");
}

void Choose(Dialog& dialog, int id, int index) {
  QWidget* widget = Operable(dialog, id);
  // The index is checked against the dialog's entry count first; for example, a count of 3 allows
  // 0 to 2.
  if (index < 0 || index >= dialog.GetCount(id)) {
    throw ScriptError("list " + std::to_string(id) + " of dialog " + Name(dialog) + " has no entry " +
                      std::to_string(index));
  }
  if (auto* combo = qobject_cast<QComboBox*>(widget)) {
    combo->setCurrentIndex(index);
    // setCurrentIndex doesn't emit activated, which only a user's pick emits, so it is emitted by
    // hand.
    emit combo->activated(index);
  } else if (auto* list = qobject_cast<QListWidget*>(widget)) {
    list->setCurrentRow(index);
  }
}

void Scroll(Dialog& dialog, int id, ScrollCode code, int trackPos) {
  Operable(dialog, id);
  dialog.SendScroll(id, code, trackPos);
}

void PressKey(Dialog& dialog, int key, Qt::KeyboardModifiers modifiers) {
  QWidget* target = QApplication::focusWidget();
  // The key goes to the dialog when nothing has focus or the focus lies in another window, so it
  // never reaches another window.
  if (target == nullptr || target->window() != dialog.window()) {
    target = &dialog;
  }
  QKeyEvent press(QEvent::KeyPress, key, modifiers);
  QApplication::sendEvent(target, &press);
  QKeyEvent release(QEvent::KeyRelease, key, modifiers);
  QApplication::sendEvent(target, &release);
}

void FireTimer(Dialog& dialog, int timerId) {
  dialog.TriggerTimer(timerId);
}

// Both pumps below send the posted events first. A script runs inside the
// delivery of a posted event, and under the GLib event dispatcher a nested
// processEvents() only delivers posted events when one more was posted after
// the outer delivery began: an event a worker posted just before the script
// started (the runner's "start the feed timer") would wait until the script
// ended.
void ProcessEvents() {
  QCoreApplication::sendPostedEvents();
  QCoreApplication::processEvents(QEventLoop::AllEvents);
}

// The condition is tested before the deadline, so a condition that already holds returns true even
// with a timeout of 0. Each round pumps up to 10 ms of events and then sleeps 1 ms.
bool WaitUntil(const std::function<bool()>& condition, int timeoutMs) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (!condition()) {
    if (std::chrono::steady_clock::now() >= deadline) {
      return false;
    }
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    QThread::msleep(1);
  }
  return true;
}

}  // namespace kit::testing
