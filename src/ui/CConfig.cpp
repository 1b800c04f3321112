/*
 * Shows the "Config" window while no scanner opens, and loops ConnectWithRescan between Connect
 * and that window until a connection succeeds or the operator closes the window.
 */
#include "ui/CConfig.h"

#include "base/DeviceInUseText.h"
#include "base/Log.h"
#include "link/CCmdError.h"
#include "scanner/CScanner.h"

CConfig::CConfig(CScanner& scanner, std::vector<std::string> candidates, QWidget* owner)
    : Dialog("Config", {199, 53}, owner), scanner_(scanner), candidates_(std::move(candidates)) {
  // A scanner that another program holds is there: say so instead.
  if (const auto holder = scanner.DeviceBusyHolder()) {
    // The busy text names the holder and gets a taller box than "No Devices Found.".
    AddStatic(kMessageId, DeviceInUseText(*holder), {14, 10, 115, 32});
  } else {
    AddStatic(kMessageId, "No Devices Found.", {14, 22, 110, 8});
  }
  AddButton(kRescanId, "&Rescan", {135, 19, 50, 14}, kit::kDefault);
}

void CConfig::OnCommand(int id, kit::Notify code) {
  if (id == kRescanId && code == kit::Notify::Clicked) {
    try {
      scanner_.Reset();
      // IDOK is reached only when Reset did not throw.
      EndDialog(kit::IDOK);
    } catch (const CCmdError&) {
      // The transport could not look again; the window stays for another try.
    }
    return;
  }
  Dialog::OnCommand(id, code);
}

int ConnectWithRescan(CScanner& scanner, const std::vector<std::string>& candidates, QWidget* owner) {
  for (const std::string& name : candidates) {
    // The names are appended on every call to this function.
    scanner.AddDeviceName(name);
  }
  for (;;) {
    // Any nonzero result from Connect counts as opened.
    if (scanner.Connect(0) != 0) {
      LogPrint("Connected : %s\n", scanner.GetOpenedDeviceName().c_str());
      return 1;
    }
    CConfig config(scanner, candidates, owner);
    // Any result other than IDOK, such as closing the window, gives 0. IDOK loops back to Connect.
    if (config.DoModal() != kit::IDOK) {
      return 0;
    }
  }
}
