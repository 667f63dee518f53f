// The scanner of data-entry screens: a serial device (the screen option
// SCANDEF$) whose input is announced to the top window as the action
// slot * 256 + 23 while the screen is open.
#pragma once
#include <cstdint>

#include "core/errcode.h"

namespace rt {

// Parameter code of the screen option SCANDEF$.
constexpr std::uint8_t PARAM_SCANDEF = 26;

// When the expression CHKSCAN is true and SCANDEF$ (evaluated as a task
// parameter) is not empty: closes the scanner already open, opens SCANDEF$
// as a serial device, records its slot in _SERIAL (slot + 256) and watches
// it for the top window. 0 when there is nothing to do (CHKSCAN false or not
// evaluable, SCANDEF$ empty); 172 naming SCANDEF$, shown to the user, when
// the port cannot be opened.
ErrCode ScannerStart();
// Closes the scanner (the screen's end); _SERIAL becomes 0.
void ScannerStop();

}  // namespace rt
