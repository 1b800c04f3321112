#pragma once

#include <cstdint>
#include <string>
#include <utility>

#include "link/CCmdError.h"

class CCommandObject;

// Base of the motor and switch objects that the diagnostic and adjustment
// windows drive by hand. It keeps what the owner asked for (running,
// direction, speed, colour); a subclass sends the command. Direction and
// colour take effect at the next start.
//
// Every command is best effort: a failed command is swallowed and the
// object carries on as if it had succeeded, so the running flag follows
// the request, not the scanner.
class CMotor {
 public:
  // Sends through the application's scanner object.
  CMotor();
  // Sends through `device` (a transport, or the scanner object itself).
  explicit CMotor(CCommandObject& device);
  CMotor(const CMotor&) = delete;
  CMotor& operator=(const CMotor&) = delete;
  virtual ~CMotor();

  virtual void Start() { running_ = true; }
  virtual void Stop() { running_ = false; }
  virtual void SetReverse() { reverse_ = true; }
  virtual void SetForward() { reverse_ = false; }
  virtual void SetColor() { colour_ = true; }
  virtual void SetGray() { colour_ = false; }

  bool IsRunning() const { return running_; }
  bool IsReverse() const { return reverse_; }
  bool IsColour() const { return colour_; }
  // A larger value moves the motor more slowly; sent with the next start.
  std::uint16_t Speed() const { return speed_; }
  void SetSpeed(std::uint16_t speed) { speed_ = speed; }
  // The operator text of the error that the last command swallowed; empty
  // when it succeeded. A window may show it without changing the flags.
  const std::string& LastErrorText() const { return lastErrorText_; }

 protected:
  CCommandObject& Device() { return device_; }
  // Runs `send`, swallowing a command error.
  template <class Send>
  void BestEffort(Send&& send);

 private:
  CCommandObject& device_;
  bool running_ = false;
  bool reverse_ = false;
  std::uint16_t speed_ = 0;
  bool colour_ = true;
  std::string lastErrorText_;
};

// Runs one command of the mechanics. A command error is swallowed: the
// scanner's refusal is not the operator's business in a window that drives
// the parts by hand.
template <class Send>
void SendBestEffort(Send&& send) {
  try {
    std::forward<Send>(send)();
  } catch (const CCmdError&) {
    // Best effort: the caller is not told.
  }
}

template <class Send>
void CMotor::BestEffort(Send&& send) {
  lastErrorText_.clear();
  try {
    std::forward<Send>(send)();
  } catch (const CCmdError& error) {
    lastErrorText_ = error.GetErrorText();
  }
}
