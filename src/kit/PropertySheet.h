#pragma once

#include <QFrame>
#include <QPointer>
#include <memory>
#include <vector>

#include "kit/Dialog.h"
#include "kit/PropertyPage.h"

namespace kit {

// Which wizard buttons a page offers (SetWizardButtons). Finish, enabled or
// disabled, takes the place of Next.
enum WizardButton : unsigned {
  kWizNone = 0,
  kWizBack = 1u << 0,
  kWizNext = 1u << 1,
  kWizFinish = 1u << 2,
  kWizDisabledFinish = 1u << 3,
};

// A property sheet in wizard mode: one page at a time above the buttons
// "< &Back", "&Next >" (or "Finish") and "Cancel". DoModal returns
// ID_WIZFINISH or IDCANCEL. Without a caption of its own the sheet shows the
// active page's caption.
class PropertySheet : public Dialog {
 public:
  explicit PropertySheet(std::string caption = {}, QWidget* parent = nullptr);
  ~PropertySheet() override;

  // Pages in order. The sheet doesn't own a page added by reference; the
  // page must outlive the sheet's modal loop.
  void AddPage(PropertyPage& page);
  PropertyPage& AddPage(std::unique_ptr<PropertyPage> page);

  int GetPageCount() const { return static_cast<int>(pages_.size()); }
  PropertyPage* GetPage(int index) const;
  int GetActiveIndex() const { return active_; }
  PropertyPage* GetActivePage() const { return GetPage(active_); }

  // Makes the page active (again, when it is already): the current page's
  // OnKillActive may refuse. Before the sheet runs it chooses the start page.
  bool SetActivePage(int index);
  void SetWizardButtons(unsigned buttons);
  unsigned WizardButtons() const { return buttons_; }
  // Queues a click on a wizard button (ID_WIZBACK, ID_WIZNEXT,
  // ID_WIZFINISH, IDCANCEL), as pages did from their own handlers.
  void PressButton(int buttonId);

 protected:
  void OnCreate() override;
  void OnCommand(int id, Notify code) override;

 private:
  void LayOut();
  void ShowActiveCaption();

  std::vector<QPointer<PropertyPage>> pages_;
  std::vector<std::unique_ptr<PropertyPage>> ownedPages_;
  int active_ = -1;
  int startPage_ = 0;
  unsigned buttons_ = kWizNone;
  bool creating_ = false;
  QPoint pageOrigin_;
  QFrame* line_ = nullptr;
};

}  // namespace kit
