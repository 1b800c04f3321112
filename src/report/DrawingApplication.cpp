/*
 * Creates a headless Qt GUI application only when none exists, defaulting to the offscreen
 * platform unless QT_QPA_PLATFORM is set.
 */
#include "report/DrawingApplication.h"

#include <cstdlib>

DrawingApplication::DrawingApplication() {
  if (QCoreApplication::instance() != nullptr) {
    return;
  }
  if (std::getenv("QT_QPA_PLATFORM") == nullptr) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
  }
  application_ = std::make_unique<QGuiApplication>(argc_, argv_);
}

DrawingApplication::~DrawingApplication() = default;
