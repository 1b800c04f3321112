// The maintenance windows as a newcomer sees them on a fresh virtual
// scanner with a fresh profile; the pictures in docs/ are these renders.
#include <QImage>
#include <QSet>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "kit/RenderToPng.h"
#include "kit/testing/GTestKit.h"
#include "maintenance/CCountersDlg.h"
#include "maintenance/CFeedSensorAdjustmentDlg.h"
#include "maintenance/CImprinterResistDlg.h"
#include "maintenance/CInfraredDFDDlg.h"
#include "maintenance/CScannerCfgDlg.h"
#include "maintenance/CSerialNumberDlg.h"
#include "maintenance/CSetMaximumDocumentSizeDlg.h"
#include "maintenance/CSetSleepModeDlg.h"
#include "maintenance/MaintenanceBench.h"
#include "support/DocsPictures.h"

namespace {

// Counts distinct pixel values, used as a quick check that a render is not blank or flat.
int DistinctColours(const QImage& image) {
  QSet<QRgb> colours;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      colours.insert(image.pixel(x, y));
    }
  }
  return static_cast<int>(colours.size());
}

using maintenancetest::MaintenanceWindow;

// Each factory builds a window on the fresh virtual scanner. The framed render must be taller than
// the window, so the frame is drawn, and must have more than 20 colours. It is then saved as the
// docs picture of that name.
TEST_F(MaintenanceWindow, RendersTheWindowsForTheDocs) {
  using Factory = std::function<std::unique_ptr<kit::Dialog>(CScanner&)>;
  const std::pair<const char*, Factory> windows[] = {
      {"counter-window.png", [](CScanner& s) { return std::make_unique<CCountersDlg>(s); }},
      {"scanner-configuration-window.png", [](CScanner& s) { return std::make_unique<CScannerCfgDlg>(s); }},
      {"double-feed-detection-window.png", [](CScanner& s) { return std::make_unique<CInfraredDFDDlg>(s); }},
      {"serial-number-window.png", [](CScanner& s) { return std::make_unique<CSerialNumberDlg>(s); }},
      {"sleep-mode-window.png", [](CScanner& s) { return std::make_unique<CSetSleepModeDlg>(s); }},
      {"maximum-document-size-window.png", [](CScanner& s) { return std::make_unique<CSetMaximumDocumentSizeDlg>(s); }},
      {"imprinter-regist-window.png", [](CScanner& s) { return std::make_unique<CImprinterResistDlg>(s); }},
      {"feed-sensor-window.png", [](CScanner& s) { return std::make_unique<CFeedSensorAdjustmentDlg>(s); }},
  };
  for (const auto& [name, make] : windows) {
    std::unique_ptr<kit::Dialog> window = make(Scanner());
    const QImage framed = kit::RenderToImage(*window, {.frame = true});
    EXPECT_GT(framed.height(), window->height()) << name;
    EXPECT_GT(DistinctColours(framed), 20) << name;
    EXPECT_TRUE(kit::RenderToPng(*window, testsupport::DocsPicturePath(name).string(), {.frame = true})) << name;
    // Destroy ends this window before the next is made on the same scanner.
    window->Destroy();
  }
}

}  // namespace
