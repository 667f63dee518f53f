// The script interpreter: loaded scripts, their runs, CALL, LOCALVARS and
// the command dispatch.
//
// A script file is compiled once (script/compiler.h) and kept in the table
// of loaded scripts until whoever loaded it unloads it. scriptRun finds a
// script by its entry point (or by its file name for a run from the first
// statement), loading the file for the run when no loaded script has it,
// and executes statements one by one: the window events are handled and the
// progress window's Cancel is honoured between statements (122), each
// statement text is macro-expanded before use, and with _TRACE bit 8 every
// executed statement is appended to "PrcLog.txt".
//
// Every failing statement adds "Line: <n> (+ remmarks):" with the keyword
// and the statement, then the file's own line number, to the error detail.
#pragma once
#include <cstdint>

#include "core/errcode.h"
#include "core/strdesc.h"
#include "platform/ui.h"
#include "script/compiler.h"

namespace rt {

constexpr std::uint16_t SCRIPT_SLOTS = 64;    // loaded scripts at once
constexpr std::uint16_t SCRIPT_GOSUBS = 64;   // GOSUB levels of one run
constexpr std::uint16_t SCRIPT_NESTING = 64;  // runs inside runs (CALL, EXEC$)

namespace scriptmode {
constexpr std::uint16_t LOCAL = 1;     // variables made by the run are dropped after it
constexpr std::uint16_t FUNCTION = 2;  // the last expression's value goes on the return-value stack
}  // namespace scriptmode

// Loads and compiles the file (found as named, else in the application's
// default folder): the index of the script in the table (below
// SCRIPT_SLOTS), or an ErrCode of 128 or more: 164 with the name when the
// file cannot be read, 145 when the table is full, the compiler's codes.
// Installs the interpreter in host hook slot 1 (EXEC$).
std::uint16_t scriptLoad(StrDesc name);
// As scriptLoad for a text in memory, named `name` in messages.
std::uint16_t scriptLoadText(StrDesc name, const char* data, std::uint32_t size);
inline bool scriptLoadOk(std::uint16_t result) { return result < SCRIPT_SLOTS; }
// Removes the script from the table and frees it (at the end of its run
// when it is running). Other indexes do not change. 163 for an index that
// holds no script.
ErrCode scriptUnload(std::uint16_t index);
// The loaded script at an index (null when none) and the number of scripts.
const Script* scriptAt(std::uint16_t index);
std::uint16_t scriptCount();
// Unloads every script and forgets the handlers and windows (tests, shutdown).
void scriptsReset();

// Runs a script: `entry` names an entry point of a loaded script (the most
// recently loaded that has it); an empty entry runs from the first
// statement the most recently loaded script named `file` (any script when
// `file` is empty). When no loaded script answers and `file` is given, the
// file is loaded for the run and unloaded after it. 147 with the entry name
// when none has it; 133 beyond 64 nested runs; the first failing
// statement's code (128 or more), or 122 when the user cancelled. A run
// from the first statement then undoes what the script left open: file
// sets, data files it defined, a progress window it opened, its windows.
ErrCode scriptRun(StrDesc file, StrDesc entry, std::uint16_t mode);

// The command handler table: 16 slots; the first non-empty one serves every
// command (codes 19-53 of script/keywords.h). kinds[i] is 0 for a number
// (ints[i] its value rounded to an integer, texts[i] its text with _PRECIS
// decimals) and 1 for a string (texts[i]). Without a handler a command
// fails with 148. 168 for a slot above 15.
using ScriptCommandFn = ErrCode (*)(std::uint16_t code, std::uint16_t count, const std::uint8_t* kinds,
                                    const std::int64_t* ints, const StrDesc* texts);
constexpr std::uint16_t SCRIPT_HANDLERS = 16;
constexpr std::uint16_t SCRIPT_COMMAND_ARGS = 16;
ErrCode scriptCommandHandlerSet(std::uint16_t slot, ScriptCommandFn fn);

// The windows opened by script commands, closed by a run from the first
// statement when it ends (most recent first). 168 when 32 are kept.
ErrCode scriptWindowPush(platform::WinHandle h);
void scriptWindowForget(platform::WinHandle h);  // a window its command closed itself
ErrCode scriptWindowsClose();
int scriptWindowCount();

}  // namespace rt
