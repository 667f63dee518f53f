// What happens in a screen window: keys become logical keys and actions
// through the key map in force, actions are answered by the window's
// handlers or the default ones (moving between fields and sections, ALARM$
// checks, F2, Ctrl+End, page keys, confirmation and cancellation).
#pragma once
#include <cstdint>

#include "core/errcode.h"
#include "core/strdesc.h"
#include "platform/ui.h"
#include "screens/screenwin.h"

namespace rt {

// Action codes of the screens.
namespace scract {
constexpr std::uint16_t NEXT = 1, PREV = 2, FOCUS_SCREEN = 38, CLOSE_PLAIN = 17, CANCEL = 21, HELP = 19,
                        RESTORE = 20, CTRL_END = 22, TYPED = 24, CLOSE_BOX = 28, PGDN_WINDOW = 29,
                        BAD_DATA = 30, DOWN = 31, UP = 32, FOCUS_IN = 91, FOCUS_OUT = 92, REACTIVATED = 95;
}
// Results.
constexpr ErrCode ACT_CLOSE = 24;    // the window closes
constexpr ErrCode ACT_CONFIRM = 64;  // the default handler asks to confirm

// Installs the handlers of the current screen window (ignored for a plain window).
void ScreenActionSet(ScreenActionHandler action, ScreenNextHandler next, ScreenCloseHandler close);
// Default handling for screen windows: 29 closes, 95 focuses the first
// editable field; 163 for every other code (not handled).
ErrCode ScreenActionWinDefault(std::uint16_t action);
// The runtime's default action handler of screens.
ErrCode ScreenDefaultAction(std::uint16_t action);

// Dispatches an action of the current screen window (control = the input's
// or button's identifier, 0 for the window): focus changes, storing the
// input's text before navigation, the screen action, closing on flag 8,
// showing errors of 122 or more. Returns the screen action's result.
ErrCode ScreenDispatch(std::uint16_t action, int control = 0);
// Runs the screen action (the handlers or the default one).
ErrCode ScreenAction(std::uint16_t action);

// Tests field n's ALARM$: 0 when it holds, 126 (detail: the message) when it
// does not, the evaluation's code when it fails.
ErrCode ScreenAlarmTest(std::uint16_t field);
// Moves to the next (forward) or previous editable field, inside the section
// with wrap when the current field lies in it. Returns 0, 126 when ALARM$
// keeps the field, 65535 when the move ran past either end.
ErrCode ScreenMove(bool forward);
// Confirm (ON_CONFIRM$, SCRBACK=, the OUTPUT line, the closeHandler) and
// cancel (ON_CANCEL$, the closeHandler; closeBox for the close box).
ErrCode ScreenConfirm();
ErrCode ScreenCancel(bool closeBox);

// The text of the last typed command (Ctrl+] then printable characters).
StrDesc ScreenTypedCommand();

// The window procedure of screen windows (for WinOpenSpec::proc).
bool ScreenWinProc(void* ctx, const platform::Event& ev);

// Shows an error of 122 or more to the user (the error box).
void ScreenShowError(ErrCode code);

}  // namespace rt
