#pragma once

class CCmdError;
class QWidget;

// Shows a failed command's text to the operator in a message box with an
// OK button and no icon, the way every window reports a command error.
void ShowError(const CCmdError& error, QWidget* owner);
