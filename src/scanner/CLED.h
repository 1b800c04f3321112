#pragma once

#include <cstdint>

#include "link/VendorCommands.h"

class CCommandObject;

// The sensor LEDs driven by hand. Each setter changes one field and at once
// sends the whole state (SetLedState): byte 0 carries red, green and blue of
// the first colour set for the front (0x40, 0x20, 0x10) and for the back
// (0x04, 0x02, 0x01) as far as each side is enabled. The second colour set
// is kept but not sent, and byte 2 is always 0 from this object. A failed
// command is swallowed. Everything is switched off at destruction.
class CLED {
 public:
  // Sends through the application's scanner object.
  CLED();
  explicit CLED(CCommandObject& device);
  CLED(const CLED&) = delete;
  CLED& operator=(const CLED&) = delete;
  ~CLED();

  void SetRed(bool on);
  void SetGreen(bool on);
  void SetBlue(bool on);
  void SetSecondRed(bool on);
  void SetSecondGreen(bool on);
  void SetSecondBlue(bool on);
  void SetFront(bool on);
  void SetBack(bool on);

  bool Red() const { return red_; }
  bool Green() const { return green_; }
  bool Blue() const { return blue_; }
  bool SecondRed() const { return secondRed_; }
  bool SecondGreen() const { return secondGreen_; }
  bool SecondBlue() const { return secondBlue_; }
  bool Front() const { return front_; }
  bool Back() const { return back_; }

  // What SetLedState sends for the current state.
  vendor::LedStateBits StateBits() const;

 private:
  void Send();

  CCommandObject& device_;
  bool red_ = false;
  bool green_ = false;
  bool blue_ = false;
  bool secondRed_ = false;
  bool secondGreen_ = false;
  bool secondBlue_ = false;
  bool byte2Switch_ = false;  // no operation changes it
  bool front_ = true;
  bool back_ = true;
};
