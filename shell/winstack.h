// The window stack and the window layer every window of the runtime goes
// through: creation by window kind, placing, the stack of open top-level
// windows (the last one is the top window), event routing to each window's
// procedure, the modal loop, the character cell and the layout record, the
// logical keys and the action codes of command identifiers.
//
// Without a window system (console backend) windows cannot be created:
// WinCreate answers 179 and callers fall back to their "no windows" path.
#pragma once
#include <cstdint>

#include "core/errcode.h"
#include "core/strdesc.h"
#include "platform/ui.h"
#include "shell/display.h"

namespace rt {

constexpr int WINSTACK_MAX = 32;
constexpr int WIN_KINDS = 12;

// Window kinds.
namespace winkind {
constexpr int APP = 0, LNMANT = 1, MANT = 2, MANTDLG = 3, GRID = 4, DIALOGX = 5, DEVSEL = 6,
              PROGRESS = 7, APP8 = 8, APP9 = 9, APP10 = 10, PLAIN = 11;
}

// A window's procedure: called for every event of the window. For keys the
// answer tells whether the runtime used the key (see platform::EventSink).
using WinProc = bool (*)(void* ctx, const platform::Event& ev);

struct WinOpenSpec {
    int kind = winkind::APP;
    StrDesc title{"", 0};
    platform::Size client;          // client size in pixels (0 x 0: the backend's)
    platform::Point position{-1, -1};  // frame position; -1: WinPlace
    bool focusPlacing = false;      // place next to the focused control
    WinProc proc = nullptr;         // null: Close destroys the window
    void* ctx = nullptr;
};

// Class name and style of a kind; false for a kind of 12 or more.
bool WinKindStyle(int kind, const char*& className, platform::WindowStyle& style);

// Creates (hidden, not yet on the stack) a window of the kind with the
// current screen font, owned by the top window. 163 for a kind of 12 or
// more, 179 when the window system gives no window.
ErrCode WinCreate(const WinOpenSpec& spec, platform::WinHandle& out);

// Puts a window on the stack (a window already there moves to the top); a
// modal-frame window disables the window below it. 168 when 32 are open.
ErrCode WinPush(platform::WinHandle h, int screenWindow = -1);
// Takes a window off the stack (no effect when absent); the window below a
// modal one is enabled again; the new top is activated and focused.
void WinPop(platform::WinHandle h);
platform::WinHandle WinTop();
int WinCount();
// The screen window shown in a window on the stack, -1 when none.
int WinScreenWindow(platform::WinHandle h);
void WinSetScreenWindow(platform::WinHandle h, int screenWindow);
// Destroys a window and takes it off the stack.
void WinClose(platform::WinHandle h);
// Closes every window, top first.
void WinCloseAll();

// Shows `h` and runs the event loop until `h` is no longer the top window
// or no window is left.
void WinModalRun(platform::WinHandle h);

// Where a window of this frame size goes: the work area's centre when no
// window is open, else the top window's top-left (or the focused control's,
// when asked) moved by 100 right and 60 down, moved back into the work area.
platform::Point WinPlace(platform::Size frame, bool nearFocus = false);

// Routes the backend's events to the windows' procedures. Installed by
// WinLayerInit; tests may call WinDispatch directly.
bool WinDispatch(const platform::Event& ev);
void WinLayerInit();
// Forgets every window (tests, shutdown); windows still open are destroyed.
void WinLayerReset();

// The character cell of the current screen font (the font set's entry, or
// the fixed system font): (average width + 1) x (height + 3) when the font
// set gives no cell of its own.
platform::Size CellSize();
// The window spec's font fields for the current screen font.
void WinFontOf(platform::WindowSpec& spec);

// The layout record in force: the override when set, else the default
// geometry of the display settings.
const ScreenLayout& LayoutCurrent();
void LayoutOverrideSet(const ScreenLayout& layout);
void LayoutOverrideClear();
// Cell positions to pixels under the layout in force.
int CellX(int column);
int CellY(int row);
// Client size of a window of `columns` x `rows` under the layout in force.
platform::Size LayoutClientSize(int columns, int rows);

// Logical key codes.
namespace lkey {
constexpr int ENTER = 0, BACKTAB = 8, TAB = 9, ESC = 3, F1 = 11, F11 = 21, UP = 22, PGUP = 23,
              OTHER = 4, DOWN = 28, PGDN = 29, CTRL_END = 32, SPECIAL = 6;
}
// The logical key of a virtual key with its modifiers.
int LogicalKey(int virtualKey, bool shift, bool ctrl);

// The action code of a command identifier: code in the low byte, sub-code
// in the high byte (menu items 16, 1700-1949 15, commands 25, 3600-3649 43,
// 3650 and above 44); 0 for identifiers outside these ranges.
std::uint16_t ActionOfCommand(int id);

// Action codes of window events.
namespace action {
constexpr std::uint16_t FOCUS_IN = 91, FOCUS_OUT = 92, CLOSE_BOX = 28, CLOSE_PLAIN = 17,
                        REACTIVATED = 95, PGDN_WINDOW = 29, NOTIFY = 18, TYPED_COMMAND = 24,
                        MENU = 16, COMMAND = 25, HELP = 19;
}

}  // namespace rt
