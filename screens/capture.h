// Data capture windows: a screen of a screen file (or one made from a
// table's dictionary entry) shown in a "MantDlg" window over a main data
// file. The window opens the data files its screen needs, reads the main
// file's record and shows it, carries out the record commands of the key
// maps and of its button row on the main file (NEW, TOP, PRV, RLD, NXT, BOT,
// FND, SVE, INS, DEL), and hands confirmation and cancellation to a
// confirmation routine chosen by the screen's options.
#pragma once
#include <cstdint>

#include "core/errcode.h"
#include "core/strdesc.h"
#include "platform/ui.h"

namespace rt {

// Window flags of a capture task.
namespace capflag {
constexpr std::uint16_t NOINPUTS = 1;     // the screen's inputs are not created
constexpr std::uint16_t FILEMAINT = 4;    // "File Maintenance": the main file's record is read
constexpr std::uint16_t OPENFILES = 0x10; // the screen's data files (OPEN$ and the main file) are opened
constexpr std::uint16_t REFRESH = 0x20;   // fields refreshed from the record instead of reading it
constexpr std::uint16_t DEFAULT = 0x52;   // the caller's default
}  // namespace capflag

// Control identifiers of a capture window: the status line, and the record
// buttons (command identifiers 3000 + n: n = 1 NEW ... 10 DEL).
constexpr int CAPTURE_STATUS_ID = 3099;
constexpr int CAPTURE_COMMAND_BASE = 3000;

// The task: arguments "file[;name],screen,columns,rows,mainFile,n6,n7,
// pending,text,maxRows". Fewer than 4 items or item 7 equal to 8 run
// AcceptTask. `flags` 0 takes item 7, else capflag::DEFAULT. `routine` 255
// chooses the confirmation routine from the screen's options (ACCEPT_PRC%,
// else 7 for STEPS$, 6 PRCNAME$, 5 DOCNAME$, 4 PARM_FILE$). Opens the
// window (CaptureOpen), runs it until it is confirmed or cancelled (an
// INPUT replay line fills the fields and confirms), and closes it and the
// file set it opened. Returns the routine's error (122 or more), 163 naming
// ACCEPT_PRC% when no routine is registered under the number, CaptureOpen's
// error, PARM_FILE$'s error for routine 4, 122 when nobody can answer (no
// windows and no replay); 0 otherwise.
ErrCode CaptureTask(StrDesc args, std::uint16_t flags, std::uint16_t routine);

// Opens and fills the window's screen in `window` (0: no window): the
// screen built or reused, the screen window `win` with its labels and
// inputs, OPEN$ with the main file added (FILESEL set; its status in _IER,
// RESTORE on a failure of 128 or more), SET$ item 1 (SCRBACK=var loads the
// saved values), the record read with FILEMAINT (INDEX%, NEW or TOP, SAVED$,
// IK$(1) key prefix, SET$ item 2 after NEW), the refresh with REFRESH. An
// error of 122 or more closes the screen window (win is then NO_SCREENWIN).
// `columns` and `rows` receive the window's size; `setOpened` whether a
// file set was activated (the caller restores it when the window closes).
ErrCode CaptureOpen(StrDesc args, std::uint16_t flags, platform::WinHandle window, std::int16_t& win,
                    std::uint16_t& columns, std::uint16_t& rows, bool& setOpened);

// MantAuto "n[,...]": a file-maintenance window over table n built from its
// dictionary entry (one field per column, key 1's fields first, labelled
// with the column names), saving on confirmation (routine 4). 161 for a
// table number outside the dictionary, 163 for a table without columns.
ErrCode MantAutoTask(StrDesc args);

// Record command n (1 NEW ... 10 DEL, the command list of the key maps) on
// the main file of the current screen window; nothing for a window without
// a main file, a plain window or another command (0). Returns 0 or an
// error of 122 or more (the read's, the save's or the delete's).
ErrCode CaptureCommand(std::uint16_t command);

// The status line's last text (end of file, key not found, saved...).
StrDesc CaptureStatusText();

// True while a capture window's confirmation routine runs (the routines
// serve entry screens too, which have no record).
bool CaptureRoutineActive();

// The runtime's confirmation routines: 4 saves the record, 5 prints
// DOCNAME$ for it (a Report task), 6 runs the script PRCNAME$ (a PrcExec
// task), 7 runs the task lines of STEPS$ (separated by ";"). Each acts on
// confirmation only; cancelling writes nothing.
void CaptureRoutinesRegister();

}  // namespace rt
