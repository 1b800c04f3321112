/*
 * Runs a wizard as a Dialog that shows one PropertyPage at a time above a separator line and four
 * buttons. OnCreate lays out the sheet and activates the start page. Each click on Back or Next
 * asks the active page through its hooks, then SetActivePage moves to the adjacent page. Finish
 * and Cancel end the modal loop with their own id once the page agrees. Pages are tracked through
 * QPointer, so a page deleted elsewhere reads as null. Owned pages also sit in ownedPages_, which
 * deletes them.
 */
#include "kit/PropertySheet.h"

#include <QFrame>
#include <QPushButton>
#include <algorithm>

namespace kit {

namespace {

// The button strip in dialog units of the sheet's font.
constexpr int kMarginX = 7;
constexpr int kMarginY = 7;
constexpr int kLineGap = 4;
constexpr int kButtonWidth = 50;
constexpr int kButtonHeight = 14;
constexpr int kButtonGap = 7;

}  // namespace

PropertySheet::PropertySheet(std::string caption, QWidget* parent) : Dialog(std::move(caption), {}, parent) {
  // The line and buttons get empty rectangles here; LayOut places them once the pages' sizes are
  // known.
  line_ = AddLine(kNoId, {});
  AddButton(ID_WIZBACK, "< &Back", {});
  AddButton(ID_WIZNEXT, "&Next >", {}, kDefault);
  AddButton(ID_WIZFINISH, "Finish", {}, kHidden);
  AddButton(IDCANCEL, "Cancel", {});
}

PropertySheet::~PropertySheet() {
  // Pages added by reference belong to their creator, not to the sheet's
  // widget tree.
  for (const QPointer<PropertyPage>& page : pages_) {
    if (page != nullptr) {
      page->hide();
      page->setParent(nullptr);
    }
  }
}

void PropertySheet::AddPage(PropertyPage& page) {
  // The page becomes a plain child widget inside the sheet, not a window of its own.
  page.setParent(this, Qt::Widget);
  page.hide();
  pages_.emplace_back(&page);
}

PropertyPage& PropertySheet::AddPage(std::unique_ptr<PropertyPage> page) {
  // The reference is taken before the move, since `page` is empty afterwards.
  PropertyPage& added = *page;
  ownedPages_.push_back(std::move(page));
  AddPage(added);
  return added;
}

PropertyPage* PropertySheet::GetPage(int index) const {
  // The bounds check also covers active_ == -1 before any page is shown, so GetActivePage returns
  // null then.
  return index >= 0 && index < GetPageCount() ? pages_[static_cast<std::size_t>(index)].data() : nullptr;
}

void PropertySheet::OnCreate() {
  LayOut();
  for (const QPointer<PropertyPage>& page : pages_) {
    if (page != nullptr) {
      page->hide();
    }
  }
  // With no active page, SetActivePage has no current page whose OnKillActive could refuse.
  active_ = -1;
  // creating_ lets SetActivePage really switch pages before IsRunning is true, instead of only
  // recording the start page.
  creating_ = true;
  // A start page out of range is pulled inside: with 3 pages, startPage_ 5 becomes 2. With no
  // pages the clamp gives 0, GetPage(0) is null, and no page is shown.
  SetActivePage(std::clamp(startPage_, 0, std::max(0, GetPageCount() - 1)));
  creating_ = false;
}

void PropertySheet::LayOut() {
  const DialogUnits& units = Units();
  QSize area(0, 0);
  // The page area is the largest page, each measured in its own dialog units.
  for (const QPointer<PropertyPage>& page : pages_) {
    if (page != nullptr) {
      area = area.expandedTo(page->Units().ToPixels(page->TemplateSize()));
    }
  }
  const int marginX = units.ToPixelsX(kMarginX);
  const int marginY = units.ToPixelsY(kMarginY);
  const int buttonWidth = units.ToPixelsX(kButtonWidth);
  const int buttonHeight = units.ToPixelsY(kButtonHeight);
  const int buttonGap = units.ToPixelsX(kButtonGap);
  // The sheet is wide enough for the widest page or for the three right-hand buttons with one gap,
  // whichever is wider.
  const int width = std::max(area.width() + 2 * marginX, 3 * buttonWidth + buttonGap + 2 * marginX);

  pageOrigin_ = QPoint(marginX, marginY);
  const int lineY = marginY + area.height() + units.ToPixelsY(kLineGap);
  line_->setGeometry(marginX, lineY, width - 2 * marginX, 2);

  const int buttonY = lineY + marginY;
  // Cancel sits at the right edge and Next to its left, one gap apart. Finish shares Next's
  // rectangle. Back touches Next without a gap.
  const int cancelX = width - marginX - buttonWidth;
  const int nextX = cancelX - buttonGap - buttonWidth;
  MoveControl(IDCANCEL, QRect(cancelX, buttonY, buttonWidth, buttonHeight));
  MoveControl(ID_WIZNEXT, QRect(nextX, buttonY, buttonWidth, buttonHeight));
  MoveControl(ID_WIZFINISH, QRect(nextX, buttonY, buttonWidth, buttonHeight));
  MoveControl(ID_WIZBACK, QRect(nextX - buttonWidth, buttonY, buttonWidth, buttonHeight));
  setFixedSize(width, buttonY + buttonHeight + marginY);
}

bool PropertySheet::SetActivePage(int index) {
  PropertyPage* next = GetPage(index);
  if (next == nullptr) {
    return false;
  }
  // Before the sheet runs, only the start page is recorded; OnCreate applies it.
  if (!IsRunning() && !creating_) {
    startPage_ = index;
    return true;
  }
  if (PropertyPage* current = GetActivePage()) {
    // The current page may refuse to be left, even when it is re-activated itself.
    if (!current->OnKillActive()) {
      return false;
    }
    // Re-activating the same page keeps it visible instead of hiding and showing it again.
    if (current != next) {
      current->hide();
    }
  }
  active_ = index;
  const bool last = index == GetPageCount() - 1;
  // For example, index 2 of 3 pages gives kWizBack | kWizFinish. OnSetActive runs after this, so
  // buttons the page sets there win.
  SetWizardButtons((index > 0 ? kWizBack : kWizNone) | (last ? kWizFinish : kWizNext));
  if (!next->IsRunning()) {
    // A page is created the first time it becomes active, at the origin LayOut computed.
    next->CreateAsChild(this, pageOrigin_);
  } else {
    next->show();
  }
  ShowActiveCaption();
  next->OnSetActive();
  return true;
}

void PropertySheet::ShowActiveCaption() {
  // The page's caption is used only when the sheet was built without one of its own.
  if (TemplateCaption().empty() && GetActivePage() != nullptr) {
    SetCaption(GetActivePage()->GetCaption());
  }
}

void PropertySheet::SetWizardButtons(unsigned buttons) {
  buttons_ = buttons;
  // Either finish bit puts Finish in place of Next; kWizDisabledFinish shows it disabled.
  const bool finish = (buttons & (kWizFinish | kWizDisabledFinish)) != 0;
  Enable(ID_WIZBACK, (buttons & kWizBack) != 0);
  Enable(ID_WIZNEXT, (buttons & kWizNext) != 0);
  Enable(ID_WIZFINISH, (buttons & kWizFinish) != 0);
  Show(ID_WIZNEXT, !finish);
  Show(ID_WIZFINISH, finish);
  // The default button is whichever of Next and Finish is visible.
  ControlAs<QPushButton>(ID_WIZNEXT)->setDefault(!finish);
  ControlAs<QPushButton>(ID_WIZFINISH)->setDefault(finish);
}

void PropertySheet::PressButton(int buttonId) {
  // Queued, so the click runs after the caller's handler returns, not nested inside it.
  QMetaObject::invokeMethod(
      this, [this, buttonId] { SendCommand(buttonId, Notify::Clicked); }, Qt::QueuedConnection);
}

void PropertySheet::OnCommand(int id, Notify code) {
  // Only clicks and accelerators drive the wizard; other notifications go to the Dialog.
  if (code != Notify::Clicked && code != Notify::Accelerator) {
    Dialog::OnCommand(id, code);
    return;
  }
  PropertyPage* page = GetActivePage();
  switch (id) {
    case ID_WIZBACK:
      // Only kWizardAdjacentPage moves the wizard; kWizardStay or any other value keeps the
      // current page.
      if (page != nullptr && page->OnWizardBack() == kWizardAdjacentPage && active_ > 0) {
        SetActivePage(active_ - 1);
      }
      return;
    case ID_WIZNEXT:
      if (page != nullptr && page->OnWizardNext() == kWizardAdjacentPage && active_ + 1 < GetPageCount()) {
        SetActivePage(active_ + 1);
      }
      return;
    case ID_WIZFINISH:
      // With no active page, Finish and Cancel end the dialog without asking.
      if (page == nullptr || page->OnWizardFinish()) {
        EndDialog(ID_WIZFINISH);
      }
      return;
    case IDCANCEL:
      if (page == nullptr || page->OnQueryCancel()) {
        EndDialog(IDCANCEL);
      }
      return;
    default:
      Dialog::OnCommand(id, code);
  }
}

}  // namespace kit
