// Task lines and their dispatch: everything a user can start (menu entries,
// the RUN option, INPUT lines) is a task kind followed by its arguments.
//
// A task line is macro-expanded, its first item (separated by a blank when
// the line holds a blank outside quotes, else by a comma) must name a kind
// of the kind list exactly, and the rest of the line is the argument text.
// TaskRun hands the parsed line to the application's task callback (shell/
// startup.h); a runtime without one uses the default dispatcher,
// TaskDispatch. Kinds whose work lives in a higher folder are served by
// handlers registered through TaskHandlerSet.
#pragma once
#include <cstdint>
#include <string_view>

#include "core/errcode.h"
#include "core/strdesc.h"

namespace rt {

// Task kinds, numbered by position in the kind list (None = 0: unknown).
enum class TaskKind : std::uint16_t {
    None = 0,
    Menu, Accept, AcceptRun, MantAux, MantMain, MantAuto, MantMovs, LnManMain, LnNavMain,
    PrcExec, Report, Reorg, Copy, FileTrans, Help, Perform, FontSet, WizzSelect, ExpEval,
};

// The kind list, in number order (entry 0 is the unknown kind's empty name).
inline constexpr std::string_view kTaskKindNames[] = {
    "",          "Menu",      "Accept",  "AcceptRun", "MantAux", "MantMain",  "MantAuto",
    "MantMovs",  "LnManMain", "LnNavMain", "PrcExec", "Report",  "Reorg",     "Copy",
    "FileTrans", "Help",      "Perform", "FontSet",   "WizzSelect", "ExpEval",
};
constexpr std::uint16_t TASK_KIND_COUNT = 19;
static_assert(sizeof(kTaskKindNames) / sizeof(kTaskKindNames[0]) == TASK_KIND_COUNT + 1);
static_assert(kTaskKindNames[static_cast<int>(TaskKind::ExpEval)] == "ExpEval");
static_assert(kTaskKindNames[static_cast<int>(TaskKind::FontSet)] == "FontSet");

// The name of a kind ("" for None or a number beyond the list).
std::string_view TaskKindName(std::uint32_t kind);

// Parses a task line: kind number * 65536 + code, where code is 0, or 163
// for an unknown kind (kind 0, arguments empty), or the macro expansion's
// failure (kind 0). `args` receives the arguments, pushed on the string
// stack (one value above the caller's mark).
std::uint32_t TaskParse(StrDesc line, StrDesc& args);

// Parses the line and calls the application's task callback with (kind
// code, arguments); without one, TaskDispatch becomes the registered
// callback and is called. Returns the callback's result.
ErrCode TaskRun(StrDesc line);

// The runtime's default dispatcher. Unknown and not-handled kinds (and codes
// outside 3-19) give 163 with message 0031 as detail; kinds served by a
// handler give 148 with the kind's name as detail while none is registered
// (Help gives 0); FileTrans gives 148 "FileTransWizzard"; FontSet offers the
// lines of VKFONT.PPN and moves the chosen one to the front; ExpEval
// evaluates the arguments as an expression list (its failure of 128 or more).
ErrCode TaskDispatch(std::uint32_t kindCode, StrDesc args);

// Handlers of kinds whose code lives above this folder (AcceptRun, MantAux,
// MantAuto, PrcExec, Report, Reorg, Copy, Help). Null removes the handler. Kinds the
// dispatcher serves itself ignore a handler.
using TaskHandler = ErrCode (*)(StrDesc args);
void TaskHandlerSet(TaskKind kind, TaskHandler fn);
TaskHandler TaskHandlerGet(TaskKind kind);

// Confirmation routines of data-entry screens, by number (0-255). A number
// without a routine (or beyond 255) gives null: the caller then does nothing
// and goes on with 0.
using ConfirmRoutine = ErrCode (*)(std::uint16_t exitKey, StrDesc values, StrDesc condition, ErrCode code);
void ConfirmRoutineSet(std::uint16_t number, ConfirmRoutine fn);
ConfirmRoutine ConfirmRoutineGet(std::uint16_t number);

// The counts of open screens and windows the close confirmation asks for,
// given by the screen runtime. Without a counter: no screens, and the
// windows of the window stack.
void ScreenCountsSet(void (*fn)(int& screens, int& windows));
void ScreenCounts(int& screens, int& windows);

}  // namespace rt
