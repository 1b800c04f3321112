#pragma once

#include "adjust/OperatorPrompt.h"

class QWidget;

// An operator prompt shown as a message box with an OK button, callable
// from a worker thread: the worker waits until the operator has answered.
OperatorPrompt MessageBoxPrompt(QWidget* owner = nullptr);
