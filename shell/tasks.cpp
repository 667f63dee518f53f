/*
 * Turns task lines into calls: TaskParse macro-expands a line and packs its leading task word into
 * a kind code, TaskRun hands that code and the remaining arguments to the registered application
 * callback, and TaskDispatch, the default callback, routes each kind to a handler, a built-in step
 * or an error report. Handlers per task kind, confirm routines by number and a screen-count hook
 * are held in tables of this file that other layers fill through the setters. The font task
 * rewrites VKFONT.PPN so that the chosen line comes first.
 */
#include "shell/tasks.h"

#include <array>

#include "core/environ.h"
#include "core/errors.h"
#include "core/files.h"
#include "core/lists.h"
#include "core/macro.h"
#include "core/messages.h"
#include "core/paths.h"
#include "core/strarea.h"
#include "core/strfuncs.h"
#include "core/strstack.h"
#include "core/textfile.h"
#include "lang/eval.h"
#include "shell/display.h"
#include "shell/listchoose.h"
#include "shell/startup.h"
#include "shell/winstack.h"

namespace rt {
namespace {

constexpr const char* FONT_FILE = "VKFONT.PPN";
constexpr const char* FONT_TITLE = "Font";
constexpr const char* FILETRANS_HOOK = "FileTransWizzard";

// Indexed by the kind's number; slot 0 never receives a dispatched task, because TaskDispatch
// rejects kinds below 3.
std::array<TaskHandler, TASK_KIND_COUNT + 1> g_handlers{};
std::array<ConfirmRoutine, 256> g_confirm{};
void (*g_counts)(int&, int&) = nullptr;

// Reports a bad-input error whose detail is the text of message 0031.
ErrCode notDefined() { return ErrorReport(ctx::NONE, err::BADINPUTDATA, MsgText(StrView("0031"))); }

ErrCode removed(std::string_view name) { return ErrorReport(ctx::NONE, err::FEATUREREMOVED, StrView(name)); }

// The font choice: the lines of VKFONT.PPN in a list titled "Font"; the
// chosen line moves to the front of the file, whose first line is then the
// font in use. Cancelling changes nothing.
ErrCode fontSet() {
    StrMarkT m = StrMark();
    StrDesc path = FileSearch(EnvGet(envstr::DOCPATH), StrView(FONT_FILE));
    if (path.isError() || path.len == 0) {
        StrRelease(m);
        return ErrorReport(ctx::Streams, err::FILENOTFOUND, StrView(FONT_FILE));
    }
    std::uint16_t before = AreaCount(area::LINEQUEUE);
    std::uint16_t count = TextFileRead(path, 0, 0, area::LINEQUEUE);
    if (count == 65535) {
        StrRelease(m);
        return ErrorReport(ctx::Streams, err::FILENOTFOUND, path);
    }
    // Copies of the lines, the list of them and the rewritten text.
    StrArrayT lines = StrArray(count);
    ErrCode e = lines.items ? err::OK : err::OUTOFMEMORY;
    for (std::uint16_t i = 0; i < count && !e; ++i) {
        e = StrPush(AreaGet(area::LINEQUEUE, static_cast<std::uint16_t>(before + i)));
        if (!e) StrArraySet(lines, i, StrTop());
    }
    TextLinesRelease(before);
    StrDesc items = StrView("");
    for (std::uint16_t i = 1; i <= count && !e; ++i) {
        items = StrJoin(items, StrView(","), StrQuote(StrArrayGet(lines, i), '\''));
        e = StrError(items);
    }
    // A failed copy or join skips the list and leaves chosen at 0, so the file stays unchanged and
    // e is returned.
    std::uint16_t chosen = e ? 0 : ListChoose(StrView(FONT_TITLE), items, listflag::OWN_WINDOW, platform::Point{-1, -1});
    if (chosen >= 1 && chosen <= count) {
        // The chosen line goes first, then every other line in its old order; for example,
        // choosing 3 of A,B,C gives C,A,B, each ending with CR LF.
        StrDesc text = StrConcat(StrArrayGet(lines, chosen), StrView("\r\n"));
        for (std::uint16_t i = 1; i <= count && !StrError(text); ++i)
            if (i != chosen) text = StrConcatN({text, StrArrayGet(lines, i), StrView("\r\n")});
        e = StrError(text);
        if (!e) e = FileStoreChecked(path, FILE_REPLACE, text.ptr, text.len);
        if (!e) e = FontLoadFile();
    }
    StrRelease(m);
    return e;
}

ErrCode handled(TaskKind kind, StrDesc args) {
    TaskHandler fn = g_handlers[static_cast<std::size_t>(kind)];
    if (fn) return fn(args);
    // Help without a handler succeeds silently; any other unhandled kind is reported as a removed
    // feature under its name.
    if (kind == TaskKind::Help) return err::OK;
    return removed(kTaskKindNames[static_cast<std::size_t>(kind)]);
}

}  // namespace

std::string_view TaskKindName(std::uint32_t kind) { return kind <= TASK_KIND_COUNT ? kTaskKindNames[kind] : ""; }

std::uint32_t TaskParse(StrDesc line, StrDesc& args) {
    StrMarkT m = StrMark();
    StrDesc text = MacroExpand(line, MACRO_PLAIN);
    if (text.isError()) {
        args = StrReturn(m, StrView(""));
        return StrError(text);
    }
    // A space anywhere in the expanded text makes the space the separator, so "Report X,Y" splits
    // into "Report" and "X,Y"; without one, commas split.
    char sep = StrFindChar(text, 0, ' ', false) != STR_NPOS ? ' ' : ',';
    StrDesc word = ListItem(text, sep, 1);
    std::uint32_t kind = 0;
    for (std::uint32_t k = 1; k <= TASK_KIND_COUNT && !kind; ++k)
        if (word.view() == kTaskKindNames[k]) kind = k;
    // On failure the result is an error code with kind 0 in the upper half, which TaskDispatch
    // turns into the not-defined report.
    if (!kind) {
        args = StrReturn(m, StrView(""));
        return err::BADINPUTDATA;
    }
    StrDesc rest = ListSetItem(text, sep, -1, StrView(""));
    if (rest.isError()) {
        args = StrReturn(m, StrView(""));
        return StrError(rest);
    }
    args = StrReturn(m, rest);
    // The kind sits in the upper 16 bits: kind 5 returns 327680.
    return kind << 16;
}

ErrCode TaskRun(StrDesc line) {
    StrMarkT m = StrMark();
    StrDesc args;
    std::uint32_t code = TaskParse(line, args);
    AppCallbackFn callback = AppCallbackRegistered();
    // Registering TaskDispatch here makes it the callback that later calls and
    // AppCallbackRegistered see.
    if (!callback) {
        AppCallbackRegister(&TaskDispatch);
        callback = &TaskDispatch;
    }
    // The callback also runs when parsing failed, so it decides how such codes are reported.
    ErrCode e = callback(code, args);
    StrRelease(m);
    return e;
}

ErrCode TaskDispatch(std::uint32_t kindCode, StrDesc args) {
    std::uint32_t kind = kindCode >> 16;
    // Kinds 1 and 2 are not dispatched here and count as not defined.
    if (kind < 3 || kind > TASK_KIND_COUNT) return notDefined();
    switch (static_cast<TaskKind>(kind)) {
    case TaskKind::AcceptRun:
    case TaskKind::MantAux:
    case TaskKind::MantAuto:
    case TaskKind::PrcExec:
    case TaskKind::Report:
    case TaskKind::Reorg:
    case TaskKind::Copy:
    case TaskKind::Help:
        return handled(static_cast<TaskKind>(kind), args);
    case TaskKind::FileTrans:
        return removed(FILETRANS_HOOK);
    case TaskKind::FontSet:
        return fontSet();
    case TaskKind::ExpEval:
        return evalErrors(args);
    default:
        return notDefined();
    }
}

void TaskHandlerSet(TaskKind kind, TaskHandler fn) {
    auto k = static_cast<std::size_t>(kind);
    // Kinds beyond the table are ignored, as they are by TaskHandlerGet.
    if (k < g_handlers.size()) g_handlers[k] = fn;
}

TaskHandler TaskHandlerGet(TaskKind kind) {
    auto k = static_cast<std::size_t>(kind);
    return k < g_handlers.size() ? g_handlers[k] : nullptr;
}

void ConfirmRoutineSet(std::uint16_t number, ConfirmRoutine fn) {
    if (number < g_confirm.size()) g_confirm[number] = fn;
}

ConfirmRoutine ConfirmRoutineGet(std::uint16_t number) {
    return number < g_confirm.size() ? g_confirm[number] : nullptr;
}

void ScreenCountsSet(void (*fn)(int& screens, int& windows)) { g_counts = fn; }

void ScreenCounts(int& screens, int& windows) {
    // Screens start at 0 and windows at the window stack's count; the hook, when set, may
    // overwrite either.
    screens = 0;
    windows = WinCount();
    if (g_counts) g_counts(screens, windows);
}

}  // namespace rt
