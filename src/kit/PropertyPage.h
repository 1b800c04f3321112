#pragma once

#include "kit/Dialog.h"

namespace kit {

class PropertySheet;

// Returned by OnWizardNext / OnWizardBack.
inline constexpr int kWizardAdjacentPage = 0;  // go to the next (previous) page
inline constexpr int kWizardStay = -1;         // stay on this page

// One page of a wizard (a property sheet in wizard mode). A page is a
// Dialog without a frame that the sheet creates the first time it becomes
// active (localisation and OnInitDialog then) and destroys when the sheet
// closes (OnDestroy). Its controls, timers and user messages work as in
// any dialog.
class PropertyPage : public Dialog {
 public:
  PropertyPage(std::string caption, DluSize size);

  // The sheet that holds the page (null before it was added).
  PropertySheet* GetSheet() const;

  // The page became the active one (also when it is made active again).
  virtual void OnSetActive() {}
  // The page is about to be left; false keeps it active.
  virtual bool OnKillActive() { return true; }
  virtual int OnWizardNext() { return kWizardAdjacentPage; }
  virtual int OnWizardBack() { return kWizardAdjacentPage; }
  // True lets the wizard end with ID_WIZFINISH.
  virtual bool OnWizardFinish() { return true; }
  // True lets the wizard end with IDCANCEL.
  virtual bool OnQueryCancel() { return true; }
};

}  // namespace kit
