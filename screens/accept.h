// ACCEPT screens: a field specification built, run as a modal window (or
// through the INPUT replay when there are no windows), its initial values,
// and the collection of the entered values into targets, a values list and
// a result condition.
#pragma once
#include <cstdint>

#include "core/errcode.h"
#include "core/strdesc.h"

namespace rt {

struct ScreenResult {
    std::uint16_t exitKey = 0;   // the last key; Ctrl+End reported as 0
    StrDesc values{"", 0};       // the values list (pushed)
    StrDesc condition{"", 0};    // the result condition (pushed)
    ErrCode code = 0;
};

// Gives every field of the current screen window its initial value: the
// default item, else the remembered values list's item (unquoted), stored
// as typed input. The first failure stops and is returned.
ErrCode ScreenDefaultsSet(StrDesc spec);
// Collects the results after the window closed: 122 for an exit key that
// does not accept (nothing assigned); else targets assigned, values list
// and condition built and stored (the dialog values and the main condition
// of the work table), the values list appended to OUTPUT. 163 for an empty
// operand or a value holding both quote characters.
ScreenResult ScreenResultsCollect(StrDesc spec, int exitKey);
// Builds, runs and collects an ACCEPT screen titled `title`. Without
// windows the screen runs through the INPUT replay, else it is cancelled
// (122). With windows and replay active the line is taken and the screen
// confirmed without waiting.
ScreenResult ScreenAccept(StrDesc title, StrDesc spec);
// Stores the items of a replay line into fields 1, 2, ... of the current
// screen window (request 0x76); a line with fewer items fills the first
// fields only.
ErrCode ScreenReplayLine(StrDesc line);

// Forgets the remembered field specification (tests).
void ScreenRememberedReset();

}  // namespace rt
