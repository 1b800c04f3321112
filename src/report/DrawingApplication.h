#pragma once

#include <QGuiApplication>
#include <memory>

// Drawing text needs a Qt GUI application; a program without one (lumoctl)
// gets one for as long as this object lives, on the offscreen platform
// unless QT_QPA_PLATFORM says otherwise. Nothing happens when the program
// has its application already. Main thread only.
class DrawingApplication {
 public:
  DrawingApplication();
  ~DrawingApplication();
  DrawingApplication(const DrawingApplication&) = delete;
  DrawingApplication& operator=(const DrawingApplication&) = delete;

 private:
  int argc_ = 1;
  char name_[8] = "lumoctl";
  char* argv_[2] = {name_, nullptr};
  std::unique_ptr<QGuiApplication> application_;
};
