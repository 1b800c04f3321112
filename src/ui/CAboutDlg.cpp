/*
 * Builds the about window, then appends the program's file version to the title line and draws the
 * icon to fit its picture control.
 */
#include "ui/CAboutDlg.h"

#include "base/Log.h"
#include "base/Product.h"
#include "platform/Directories.h"
#include "ui/AppIcon.h"

CAboutDlg::CAboutDlg(QWidget* owner) : Dialog(product::kWindowCaption, {217, 55}, owner) {
  AddPicture(kIconId, {11, 14, 21, 20});
  AddStatic(kTitleId, "Service Tool for MX-5270A", {40, 10, 170, 8}, kit::kNoPrefix);
  AddStatic(kSecondLineId, "Adjustment, firmware and maintenance tool for the MX-5270A and MX-5290A", {40, 22, 170, 16},
            kit::kNoPrefix);
  AddButton(kit::IDOK, "OK", {160, 38, 50, 14}, kit::kDefault);
  // Automatic translation is off so that OnInitDialog can append the version before
  // ApplyLocalisation translates the line.
  SetAutoLocalise(false);
}

void CAboutDlg::OnInitDialog() {
  // The version is appended to the template's first line before the texts
  // are translated, as one line.
  const std::string version = GetFileVersionText(platform::directories::ProgramPath().string());
  SetText(kTitleId, GetText(kTitleId) + " " + version);
  ApplyLocalisation();
  const QRect icon = ControlRect(kIconId);
  // The icon is square, with its side the smaller of the control's width and height.
  SetPicture(kIconId, ui::ApplicationIconImage(std::min(icon.width(), icon.height())));
}
