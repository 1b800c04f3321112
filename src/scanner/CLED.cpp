#include "scanner/CLED.h"

#include "scanner/CMotor.h"
#include "scanner/CScannerLumo.h"
#include "scanner/TheScanner.h"

CLED::CLED() : CLED(TheScanner()) {}

CLED::CLED(CCommandObject& device) : device_(device) {}

CLED::~CLED() {
  try {
    SendBestEffort([this] { vendor::SetLedState(device_, vendor::LedStateBits{}); });
  } catch (...) {
    // Nothing can be reported from a destructor.
  }
}

vendor::LedStateBits CLED::StateBits() const {
  vendor::LedStateBits bits;
  bits.frontRed = red_ && front_;
  bits.frontGreen = green_ && front_;
  bits.frontBlue = blue_ && front_;
  bits.backRed = red_ && back_;
  bits.backGreen = green_ && back_;
  bits.backBlue = blue_ && back_;
  bits.opposite = byte2Switch_;
  return bits;
}

void CLED::Send() {
  SendBestEffort([this] { vendor::SetLedState(device_, StateBits()); });
}

void CLED::SetRed(bool on) {
  red_ = on;
  Send();
}

void CLED::SetGreen(bool on) {
  green_ = on;
  Send();
}

void CLED::SetBlue(bool on) {
  blue_ = on;
  Send();
}

void CLED::SetSecondRed(bool on) {
  secondRed_ = on;
  Send();
}

void CLED::SetSecondGreen(bool on) {
  secondGreen_ = on;
  Send();
}

void CLED::SetSecondBlue(bool on) {
  secondBlue_ = on;
  Send();
}

void CLED::SetFront(bool on) {
  front_ = on;
  Send();
}

void CLED::SetBack(bool on) {
  back_ = on;
  Send();
}
