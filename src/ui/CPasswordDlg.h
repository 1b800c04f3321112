#pragma once

#include <optional>
#include <string>

#include "app/StartUp.h"
#include "kit/Dialog.h"

// The "Password" window: asks for the access code with a masked entry. With
// no access code configured it says how an administrator sets them and
// offers only Cancel.
class CPasswordDlg : public kit::Dialog {
 public:
  static constexpr int kPromptId = 1000;
  static constexpr int kCodeId = 1001;
  static constexpr int kHintId = 1002;

  explicit CPasswordDlg(StartUpWindows::PasswordReason reason, QWidget* owner = nullptr);

  static std::string NoCodesText();
  static std::string WrongCodeText();

  // Shows the window: the code typed, or nothing when cancelled.
  std::optional<std::string> Ask();

 protected:
  void OnInitDialog() override;
  void OnOK() override;

 private:
  StartUpWindows::PasswordReason reason_;
  std::string code_;
};
