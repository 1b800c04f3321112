/*
 * Constructs a page as a Dialog of kind kChild with no parent yet; GetSheet casts the parent
 * widget, giving null when that is no PropertySheet.
 */
#include "kit/PropertyPage.h"

#include "kit/PropertySheet.h"

namespace kit {

PropertyPage::PropertyPage(std::string caption, DluSize size) : Dialog(std::move(caption), size, nullptr, kChild) {}

PropertySheet* PropertyPage::GetSheet() const {
  return dynamic_cast<PropertySheet*>(parentWidget());
}

}  // namespace kit
