// Screen windows: the windows that show a screen, with their value buffers
// (current values, saved values, two copies of the main file's record), the
// handlers that answer their actions, the label and input controls and the
// window's size. A screen window may exist without a window (handle 0, the
// console runs): storing and reading values then skip the controls.
#pragma once
#include <cstdint>

#include "core/errcode.h"
#include "core/strdesc.h"
#include "platform/ui.h"
#include "screens/screens.h"

namespace rt {

constexpr std::int16_t SCREENWINS_MAX = 64;
constexpr std::int16_t NO_SCREENWIN = -1;

// Control identifiers.
constexpr int INPUT_ID_BASE = 1999;  // field n's input is 1999 + n
constexpr int LABEL_ID_BASE = 4000;  // 4000 + row x columns + column
constexpr int OK_BUTTON_ID = 3100;

using ScreenActionHandler = ErrCode (*)(std::uint16_t action);
using ScreenNextHandler = int (*)(int keymap, std::uint16_t action);
using ScreenCloseHandler = ErrCode (*)(std::uint16_t action);

// Window mode and flags.
constexpr std::uint8_t SWMODE_SEPARATE_SECTION = 4;
constexpr std::uint16_t SWFLAG_PLAIN = 0x80;

struct ScreenWindow {
    std::int16_t screen = NO_SCREEN;
    std::uint16_t mainFile = 0;
    std::uint16_t currentField = 1;
    std::uint16_t indexNumber = 1;
    std::uint8_t mode = 0;
    std::uint16_t flags = 0;
    platform::WinHandle window = 0;
    std::uint16_t columns = 80;        // window width in columns (label identifiers)
    ScreenActionHandler actionHandler = nullptr;
    ScreenNextHandler nextHandler = nullptr;
    ScreenCloseHandler closeHandler = nullptr;
    char* values = nullptr;
    char* savedValues = nullptr;
    char* record = nullptr;
    char* savedRecord = nullptr;
    std::uint32_t recordLength = 0;
    char* block = nullptr;
    // The pending value instruction (a view into `block`), consumed by action 91.
    std::uint16_t pendingLen = 0;
    char* pending = nullptr;
    bool closed = false;               // the window is gone (or was never there)
    bool savedLoaded = false;
    bool typing = false;               // a typed command is being collected
    ErrCode result = 0;                // the closing action's result
};

// Opens a screen window for the current screen: buffers of blanks, the
// screen's use count raised, made current. `window` may be 0. 176 when the
// table is full, 145 memory, 177 when there is no current screen.
ErrCode ScreenWindowOpen(platform::WinHandle window, std::uint16_t mainFile, std::uint16_t indexNumber,
                         StrDesc pendingInstruction, std::int16_t& index);
// Releases the buffers, drops the screen's use count (the screen goes at
// zero), selects the previous window when needed, clears the layout
// override. 177 when there is no such window.
ErrCode ScreenWindowClose(std::int16_t index);
// Makes a window current (its screen current, its KEYMAP% the key map);
// the window being left copies the main file's record. Returns the index
// now current.
std::int16_t ScreenWindowSelect(std::int16_t index);
ScreenWindow* ScreenWindowAt(std::int16_t index);
ScreenWindow* ScreenWindowCurrent();
std::int16_t ScreenWindowCurrentIndex();
std::int16_t ScreenWindowByHandle(platform::WinHandle h);
int ScreenWindowCount();
// Closes every screen window and screen (tests, shutdown).
void ScreenWindowsReset();

// The value of field n in the current or saved buffer (a view).
StrDesc WinFieldValue(const ScreenWindow& w, const ScreenField& f, bool saved = false);

// Size of an ACCEPT window in columns and rows (SCREENSIZE$ applied, the
// layout override updated with its margins).
void ScreenWindowGeometry(const Screen& s, std::uint16_t& columns, std::uint16_t& rows);
// Draws the labels of the current window's screen.
ErrCode ScreenDrawLabels(ScreenWindow& w);
// Creates the inputs of the current screen window's fields (flag 1: none):
// edits, check boxes (type L while _AUXSTAT bit 16 is set), none for hidden
// fields or inside a section. 179 when a control cannot be created.
ErrCode ScreenSetWin(unsigned flags);
// Sizes the window for columns x rows under the layout in force (scroll
// bars when the work area is smaller), places it and creates the "Ok"
// button.
ErrCode ScreenWindowFinish(ScreenWindow& w, std::uint16_t columns, std::uint16_t rows);
// Pixel rectangle of field f's input.
platform::Rect InputRect(const ScreenField& f);

}  // namespace rt
