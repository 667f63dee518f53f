/*
 * Keeps the table of compiled scripts and runs them. scriptRun finds a script by entry point or
 * file name, loading the file for the run when no loaded script has it, and execute walks the
 * statements with a program counter, a GOSUB return stack and the jump target stored in each
 * statement. CALL pushes its evaluated arguments on the function-argument area with a kind
 * recorded per position, and LOCALVARS in the called script pops them into variables. Commands
 * have their arguments split and evaluated, then go to the first registered handler. Each step
 * keeps its strings on the shared string stack and releases back to a mark taken on entry.
 */
#include "script/script.h"

#include <chrono>
#include <cstring>

#include "core/environ.h"
#include "core/errors.h"
#include "core/files.h"
#include "core/lists.h"
#include "core/log.h"
#include "core/macro.h"
#include "core/memblocks.h"
#include "core/paths.h"
#include "core/strarea.h"
#include "core/strfuncs.h"
#include "core/strstack.h"
#include "datafile/filesets.h"
#include "lang/eval.h"
#include "lang/numbers.h"
#include "lang/varstore.h"
#include "platform/platform.h"
#include "script/keywords.h"
#include "shell/progress.h"
#include "shell/winstack.h"

namespace rt {

namespace {

// In error details, statement texts longer than this are cut to this many characters and end in
// "...".
constexpr std::uint16_t SHOWN_TEXT_MAX = 200;  // statement text quoted in a message
constexpr int SCRIPT_WINDOWS = 32;
// Window events are handled between statements at most this often; the
// clock is read every PUMP_STRIDE statements.
constexpr auto PUMP_INTERVAL = std::chrono::milliseconds(10);
constexpr std::uint32_t PUMP_STRIDE = 256;

// Loaded scripts by index; a null slot is free, and indexes never shift, so an index stays valid
// until its own unload.
Script* g_slots[SCRIPT_SLOTS] = {};
// Grows with every placed script, so a higher sequence means a more recent load, which findScript
// prefers.
std::uint32_t g_sequence = 0;
ScriptCommandFn g_handlers[SCRIPT_HANDLERS] = {};
platform::WinHandle g_windows[SCRIPT_WINDOWS] = {};
int g_windowCount = 0;
std::uint16_t g_nesting = 0;
std::uint32_t g_tick = 0;
std::chrono::steady_clock::time_point g_lastPump{};

// Kinds of the arguments CALL leaves on the function-argument stack, by
// their position on it: LOCALVARS checks them against its variables.
constexpr std::uint8_t ARG_NUMBER = 0, ARG_STRING = 1, ARG_EMPTY = 2;
// Indexed by an argument's position in the FNARGS area; doCall sets an entry as each argument is
// pushed, and doLocalVars reads the entry for the top argument.
std::uint8_t g_argKinds[AREA_ENTRIES] = {};

// Host hook entry for the interpreter: arg, when given, points at the entry-point name, and
// without it the run starts at the first statement; the hook's mode goes straight to scriptRun.
ErrCode hookRun(StrDesc name, std::uint16_t mode, void* arg) {
    StrDesc entry = arg ? *static_cast<StrDesc*>(arg) : StrDesc{"", 0};
    return scriptRun(name, entry, mode);
}

// Folds characters for file-name comparison: ASCII letters become upper case and '/' becomes '\',
// so "dir/x" matches "DIR\X".
char fold(char c) {
    if (c >= 'a' && c <= 'z') return static_cast<char>(c - 'a' + 'A');
    return c == '/' ? '\\' : c;
}

bool sameName(StrDesc a, StrDesc b) {
    if (a.len != b.len) return false;
    for (std::uint16_t i = 0; i < a.len; ++i)
        if (fold(a.ptr[i]) != fold(b.ptr[i])) return false;
    return true;
}

// The most recently loaded script answering (file, entry); -1 when none.
int findScript(StrDesc file, StrDesc entry, std::uint16_t& pos) {
    // With an entry name the file is ignored, and every script's entry table is searched by exact,
    // case-sensitive text; pos gets that entry's statement. Without an entry name the script name
    // is matched through sameName, or any script matches when file is empty, and pos is 0.
    int best = -1;
    std::uint32_t bestSeq = 0;
    for (int i = 0; i < SCRIPT_SLOTS; ++i) {
        const Script* s = g_slots[i];
        // A script older than the current best is skipped, so among all matches the one with the
        // highest sequence wins.
        if (!s || (best >= 0 && s->sequence < bestSeq)) continue;
        if (entry.len) {
            for (std::uint16_t k = 0; k < s->entryCount; ++k) {
                if (s->entryName(k).view() == entry.view()) {
                    best = i;
                    bestSeq = s->sequence;
                    pos = s->entries[k].pos;
                    break;
                }
            }
        } else if (file.len == 0 || sameName(s->name, file)) {
            best = i;
            bestSeq = s->sequence;
            pos = 0;
        }
    }
    return best;
}

StrDesc clip(StrDesc text) {
    if (text.len <= SHOWN_TEXT_MAX) return text;
    return StrConcat(StrMid(text, 0, SHOWN_TEXT_MAX), StrView("..."));
}

// A failing statement: its number, keyword and text, and the file's line,
// added to the error detail. A cancel is not an error and adds nothing.
ErrCode statementFail(const Script* s, std::uint32_t i, ErrCode code) {
    if (code < 128) return code;
    // The mark is released only after ErrorReport, so the detail strings need to last just until
    // the report is made; a detail that failed to build is replaced by an empty one.
    StrMarkT m = StrMark();
    const ScriptStmt& st = s->stmts[i];
    std::string_view keyword = kScriptKeywords[st.code];
    StrDesc detail = keyword.empty()
                         ? StrFormat(1024, StrView("Line: %u (+ remmarks):\r\n%s"), i + 1, clip(s->textOf(i)))
                         : StrFormat(1024, StrView("Line: %u (+ remmarks):\r\n%s %s"), i + 1, StrView(keyword),
                                     clip(s->textOf(i)));
    detail = StrConcat(detail, scriptWhere(s->name, st.line));
    ErrorReport(ctx::ExecRunTime, code, detail.isError() ? StrView("") : detail, true);
    StrRelease(m);
    return code;
}

// Between statements: window events now and then, and the progress
// window's Cancel.
ErrCode betweenStatements() {
    // Pre-increment means the 256th, 512th, ... statement reads the clock, and events are pumped
    // only when 10 ms have passed since the last pump.
    if (++g_tick % PUMP_STRIDE == 0) {
        auto now = std::chrono::steady_clock::now();
        if (now - g_lastPump >= PUMP_INTERVAL) {
            g_lastPump = now;
            platform::backend().pumpEvents();
        }
    }
    return ProgressState().cancelled ? err::USERCANCELED : err::OK;
}

// With TRACE flag 8 set, appends "<number>\t<keyword> <text>" to PrcLog.txt. The number counts
// from 1, and an expression statement has an empty keyword. The text is the compiled one, before
// macro expansion.
void trace(const Script* s, std::uint32_t i) {
    StrMarkT m = StrMark();
    StrDesc line = StrFormat(65535, StrView("%u\t%s %s"), i + 1, StrView(kScriptKeywords[s->stmts[i].code]),
                             s->textOf(i));
    if (!line.isError()) AppendLine(StrView("PrcLog.txt"), line);
    StrRelease(m);
}

// Splits at the separators outside quotes and parentheses; -1 when there
// are more than `max` pieces.
int splitArgs(StrDesc text, const char* seps, StrDesc* out, int max) {
    StrDesc t = StrTrim(text);
    if (t.len == 0) return 0;
    int n = 0, depth = 0;
    char quote = 0;
    std::uint16_t start = 0;
    // The loop runs one step past the last character, so the end of the text closes the final
    // piece the way a separator would. Example with seps ",": a, f(b,c), "d,e" gives the three
    // pieces a, f(b,c) and "d,e".
    for (std::uint16_t i = 0; i <= t.len; ++i) {
        const bool end = i == t.len;
        const char c = end ? 0 : t.ptr[i];
        if (!end && quote) {
            if (c == quote) quote = 0;
            continue;
        }
        if (c == '\'' || c == '"') {
            quote = c;
        } else if (c == '(') {
            ++depth;
        } else if (c == ')') {
            --depth;
        } else if (end || (depth <= 0 && std::strchr(seps, c))) {
            if (n == max) return -1;
            out[n++] = StrTrim(StrMid(t, start, static_cast<std::uint16_t>(i - start)));
            start = static_cast<std::uint16_t>(i + 1);
        }
    }
    return n;
}

// raw is a fixed-point value scaled by numScale(), and the result rounds half away from zero.
// Example with a scale of 100: 250 gives 2 with remainder 50, and 2*50 >= 100 makes it 3; -250
// gives -2 with remainder -50, which makes -3.
std::int64_t roundToInteger(std::int64_t raw) {
    const std::int64_t scale = numScale();
    std::int64_t q = raw / scale, r = raw % scale;
    if (2 * (r < 0 ? -r : r) >= scale) q += raw < 0 ? -1 : 1;
    return q;
}

// CALL file,entry[,local] arguments
ErrCode doCall(StrDesc text) {
    StrMarkT m = StrMark();
    // The first blank or tab ends the word "file,entry[,local]"; everything after it is the
    // argument list.
    std::uint16_t blankAt = StrFindAny(text, kBlankTab, false);
    StrDesc word = blankAt == STR_NPOS ? text : StrMid(text, 0, blankAt);
    StrDesc rest = blankAt == STR_NPOS ? StrDesc{"", 0} : StrMid(text, blankAt + 1);
    StrDesc file = StrTrim(ListItem(word, ',', 1));
    StrDesc entry = StrTrim(ListItem(word, ',', 2));
    StrDesc third = StrTrim(ListItem(word, ',', 3));
    if (file.isError() || entry.isError() || third.isError()) {
        StrRelease(m);
        return err::OUTOFMEMORY;
    }
    // CALL runs with local variables unless a third item is given and evaluates to 0; it never
    // asks for function mode.
    std::uint16_t mode = scriptmode::LOCAL;
    if (third.len && evalNumber(third) == 0) mode = 0;

    StrDesc args[AREA_ENTRIES / 16];
    int count = splitArgs(rest, ";,", args, static_cast<int>(sizeof args / sizeof args[0]));
    if (count < 0) {
        StrRelease(m);
        return ErrorReport(ctx::ExecRunTime, err::SINTAXERROR, rest);
    }
    const std::uint16_t before = AreaCount(area::FNARGS);
    ErrCode e = err::OK;
    for (int i = 0; i < count && !e; ++i) {
        StrMarkT am = StrMark();
        std::uint8_t kind = ARG_EMPTY;
        if (args[i].len == 0) {
            // An empty argument pushes the one-byte EVAL_EMPTYARG marker and keeps kind ARG_EMPTY,
            // which LOCALVARS turns into "" or 0.
            e = AreaPush(area::FNARGS, StrMake(&EVAL_EMPTYARG, 1));
        } else {
            ErrCode r = evalExpr(args[i]);
            if (r >= 128) {
                e = r;
            } else {
                kind = r == EVAL_STRING ? ARG_STRING : ARG_NUMBER;
                e = AreaPush(area::FNARGS, StrTop());
            }
        }
        if (!e) g_argKinds[AreaCount(area::FNARGS) - 1] = kind;
        StrRelease(am);
    }
    if (!e) {
        e = scriptRun(file, entry, mode);
        // A successful run must have taken exactly its arguments with LOCALVARS; any other FNARGS
        // count afterwards is a syntax error naming LOCALVARS.
        if (e < 122 && AreaCount(area::FNARGS) != before) e = ErrorReport(ctx::ExecRunTime, err::SINTAXERROR, StrView("LOCALVARS"));
    }
    // Leftover arguments are removed whether or not the run succeeded, so the caller's own
    // arguments below them stay in place.
    if (AreaCount(area::FNARGS) > before) AreaTruncate(area::FNARGS, before);
    StrRelease(m);
    return e;
}

// LOCALVARS names: the last name takes the argument on top.
ErrCode doLocalVars(StrDesc text) {
    StrMarkT m = StrMark();
    std::uint16_t n = text.len ? ListCount(text, ',') : 0;
    ErrCode e = err::OK;
    // Names are taken from last to first, and each one pops the top argument: after CALL x,e 1;2
    // with LOCALVARS a,b, b gets 2 and a gets 1. More names than arguments is a syntax error; more
    // arguments than names is caught by doCall.
    for (std::uint16_t i = n; i >= 1 && !e; --i) {
        StrMarkT im = StrMark();
        StrDesc name = StrTrim(ListItem(text, ',', i));
        VarKind kind = name.isError() || name.len == 0 ? VarKind::INVALID : varClassify(name);
        if (kind != VarKind::INTEGER && kind != VarKind::NUMBER && kind != VarKind::STRING) {
            e = ErrorReport(ctx::ExecRunTime, err::TYPEMISMATCH, name.isError() ? StrView("") : name);
            break;
        }
        const std::uint16_t count = AreaCount(area::FNARGS);
        if (count == 0) {
            e = ErrorReport(ctx::ExecRunTime, err::SINTAXERROR, StrView("LOCALVARS"));
            break;
        }
        const std::uint8_t argKind = g_argKinds[count - 1];
        const bool wantsString = kind == VarKind::STRING;
        if (argKind == ARG_EMPTY) {
            // The value is pushed for varSet(name), and the argument is popped only after that
            // succeeded.
            e = wantsString ? StrPush(StrView("")) : numPush(0);
        } else if ((argKind == ARG_STRING) != wantsString) {
            e = ErrorReport(ctx::ExecRunTime, err::TYPEMISMATCH, name);
        } else {
            e = StrPush(AreaPeek(area::FNARGS));
        }
        if (!e) e = varSet(name);
        if (!e) AreaPop(area::FNARGS);
        StrRelease(im);
    }
    StrRelease(m);
    return e;
}

ErrCode doCommand(std::uint16_t code, StrDesc text) {
    StrMarkT m = StrMark();
    StrDesc args[SCRIPT_COMMAND_ARGS];
    int count = splitArgs(text, ",", args, SCRIPT_COMMAND_ARGS);
    if (count < 0) {
        StrRelease(m);
        return ErrorReport(ctx::ExecRunTime, err::SINTAXERROR, StrView("more than 16 arguments"));
    }
    std::uint8_t kinds[SCRIPT_COMMAND_ARGS] = {};
    std::int64_t ints[SCRIPT_COMMAND_ARGS] = {};
    StrDesc texts[SCRIPT_COMMAND_ARGS];
    // Each argument is evaluated in order, and the first evaluation error ends the command without
    // calling a handler.
    for (int i = 0; i < count; ++i) {
        ErrCode r = evalExpr(args[i]);
        if (r >= 128) {
            StrRelease(m);
            return r;
        }
        // Kind 1 marks a string, whose text is the evaluation result left on the string stack; the
        // result stays there until the handler has returned and m is released.
        if (r == EVAL_STRING) {
            kinds[i] = 1;
            texts[i] = StrTop();
            continue;
        }
        std::int64_t raw = 0;
        numRead(StrTop(), raw);
        ints[i] = roundToInteger(raw);
        texts[i] = numToText(raw);
        if (texts[i].isError()) {
            StrRelease(m);
            return StrError(texts[i]);
        }
    }
    // Only the first non-null slot serves; later slots are ignored while it is set, and with no
    // handler the command fails with FEATUREREMOVED.
    ScriptCommandFn handler = nullptr;
    for (ScriptCommandFn h : g_handlers)
        if (h && !handler) handler = h;
    ErrCode e = handler ? handler(code, static_cast<std::uint16_t>(count), kinds, ints, texts) : err::FEATUREREMOVED;
    StrRelease(m);
    return e;
}

// What a run from the first statement finds open when it starts.
struct OpenState {
    std::uint16_t namedSets = 0;
    std::uint16_t definedSets = 0;
    bool progress = false;
};

// Restores file sets one at a time until both counts are back where the run began. Each loop stops
// early when a step does not shrink its count, so it cannot spin. A progress window is closed only
// if the run opened it, and every command window is closed.
ErrCode undoOpened(const OpenState& start) {
    ErrCode e = err::OK;
    while (!e && AreaCount(area::FILESETS) > start.namedSets) {
        const std::uint16_t before = AreaCount(area::FILESETS);
        std::uint16_t r = selectFileSet(StrView("RESTORE"));
        if (r >= 128) e = r;
        else if (AreaCount(area::FILESETS) >= before) break;
    }
    while (!e && fileSetDepth() > start.definedSets) {
        const std::uint16_t before = fileSetDepth();
        e = restoreFileSet();
        if (!e && fileSetDepth() >= before) break;
    }
    if (!e && !start.progress && ProgressState().open) ProgressClose();
    if (!e) e = scriptWindowsClose();
    return e;
}

// The statement loop of one run.
ErrCode execute(Script* s, std::uint32_t start, std::uint16_t mode) {
    // Everything above base is dropped at the end; between statements the stack keeps only the
    // value of the latest expression statement.
    const StrMarkT base = StrMark();
    std::uint16_t returns[SCRIPT_GOSUBS];
    std::uint16_t depth = 0;
    bool haveValue = false, valueIsString = false;
    ErrCode result = err::OK;
    std::uint32_t pc = start;
    const ScriptStmt* stmts = s->stmts;
    while (pc < s->count) {
        if ((result = betweenStatements())) break;
        const std::uint32_t i = pc;
        const ScriptStmt& st = stmts[i];
        s->position = static_cast<std::uint16_t>(i);
        if (sysTest(SysVar::TRACE, 8)) trace(s, i);
        // pc already points past the statement, so GOSUB saves the statement after it, and a jump
        // simply overwrites pc.
        ++pc;
        if (st.code == kw::EXPR) {
            // A new expression statement discards the previous expression's value, so in function
            // mode only the last value is returned.
            StrRelease(base);
            haveValue = false;
        }
        const StrMarkT sm = StrMark();
        StrDesc text = s->textOf(i);
        if (st.macro) {
            text = MacroExpand(text, MACRO_PLAIN);
            if (text.isError()) {
                result = statementFail(s, i, StrError(text));
                break;
            }
        }
        ErrCode e = err::OK;
        switch (st.code) {
        case kw::EXPR:
            e = evalExpr(text);
            // An evaluation error leaves the switch and fails below; a success skips the release
            // of sm so that the value stays above it.
            if (e >= 128) break;
            haveValue = true;
            valueIsString = e == EVAL_STRING;
            e = err::OK;
            continue;  // the value stays for function mode
        case kw::GOTO:
        case kw::LOOP:
        case kw::ELSE:
            pc = st.target;
            break;
        // Example: a GOSUB at statement 5 saves 6 and jumps; the matching RETURN resumes at 6, and
        // a RETURN with nothing saved ends the run.
        case kw::GOSUB:
            if (depth == SCRIPT_GOSUBS) {
                e = ErrorReport(ctx::ExecRunTime, err::PRCSTCKERROR, StrView("GOSUB deeper than 64 levels"));
                break;
            }
            returns[depth++] = static_cast<std::uint16_t>(pc);
            pc = st.target;
            break;
        case kw::CALL:
            e = doCall(text);
            break;
        case kw::RETURN:
            if (depth == 0) pc = s->count;
            else pc = returns[--depth];
            break;
        case kw::LOOP_WHILE:
        case kw::IF_FALSE:
        case kw::DO_UNTIL:
            // These jump to target when the condition is true (1); other results below 122 fall
            // through and are cleared.
            e = evalCondition(text);
            if (e == 1) pc = st.target;
            if (e < 122) e = err::OK;
            break;
        case kw::IF:
        case kw::IF_TRUE:
        case kw::DO_WHILE:
        case kw::LOOP_UNTIL:
            e = evalCondition(text);
            if (e == 0) pc = st.target;
            if (e < 122) e = err::OK;
            break;
        case kw::LOCALVARS:
            e = doLocalVars(text);
            break;
        case kw::END:
            pc = s->count;
            break;
        // Keywords without a case here, such as ENDIF, DO and DEF_FN, do nothing at run time; a
        // command's code of 128 or more stays in e.
        default:
            // Outcomes below 128 of a command let the script go on.
            if (ScriptIsCommand(st.code) && (e = doCommand(st.code, text)) < 128) e = err::OK;
            break;
        }
        StrRelease(sm);
        // Codes of 122 and above stop the run; statementFail reports only those of 128 or more.
        if (e >= 122) {
            result = statementFail(s, i, e);
            break;
        }
    }
    // In function mode, a value left by the last expression statement goes to RETVALUES: a string
    // as it is, a number as its numToText text. A failed run pushes nothing.
    if (!result && (mode & scriptmode::FUNCTION) && haveValue && StrMark() > base) {
        StrDesc top = StrTop();
        if (valueIsString) {
            result = AreaPush(area::RETVALUES, top);
        } else {
            std::int64_t raw = 0;
            numRead(top, raw);
            StrDesc t = numToText(raw);
            result = t.isError() ? StrError(t) : AreaPush(area::RETVALUES, t);
        }
    }
    StrRelease(base);
    return result;
}

void release(Script* s) {
    // A script is freed only when it is both unloaded and not running; scriptRun calls this after
    // each run, so a deferred unload completes then.
    if (s->runs == 0 && s->unloadPending) scriptFree(s);
}

// Takes the first free slot, gives the script the next sequence number and installs the hook on
// every placement. When all SCRIPT_SLOTS are taken, the script is freed and the out-of-memory code
// is returned in place of an index.
std::uint16_t place(Script* s) {
    for (std::uint16_t i = 0; i < SCRIPT_SLOTS; ++i) {
        if (!g_slots[i]) {
            s->sequence = ++g_sequence;
            g_slots[i] = s;
            hookSet(hook::SCRIPT, &hookRun);
            return i;
        }
    }
    StrMarkT m = StrMark();
    ErrorReport(ctx::EXEC_COMPILER, err::OUTOFMEMORY,
                StrConcat(StrView("more than 64 scripts loaded: "), s->name));
    StrRelease(m);
    scriptFree(s);
    return err::OUTOFMEMORY;
}

}  // namespace

std::uint16_t scriptLoadText(StrDesc name, const char* data, std::uint32_t size) {
    Script* s = nullptr;
    // A compiler code below 128 would read as a table index to scriptLoadOk, so it becomes
    // INTERNALERROR.
    if (ErrCode e = scriptCompile(name, data, size, &s)) return e < 128 ? err::INTERNALERROR : e;
    return place(s);
}

std::uint16_t scriptLoad(StrDesc name) {
    if (name.isError()) return StrError(name) < 128 ? err::BADINPUTDATA : StrError(name);
    StrMarkT m = StrMark();
    StrDesc path = name.len ? FileSearch(EnvGet(envstr::DOCPATH), name) : StrDesc{"", 0};
    if (path.isError() || path.len == 0) {
        StrRelease(m);
        return ErrorReport(ctx::ExecRunTime, err::FILENOTFOUND, name);
    }
    const std::uint32_t size = FileSize(path);
    if (size > SCRIPT_FILE_MAX) {
        StrRelease(m);
        return ErrorReport(ctx::ExecRunTime, err::OUTOFMEMORY, name);
    }
    // One byte more than the file is allocated and offered to the read; the buffer is freed as
    // soon as compilation returns.
    char* buffer = MemAllocPtr(SCRIPT_READ_TAG, size + 1);
    if (!buffer) {
        StrRelease(m);
        return ErrorReport(ctx::ExecRunTime, err::OUTOFMEMORY, name);
    }
    std::uint32_t got = size ? FileLoadRange(path, 0, FILE_NONE, buffer, size + 1) : 0;
    std::uint16_t result;
    if (got == FILE_NONE && size != FILE_NONE) {
        result = ErrorReport(ctx::ExecRunTime, err::FILENOTFOUND, name);
    } else {
        result = scriptLoadText(name, buffer, got);
    }
    MemFree(SCRIPT_READ_TAG, buffer);
    StrRelease(m);
    return result;
}

ErrCode scriptUnload(std::uint16_t index) {
    if (index >= SCRIPT_SLOTS || !g_slots[index]) return err::BADINPUTDATA;
    Script* s = g_slots[index];
    // The slot is cleared at once, so findScript no longer sees the script, and the index can be
    // reused even while the script is still running.
    g_slots[index] = nullptr;
    s->unloadPending = true;
    release(s);
    return err::OK;
}

const Script* scriptAt(std::uint16_t index) { return index < SCRIPT_SLOTS ? g_slots[index] : nullptr; }

std::uint16_t scriptCount() {
    std::uint16_t n = 0;
    for (const Script* s : g_slots) n += s != nullptr;
    return n;
}

void scriptsReset() {
    for (std::uint16_t i = 0; i < SCRIPT_SLOTS; ++i)
        if (g_slots[i]) scriptUnload(i);
    for (auto& h : g_handlers) h = nullptr;
    g_windowCount = 0;
    g_nesting = 0;
}

ErrCode scriptRun(StrDesc file, StrDesc entry, std::uint16_t mode) {
    if (file.isError()) return StrError(file);
    if (entry.isError()) return StrError(entry);
    StrMarkT m = StrMark();
    // Copies: the names may lie in the StringArea, which the run changes.
    if (StrPush(file)) return err::OUTOFMEMORY;
    file = StrTrim(StrTop());
    if (StrPush(entry)) {
        StrRelease(m);
        return err::OUTOFMEMORY;
    }
    entry = StrTrim(StrTop());
    if (g_nesting >= SCRIPT_NESTING) {
        ErrorReport(ctx::ExecRunTime, err::PRCSTCKERROR,
                    StrFormat(1024, StrView("Scripts nested deeper than 64 levels: %s,%s"), file, entry));
        StrRelease(m);
        return err::PRCSTCKERROR;
    }
    std::uint16_t pos = 0;
    int index = findScript(file, entry, pos);
    int loadedHere = -1;
    if (index < 0 && file.len) {
        std::uint16_t r = scriptLoad(file);
        if (!scriptLoadOk(r)) {
            StrRelease(m);
            return r;
        }
        loadedHere = r;
        index = findScript(file, entry, pos);
    }
    if (index < 0) {
        // A file loaded for this run that lacks the entry is unloaded again before the syntax
        // error that names the entry.
        if (loadedHere >= 0) scriptUnload(static_cast<std::uint16_t>(loadedHere));
        ErrorReport(ctx::ExecRunTime, err::SINTAXERROR, entry);
        StrRelease(m);
        return err::SINTAXERROR;
    }
    Script* s = g_slots[index];
    const bool fromFirst = entry.len == 0;
    OpenState open;
    if (fromFirst) {
        open.namedSets = AreaCount(area::FILESETS);
        open.definedSets = fileSetDepth();
        open.progress = ProgressState().open;
    }
    VarMark vars{};
    if (mode & scriptmode::LOCAL) vars = varSnapshot();
    ++s->runs;
    ++g_nesting;
    ErrCode result = execute(s, pos, mode);
    --g_nesting;
    --s->runs;
    // lastError records execute's own result. The returned result keeps the first error, so a
    // later restore or cleanup code never masks a failed run.
    s->lastError = result;
    if (mode & scriptmode::LOCAL) {
        ErrCode e = varRestore(vars);
        if (!result) result = e;
    }
    if (fromFirst) {
        ErrCode e = undoOpened(open);
        if (!result) result = e;
    }
    release(s);
    if (loadedHere >= 0) scriptUnload(static_cast<std::uint16_t>(loadedHere));
    StrRelease(m);
    return result;
}

ErrCode scriptCommandHandlerSet(std::uint16_t slot, ScriptCommandFn fn) {
    if (slot >= SCRIPT_HANDLERS) return err::DATAOUTBOUND;
    g_handlers[slot] = fn;
    return err::OK;
}

ErrCode scriptWindowPush(platform::WinHandle h) {
    if (g_windowCount == SCRIPT_WINDOWS) return err::DATAOUTBOUND;
    g_windows[g_windowCount++] = h;
    return err::OK;
}

void scriptWindowForget(platform::WinHandle h) {
    // Searches from the most recent window, removes only the first match and shifts the later ones
    // down; an unknown handle is ignored.
    for (int i = g_windowCount - 1; i >= 0; --i) {
        if (g_windows[i] != h) continue;
        for (int k = i; k + 1 < g_windowCount; ++k) g_windows[k] = g_windows[k + 1];
        --g_windowCount;
        return;
    }
}

ErrCode scriptWindowsClose() {
    while (g_windowCount > 0) WinClose(g_windows[--g_windowCount]);
    return err::OK;
}

int scriptWindowCount() { return g_windowCount; }

}  // namespace rt
