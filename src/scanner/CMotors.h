#pragma once

#include "scanner/CMotor.h"

// The feed (main) motor. Starts forward, in colour, at speed 200; a start
// sends the speed and the flags (2 reverse, 1 colour), a stop three zero
// bytes. It is stopped at destruction when it is running.
class CMainMotor : public CMotor {
 public:
  static constexpr std::uint16_t kInitialSpeed = 200;

  CMainMotor();
  explicit CMainMotor(CCommandObject& device);
  ~CMainMotor() override;

  void Start() override;
  void Stop() override;
};

// The separation (pick) motor. Its owner sets the speed before the first
// start (0 until then). It always gets a stop at destruction.
class CPickMotor : public CMotor {
 public:
  CPickMotor() = default;
  explicit CPickMotor(CCommandObject& device) : CMotor(device) {}
  ~CPickMotor() override;

  void Start() override;
  void Stop() override;
};

// The flatbed unit's motor: a start sends the run value with the colour and
// direction flags. It always gets a stop at destruction.
class CFlatBetMotor : public CMotor {
 public:
  CFlatBetMotor() = default;
  explicit CFlatBetMotor(CCommandObject& device) : CMotor(device) {}
  ~CFlatBetMotor() override;

  void Start() override;
  void Stop() override;
};
