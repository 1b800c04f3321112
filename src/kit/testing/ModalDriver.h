#pragma once

#include <Qt>
#include <functional>
#include <stdexcept>
#include <string_view>

#include "kit/Dialog.h"

namespace kit::testing {

// A script drives one dialog from inside its modal loop, as an operator
// would: it runs once the loop has started; anything it throws ends the
// dialog and is rethrown by DoModal (so by RunModal).
using Script = std::function<void(Dialog&)>;

// DoModal's result when the script ended and the dialog was still open.
inline constexpr int kLeftOpen = -999;
// DoModal's result of a dialog that opened with no script queued (reported
// as a failure; the dialog is closed at once so the test can't hang).
inline constexpr int kUnscripted = -998;

// An operator action that the dialog doesn't allow (a disabled or hidden
// control, a read-only edit, an index outside a list).
class ScriptError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Makes every dialog that enters its modal loop take the next queued script.
// The GoogleTest glue installs it; RunModal and ScriptNextModal do too.
void InstallModalDriver();

// Runs `dialog` modally with `script`; returns DoModal's result.
int RunModal(Dialog& dialog, Script script);
// The next dialog that enters its modal loop (typically one that a script's
// click opens) runs `script`. Scripts are taken in the order queued.
void ScriptNextModal(Script script);
std::size_t PendingModalScripts();

// ---- The operator's actions -------------------------------------------------
// Clicks a button, check box or radio button.
void Click(Dialog& dialog, int id);
// Replaces an edit's text as typing would (EditChange, modified flag set).
void TypeText(Dialog& dialog, int id, std::string_view text);
// Chooses an entry of a combo or list box (SelChange).
void Choose(Dialog& dialog, int id, int index);
// Uses a scroll bar (OnScroll).
void Scroll(Dialog& dialog, int id, ScrollCode code, int trackPos = 0);
// Presses and releases a key in the dialog's focused control (accelerators
// included). Keypad keys carry Qt::KeypadModifier.
void PressKey(Dialog& dialog, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
// Runs OnTimer(timerId) now; the timer must be running.
void FireTimer(Dialog& dialog, int timerId);

// ---- Time --------------------------------------------------------------------------
// Handles the events waiting now.
void ProcessEvents();
// Handles events until `condition` holds or `timeoutMs` of real time pass.
bool WaitUntil(const std::function<bool()>& condition, int timeoutMs = 5000);

}  // namespace kit::testing
