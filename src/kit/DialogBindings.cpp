/*
 * Builds a dialog's controls from a table of specs and routes button commands either to per-id
 * click handlers or to OnCommand. It also ties archive settings (numbers and strings) to the
 * dialog, optionally to a check box, and blocks push buttons while the dialog is busy. A check box
 * must be declared before BindCheck is called for it, since the lookup throws otherwise.
 * BindCheck's click handler keeps the setting in step with the box as the user clicks.
 * LoadBoundSettings fills the settings and sets each bound box's check state, and
 * SaveBoundSettings writes every bound setting back.
 */
#include <QAbstractButton>
#include <QPushButton>
#include <string>
#include <utility>

#include "kit/Dialog.h"

namespace kit {

void Dialog::AddControls(std::span<const ControlSpec> table) {
  for (const ControlSpec& c : table) {
    switch (c.kind) {
      case Kind::Static:
        AddStatic(c.id, c.text, c.rect, c.style);
        break;
      case Kind::Edit:
        AddEdit(c.id, c.rect, c.style);
        break;
      case Kind::Button:
        AddButton(c.id, c.text, c.rect, c.style);
        break;
      case Kind::CheckBox:
        AddCheckBox(c.id, c.text, c.rect, c.style);
        break;
      case Kind::RadioButton:
        AddRadio(c.id, c.text, c.rect, c.style);
        break;
      case Kind::ComboBox:
        AddComboBox(c.id, c.rect, c.style);
        break;
      case Kind::ListBox:
        AddListBox(c.id, c.rect, c.style);
        break;
      case Kind::UpDown:
        AddUpDown(c.id, c.buddy, c.rect, c.style);
        break;
      case Kind::Progress:
        AddProgress(c.id, c.rect, c.style);
        break;
      case Kind::ScrollBar:
        AddScrollBar(c.id, c.rect, c.style);
        break;
      case Kind::Picture:
        AddPicture(c.id, c.rect, c.style);
        break;
      case Kind::PaintArea:
        AddPaintArea(c.id, c.rect, c.style);
        break;
      case Kind::GroupBox:
        AddGroupBox(c.id, c.text, c.rect, c.style);
        break;
      case Kind::Line:
        AddLine(c.id, c.rect, c.style);
        break;
      case Kind::Custom:
        // A Custom entry ends the loop with ControlError, so specs listed before it are already
        // registered and those after it are never added.
        throw ControlError("control " + std::to_string(c.id) + ": a custom control is declared with AddWidget");
    }
  }
}

void Dialog::OnClicked(int id, std::function<void()> handler) {
  // A second call for the same id replaces the earlier handler; an empty function is stored but
  // counts as no handler in RouteCommand.
  clickHandlers_[id] = std::move(handler);
}

void Dialog::RouteCommand(int id, Notify code) {
  // While busy, OK and Cancel are dropped entirely: neither a click handler nor OnCommand sees
  // them.
  if (busy_ && (id == IDOK || id == IDCANCEL)) {
    return;
  }
  // Only Clicked and Accelerator codes look for a click handler; a non-empty handler consumes the
  // command, and every other case falls through to OnCommand.
  if (code == Notify::Clicked || code == Notify::Accelerator) {
    if (const auto found = clickHandlers_.find(id); found != clickHandlers_.end() && found->second) {
      found->second();
      return;
    }
  }
  OnCommand(id, code);
}

void Dialog::BindSetting(CVxeArchiveLong& setting, std::string_view entry, std::int32_t defaultValue) {
  // kNoId as the check id marks a setting with no control; the string default stays empty for a
  // number setting.
  boundSettings_.push_back({&setting, std::string(entry), defaultValue, {}, kNoId});
}

void Dialog::BindSetting(CVxeArchiveString& setting, std::string_view entry, std::string_view defaultValue) {
  boundSettings_.push_back({&setting, std::string(entry), 0, std::string(defaultValue), kNoId});
}

void Dialog::BindCheck(int id, CVxeArchiveLong& setting, std::string_view entry, std::int32_t defaultValue) {
  // Throws before anything is recorded if the id is not a check box.
  FindOfKind(id, {Kind::CheckBox});
  boundSettings_.push_back({&setting, std::string(entry), defaultValue, {}, id});
  // Replaces any earlier OnClicked handler for this id. Only a fully checked box stores 1, so a
  // partially checked state (2) stores 0. The setting is captured by reference and must stay alive
  // while the dialog can run this handler.
  OnClicked(id, [this, id, &setting] { setting.Set(GetCheck(id) == 1 ? 1 : 0); });
}

void Dialog::LoadBoundSettings() {
  for (const BoundSetting& bound : boundSettings_) {
    // The dynamic type of the stored setting picks the loader; a setting of neither type is
    // skipped.
    if (auto* number = dynamic_cast<CVxeArchiveLong*>(bound.setting)) {
      LoadLong(*number, templateCaption_, bound.entry, bound.defaultLong);
      if (bound.checkId != kNoId) {
        // The box follows the loaded value: any nonzero number checks it, zero unchecks it.
        SetCheck(bound.checkId, number->Get() != 0 ? 1 : 0);
      }
    } else if (auto* text = dynamic_cast<CVxeArchiveString*>(bound.setting)) {
      LoadString(*text, templateCaption_, bound.entry, bound.defaultString);
    }
  }
}

void Dialog::SaveBoundSettings() {
  for (const BoundSetting& bound : boundSettings_) {
    // Saving reads no control; a bound check box has already written its setting through its click
    // handler.
    if (const auto* number = dynamic_cast<const CVxeArchiveLong*>(bound.setting)) {
      SaveLong(*number);
    } else if (const auto* text = dynamic_cast<const CVxeArchiveString*>(bound.setting)) {
      SaveString(*text);
    }
  }
}

void Dialog::SetBusy(bool busy) {
  // A repeated call is a no-op, so a second SetBusy(true) cannot overwrite the saved states with
  // the all-disabled ones.
  if (busy == busy_) {
    return;
  }
  busy_ = busy;
  if (busy) {
    // The snapshot is sized to the controls that exist now; controls added while busy lie past its
    // end and the loop bound skips them on restore.
    enabledBeforeBusy_.assign(controls_.size(), false);
  }
  for (std::size_t i = 0; i < controls_.size() && i < enabledBeforeBusy_.size(); ++i) {
    const Entry& entry = controls_[i];
    // Only push buttons are touched; check boxes, radio buttons and all other kinds keep their
    // state.
    if (entry.kind != Kind::Button || entry.widget == nullptr) {
      continue;
    }
    if (busy) {
      enabledBeforeBusy_[i] = entry.widget->isEnabled();
      entry.widget->setEnabled(false);
    } else {
      // Restores the state from before busy, so a button that was disabled stays disabled, and any
      // enabling done while busy is overwritten.
      entry.widget->setEnabled(enabledBeforeBusy_[i]);
    }
  }
}

}  // namespace kit
