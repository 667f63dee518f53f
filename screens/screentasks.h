// The task kinds and seams the screens serve: the data-entry screen of an
// AcceptRun task with a parameter section, the MantAux operations on the
// current screen window, the login screen, the screen-field resolver of '_'
// names and the counts of open screens.
#pragma once
#include <cstdint>

#include "core/errcode.h"
#include "core/strdesc.h"

namespace rt {

// "file[;name],section[,...]": loads the section as the current parameter
// set, runs ACBOUND$ as an ACCEPT screen titled WINNAME$ and, when it was
// confirmed, calls the confirmation routine `routine` (255: ACCEPT_PRC% of
// the screen's options or the set) with the screen's result. 163 naming
// ACBOUND$ when it is empty, 163 naming ACCEPT_PRC% for routine 0; the
// parameter set is dropped afterwards. A failure to load gives 164.
ErrCode AcceptTask(StrDesc args, std::uint16_t routine);
// The AcceptRun task kind: fewer than 4 arguments or item 7 equal to 8 run
// AcceptTask; the long form is a data capture window (screens/capture.h,
// CaptureTask with the flags 0x52).
ErrCode AcceptRunTask(StrDesc args);
// MantAux: item 1 = 0 saves the variables PARM_FILE_WRITE$ into PARM_FILE$
// (both options of the current screen; nothing when either is empty);
// 1 pushes the current screen's options as the parameter set (item 2 not 0)
// or pops it; anything else 163.
ErrCode CaptureAux(StrDesc args);
// The login screen (data/sqlconn.h LoginDialog): the answers as the values
// list of the screen.
ErrCode LoginScreen(StrDesc title, StrDesc fieldSpec, StrDesc* answer);
// Counts of screens and screen windows open.
void ScreenCountsOf(int& screens, int& windows);

// Registers everything above with the layers below (login screen, '_' name
// resolver, task handlers with MantAuto's capture window, screen counts).
void ScreensRegister();

}  // namespace rt
