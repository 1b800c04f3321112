#include "scanner/CMotor.h"

#include "scanner/CScannerLumo.h"
#include "scanner/TheScanner.h"

CMotor::CMotor() : CMotor(TheScanner()) {}

CMotor::CMotor(CCommandObject& device) : device_(device) {}

CMotor::~CMotor() = default;
