// Menus and the main loop: menu texts (.PMT) and menu definitions (.PPN)
// become the menu bar of the main window, whose event loop is the program's
// main loop; INPUT, OUTPUT and RUN start unattended runs.
//
// Menu text: one line per menu line; the number of leading tabs (after
// trailing blanks and tabs are removed) is the line's level. A line of one
// comma item opens a pop-up titled by it; a line of two or more items is an
// entry: item 1 the caption, the rest of the line its task line. A lower
// level closes the pop-ups opened since (a line deeper than the open
// pop-ups goes into the deepest one). Entries get the commands 1500, 1501, ...
// in building order; their task lines are kept in StringArea table 5
// (entry command - 1500). Only 200 entries (1500-1699) reach the menu
// callback.
#pragma once
#include <cstdint>
#include <vector>

#include "core/errcode.h"
#include "core/strdesc.h"
#include "platform/ui.h"

namespace rt {

constexpr int MENU_FIRST_COMMAND = 1500;
constexpr int MENU_COMMANDS = 200;
// The builder keeps this many open levels; a line of this many tabs or
// more (and a definition nested that deep) is refused with 168
// (DATAOUTBOUND).
constexpr int MENU_MAX_LEVELS = 384;

// Builds a menu bar from a menu text (lines end at CR LF, LF or CR). Task
// lines are appended to StringArea table 5 from the commands already given
// out (MenuTasksReset starts again at 1500). 168 for a text nested deeper
// than MENU_MAX_LEVELS, the StringArea's code when a task line cannot be
// stored; `bar` then holds nothing.
ErrCode MenuTextBuild(StrDesc text, std::vector<platform::MenuItem>& bar);

// Forgets the task lines of the menu entries (table 5).
void MenuTasksReset();
// The task line of a menu command (a view into the StringArea); "" for a
// command that names no entry.
StrDesc MenuTaskLine(int command);

// Reads a menu definition file and appends its menu lines (level tabs +
// caption, or + caption + "," + task line) to StringArea table 38, from
// section 1's CALLER$ list of top-level sections. While it runs _COMPAT bit
// 16 is set: a missing CALLER$ is taken from MODULOS$ and a missing MENU$
// from SUBMENU$, else MODULO$ and OPTIONS$ joined by a comma. A section that
// cannot be read gives 164 with the file name appended to the error detail;
// 168 when sub-menus nest deeper than MENU_MAX_LEVELS.
ErrCode MenuDefinitionRead(StrDesc file);

// The start menu's name: `name` when non-empty (no check); else the APSTART
// option's clean value, or the application prefix + "MENU", returned only
// when its item 1 + ".PMT" or + ".PPN" exists in the data folders, else "".
// Pushed.
StrDesc AppMenuName(StrDesc name);

// The menu bar of a menu argument (item 1 names a menu file without extension):
// item 1 + ".PMT", else + ".PPN", from the data folders; without either the
// lines already queued on table 38 (they are used up). No file and no lines
// give an empty bar and 0. Errors of the readers are returned.
ErrCode MenuBuild(StrDesc spec, std::vector<platform::MenuItem>& bar);

// The start menu and the main loop. An empty argument without RUN: 163. OUTPUT
// opens the record file; the INPUT file's lines run as task lines (screens
// read their answers from the same file) until one fails or the file ends.
// Then, with RUN, _SCRSTAT bit 8 is set and the RUN line runs instead of
// any window; without RUN the main window opens and its event loop runs
// until it closes. Without a window system and without RUN the INPUT
// result is returned (no window can open). A non-zero result is shown with
// the error dialog and returned.
ErrCode MenuRun(StrDesc spec);

// The close confirmation: 1 (close) or 0. More than one screen or window
// open: message 0032 in a box, 0. Else _AUXSTAT bit 32 closes without
// asking; else message 0033 is asked.
int CloseCheck();

}  // namespace rt
