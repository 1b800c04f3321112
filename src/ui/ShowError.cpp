/*
 * Shows a failed command's operator text in a plain OK message box owned by the given widget.
 */
#include "ui/ShowError.h"

#include "kit/Prompter.h"
#include "link/CCmdError.h"

void ShowError(const CCmdError& error, QWidget* owner) {
  kit::MessageBox(error.GetErrorText(), kit::Buttons::Ok, kit::Icon::None, owner);
}
