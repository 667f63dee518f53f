// Unattended runs: the INPUT file whose lines answer the runtime's questions
// while it is replayed, and the OUTPUT file that records confirmed screens.
//
// While INPUT is open (`_INHND` holds its handle) every question takes the
// file's next line: screens store its items into their fields, list choices
// take an item number or text, file and folder dialogs a path, yes/no
// questions a line starting with Y or N. At the end of the file replay
// stops and questions are asked again. OUTPUT lines end with CR LF.
#pragma once
#include "core/errcode.h"
#include "core/strdesc.h"

namespace rt {

// Opens the INPUT file for reading and sets `_INHND`. 164 when it cannot be
// opened (the name is the error detail).
ErrCode ReplayOpen(StrDesc path);
// Closes it and sets `_INHND` to 0 (no effect when none is open).
void ReplayClose();
// True while an INPUT file is open.
bool ReplayActive();
// The next line, pushed on the string stack: 0, or 2 at the end of the file
// (replay then stops: the file is closed). Blank lines are answers too.
ErrCode ReplayLine(StrDesc& out);

// The answer of a yes/no question during replay: 1 for a line starting
// with Y or y, 0 for N or n, -1 for anything else (the default answer) or
// when no replay is active.
int ReplayYesNo();

// The OUTPUT file: lines are appended to it (it is created when missing);
// `_OUTHND` becomes 1. 131 when it cannot be opened for appending.
ErrCode OutputOpen(StrDesc path);
void OutputClose();
bool OutputActive();
// Appends `line` and CR LF. 131 when the file cannot be written.
ErrCode OutputLine(StrDesc line);

// Installs the replay answers of the message boxes (yes/no questions take
// their line, boxes that only inform go to standard error and do not wait)
// while a replay is active.
void ReplayMessagesInstall();

}  // namespace rt
