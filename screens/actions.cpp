/*
 * Turns the platform events of screen windows into logical keys and actions and answers them.
 * ScreenWinProc selects the event's window as current, maps keys through the KEYMAP key map, and
 * passes each action to ScreenDispatch. ScreenDispatch stores an input's text into its field
 * before navigation and runs ScreenAction, which uses the window's installed handler chain or
 * falls back to basicDefault. It closes the window when the result carries flag 8 and shows
 * results of 122 or more. State is shared through the current screen window, the system variables
 * LASTKEY, CUREDFLD and SCRSTAT, and the typed-command buffer g_typed.
 */
#include "screens/actions.h"

#include <cstring>

#include "core/errors.h"
#include "core/errtext.h"
#include "core/lists.h"
#include "core/strfuncs.h"
#include "core/strstack.h"
#include "lang/eval.h"
#include "lang/operators.h"
#include "lang/params.h"
#include "lang/varstore.h"
#include "platform/platform.h"
#include "screens/capture.h"
#include "screens/fieldstore.h"
#include "screens/keys.h"
#include "screens/screenopts.h"
#include "shell/replay.h"
#include "shell/tasks.h"
#include "shell/winstack.h"

namespace rt {

namespace {

constexpr std::uint16_t kWrapped = 16;   // _SCRSTAT: the last move wrapped inside a section
constexpr std::uint16_t kPageRun = 64;   // _SCRSTAT: a page-key recomputation is running
// ScreenMove returns this when a move runs past either end outside a section; ScreenShowError
// never shows it although it is above 122.
constexpr std::uint16_t kNoMove = 65535;
// Command numbers 1 to 10 go to CaptureCommand when the window stands over a main file.
constexpr std::uint16_t kRecordCommands = 10;  // NEW ... DEL of the command list

// Characters typed after Ctrl+], shared by all windows; cleared at each Ctrl+], read by
// ScreenTypedCommand; characters past 256 are dropped.
char g_typed[256];
std::uint16_t g_typedLen = 0;

platform::WindowSystem& ws() { return platform::backend(); }

// Sets w even when it returns null, so callers may test either value.
Screen* currentScreen(ScreenWindow*& w) {
    w = ScreenWindowCurrent();
    return w ? ScreenAt(w->screen) : nullptr;
}

// Field numbers are 1-based: 0 and numbers above count are never editable.
bool editable(const Screen* s, std::uint16_t n) {
    return n >= 1 && n <= s->count && (s->fields[n - 1].flags & fflag::EDITABLE);
}

// Keeps currentField and CUREDFLD in step; the input control of field n has identifier
// INPUT_ID_BASE + n, and focus only moves when the window and that control exist.
void focusField(ScreenWindow& w, std::uint16_t n) {
    w.currentField = n;
    sysSet(SysVar::CUREDFLD, static_cast<std::int16_t>(n));
    if (w.window && ws().hasControl(w.window, INPUT_ID_BASE + n)) {
        ws().setFocus(w.window, INPUT_ID_BASE + n);
        ws().selectAll(w.window, INPUT_ID_BASE + n);
    }
}

// The handle is cleared and the window marked closed before WinClose, so the window already counts
// as gone while it closes.
void closeWindow(ScreenWindow& w) {
    platform::WinHandle h = w.window;
    w.closed = true;
    w.window = 0;
    if (h) WinClose(h);
}

// The pending value instruction: "expression:name;name", run once.
ErrCode runPending(ScreenWindow& w) {
    // The length is cleared before evaluating, so the instruction runs once even when it fails.
    // For example, "A$+'x':F1;F2" stores the value of A$+'x' as typed input into the current
    // field, then refreshes "F1,F2" with a PAGE request.
    if (!w.pendingLen) return 0;
    StrMarkT m = StrMark();
    StrDesc instr = StrDesc{w.pending, w.pendingLen};
    w.pendingLen = 0;
    StrDesc value = evalText(ListItem(instr, ':', 1));
    ErrCode e = value.isError() ? StrError(value) : ScreenFieldStore(storereq::TYPED, w.currentField, value);
    if (!e) {
        StrDesc names = StrReplaceAll(ListItem(instr, ':', 2), StrView(";"), StrView(","), true);
        if (!names.isError() && names.len) e = ScreenFieldsRefresh(storereq::PAGE, names);
    }
    // Drops every string pushed since the mark, so the function leaves the string stack as it
    // found it.
    StrRelease(m);
    return e;
}

// The default handler of the moves, F2 and Ctrl+End.
ErrCode basicDefault(std::uint16_t action) {
    ScreenWindow* w;
    Screen* s = currentScreen(w);
    if (!s) return err::BADINPUTDATA;
    switch (action) {
        case scract::NEXT:
        case scract::DOWN: {
            ErrCode e = ScreenMove(true);
            // A forward move past the last field of a screen without a section tests ALARM$ again
            // and then asks to confirm, so NEXT on the last field confirms the screen.
            if (e != kNoMove) return e;
            e = ScreenAlarmTest(w->currentField);
            return e ? e : ACT_CONFIRM;
        }
        case scract::PREV:
        case scract::UP: {
            ErrCode e = ScreenMove(false);
            // A backward move past the first field is ignored.
            return e == kNoMove ? 0 : e;
        }
        case scract::RESTORE: {
            const ScreenField* f = ScreenFieldAt(s, w->currentField);
            if (!f) return 0;
            return ScreenFieldStore(storereq::TYPED | storereq::RAW, w->currentField, WinFieldValue(*w, *f, true));
        }
        case scract::CTRL_END:
            // With a separate section, Ctrl+End jumps to the first editable field after the
            // section (last+1 to count) and stays put when there is none; otherwise it confirms.
            if (w->mode & SWMODE_SEPARATE_SECTION) {
                for (std::uint16_t n = static_cast<std::uint16_t>(s->last + 1); n <= s->count; ++n)
                    if (editable(s, n)) {
                        focusField(*w, n);
                        return 0;
                    }
                return 0;
            }
            return ACT_CONFIRM;
        default: return err::BADINPUTDATA;
    }
}

}  // namespace

void ScreenShowError(ErrCode code) {
    // Codes below 122 are statuses and flags, not errors.
    if (code >= 122 && code != kNoMove) ErrorShow(code);
}

void ScreenActionSet(ScreenActionHandler action, ScreenNextHandler next, ScreenCloseHandler close) {
    ScreenWindow* w = ScreenWindowCurrent();
    // Plain windows keep the default handling only.
    if (!w || (w->flags & SWFLAG_PLAIN)) return;
    w->actionHandler = action;
    w->nextHandler = next;
    w->closeHandler = close;
}

ErrCode ScreenActionWinDefault(std::uint16_t action) {
    ScreenWindow* w;
    Screen* s = currentScreen(w);
    if (!s) return err::BADINPUTDATA;
    if (action == scract::PGDN_WINDOW) {
        closeWindow(*w);
        return 0;
    }
    if (action == scract::REACTIVATED) {
        for (std::uint16_t n = 1; n <= s->count; ++n)
            if (editable(s, n)) {
                focusField(*w, n);
                break;
            }
        return 0;
    }
    return err::BADINPUTDATA;
}

// evalCondition gives 1 when the condition holds, 0 when it fails, and 2 or more as an evaluation
// error.
ErrCode ScreenAlarmTest(std::uint16_t n) {
    ScreenWindow* w;
    Screen* s = currentScreen(w);
    const ScreenField* f = ScreenFieldAt(s, n);
    if (!f || !f->alarm.len) return 0;
    StrMarkT m = StrMark();
    StrDesc alarm = FieldOption(s, f->alarm);
    ErrCode r = evalCondition(alarm);
    if (r == 1) {
        StrRelease(m);
        return 0;
    }
    if (r >= 2) {
        StrRelease(m);
        return r;
    }
    // The message: a leading text operand that stands alone.
    StrDesc message{"", 0};
    // The message is used only when the prepared expression starts with a nonempty quoted text
    // operand with no operator of its own; otherwise the detail is empty.
    StrDesc prepared = evalPrepare(alarm);
    if (!prepared.isError()) {
        EvalStep step;
        evalStep(prepared, 0, prepared.len, step);
        if (!step.err && !step.last && step.op == 0 && (step.kind & opkind::STRING) && step.len &&
            (prepared.ptr[step.start] == '\'' || prepared.ptr[step.start] == '"'))
            message = evalText(StrMake(prepared.ptr + step.start, step.len));
    }
    ErrorDetail(err::BADUSERDATA, message.isError() ? StrDesc{"", 0} : message);
    StrRelease(m);
    return err::BADUSERDATA;
}

ErrCode ScreenMove(bool forward) {
    ScreenWindow* w;
    Screen* s = currentScreen(w);
    if (!s || s->count == 0) return kNoMove;
    std::uint16_t cur = w->currentField;
    if (forward) {
        ErrCode e = ScreenAlarmTest(cur);
        if (e) return e;
    }
    // A section exists only when first is nonzero. Inside it, moves wrap; outside it, they stop at
    // the ends.
    bool inSection = s->first && cur >= s->first && cur <= s->last;
    int lo = inSection ? s->first : 1, hi = inSection ? s->last : s->count;
    int n = cur;
    bool wrapped = false;
    // At most count+1 steps are taken, and reaching the start field again ends the search, so a
    // section without another editable field leaves focus where it was.
    for (int steps = 0; steps <= s->count; ++steps) {
        n += forward ? 1 : -1;
        if (n > hi || n < lo) {
            if (!inSection) return kNoMove;
            // For example, with section 3..5 and the current field 5, moving forward gives n=6,
            // which wraps to 3; if field 3 is editable it gets focus and SCRSTAT bit 16 is set.
            n = n > hi ? lo : hi;
            wrapped = true;
        }
        if (n == cur) break;
        if (editable(s, static_cast<std::uint16_t>(n))) {
            // The flag is written on every successful move, so a move that does not wrap clears
            // it.
            sysFlag(SysVar::SCRSTAT, kWrapped, wrapped);
            focusField(*w, static_cast<std::uint16_t>(n));
            return 0;
        }
    }
    return inSection ? 0 : kNoMove;
}

ErrCode ScreenConfirm() {
    ScreenWindow* w;
    Screen* s = currentScreen(w);
    if (!s) return err::SCREENSTRUCTERR;
    // Confirmation reports its last key as 0.
    sysSet(SysVar::LASTKEY, 0);
    StrMarkT m = StrMark();
    StrDesc text = ScreenOptionText(s->options, param::ON_CONFIRM);
    if (text.isError()) {
        ErrCode e = StrError(text);
        StrRelease(m);
        return e;
    }
    // Only an ON_CONFIRM$ text longer than 8 characters that starts with "SCRBACK=" in any case
    // counts. The raw values buffer of totalLength characters is assigned only when the named
    // variable is a string variable.
    if (text.len > 8 && StrUpper(StrMid(text, 0, 8)).view() == "SCRBACK=") {
        StrDesc var = StrTrim(StrMid(text, 8));
        if (varClassify(var) == VarKind::STRING) {
            ErrCode e = varAssignText(var, StrMake(w->values, s->totalLength), true);
            if (e) {
                StrRelease(m);
                return e;
            }
        }
    }
    if (OutputActive()) {
        StrDesc line{"", 0};
        for (std::uint16_t i = 0; i < s->count; ++i) {
            // Every field is quoted and the fields are joined with commas, e.g. 'a','b'.
            StrDesc item = StrConcatN({StrView("'"), WinFieldValue(*w, s->fields[i]), StrView("'")});
            line = i == 0 ? item : StrConcatN({line, StrView(","), item});
        }
        ErrCode e = line.isError() ? StrError(line) : OutputLine(line);
        if (e) {
            StrRelease(m);
            return e;
        }
    }
    StrRelease(m);
    // The close handler receives TYPED+1 (25) as the confirming action.
    if (w->closeHandler) return w->closeHandler(scract::TYPED + 1);
    return ACT_CLOSE;
}

ErrCode ScreenCancel(bool closeBox) {
    ScreenWindow* w;
    Screen* s = currentScreen(w);
    if (!s) return err::SCREENSTRUCTERR;
    StrMarkT m = StrMark();
    StrDesc code = StrUnquote(StrTrim(ScreenOptionRaw(s->options, param::ON_CANCEL)));
    // ON_CANCEL$ is unquoted and evaluated; a result of 128 or more stops the cancellation, and
    // smaller results are ignored.
    ErrCode e = code.len ? evalErrors(code) : 0;
    StrRelease(m);
    if (e >= 128) return e;
    if (w->closeHandler) return w->closeHandler(closeBox ? scract::CLOSE_BOX : scract::CANCEL);
    // Without a handler, the close box gives 4, which ScreenDispatch closes on for CLOSE_BOX.
    // Otherwise the result is ACT_CLOSE (24), whose bit 8 closes the window.
    return closeBox ? 4 : ACT_CLOSE;
}

// Tries the window defaults first, then command actions, then the named actions, and last the
// moves of basicDefault.
ErrCode ScreenDefaultAction(std::uint16_t action) {
    ErrCode r = ScreenActionWinDefault(action);
    if (r != err::BADINPUTDATA) return r;
    ScreenWindow* w;
    Screen* s = currentScreen(w);
    if (!s) return err::SCREENSTRUCTERR;
    if (std::uint16_t n = ActionCommand(action)) {
        if (n == CMD_CONFIRM) return ScreenConfirm();
        // A window over a main file carries out the record commands on it.
        if (w->mainFile && !(w->flags & SWFLAG_PLAIN) && n <= kRecordCommands) return CaptureCommand(n);
        const ScreenField* f = ScreenFieldAt(s, w->currentField);
        // A page key on a field with UPD$ refreshes the fields it names. Bit 64 is set only while
        // the refresh runs; bit 16 stays set afterwards.
        if (KeyIsPage(sysGet(SysVar::LASTKEY)) && f && f->upd.len) {
            sysFlag(SysVar::SCRSTAT, kPageRun | kWrapped, true);
            StrScope scope;
            ErrCode e = ScreenFieldsRefresh(storereq::PAGE, FieldOption(s, f->upd));
            sysFlag(SysVar::SCRSTAT, kPageRun, false);
            if (e) return e;
        }
        return 0;
    }
    switch (action) {
        case scract::HELP: {
            // The application's help handler, given HELP$ and the current field.
            TaskHandler help = TaskHandlerGet(TaskKind::Help);
            if (!help) return 0;
            StrScope scope;
            StrDesc topic = ScreenOptionText(s->options, param::HELP);
            if (topic.isError()) return StrError(topic);
            // The handler receives "topic,field", e.g. "CUST,2" for HELP$ "CUST" on field 2.
            StrDesc arg = StrFormat(1024, StrView("%s,%i"), topic, static_cast<int>(w->currentField));
            return arg.isError() ? StrError(arg) : help(arg);
        }
        case scract::CLOSE_BOX: {
            int k = sysGet(SysVar::LASTKEY);
            // LASTKEY 3 makes ScreenDispatch skip storing the input's text on focus out.
            if (KeyClass(k) != keyclass::FORWARD && k != 32) sysSet(SysVar::LASTKEY, 3);
            return ScreenCancel(true);
        }
        case scract::CANCEL: return ScreenCancel(false);
        case scract::BAD_DATA: ErrorShow(err::BADUSERDATA); return 0;
        case scract::FOCUS_IN: {
            ErrCode e = runPending(*w);
            return e;
        }
        default: break;
    }
    r = basicDefault(action);
    if (r == ACT_CONFIRM) return ScreenConfirm();
    // An ALARM$ failure is shown here and swallowed, and unhandled actions give 0.
    if (r == err::BADUSERDATA) {
        ErrorShow(r);
        return 0;
    }
    if (r == err::BADINPUTDATA) return 0;
    return r;
}

ErrCode ScreenAction(std::uint16_t action) {
    ScreenWindow* w = ScreenWindowCurrent();
    if (!w) return err::SCREENSTRUCTERR;
    if (!w->actionHandler || (w->flags & SWFLAG_PLAIN)) {
        // Without handlers, an unhandled action returns BADINPUTDATA to the caller.
        ErrCode r = basicDefault(action);
        return r == ACT_CONFIRM ? ScreenConfirm() : r;
    }
    ErrCode r = w->actionHandler(action);
    // Bit 2 is cleared from handler results below 122.
    if (r < 122) r &= static_cast<ErrCode>(~2);
    // While the result is 0, the next handler may chain another action for the key map in force. A
    // negative answer stops the chain, and at most 64 actions are chained.
    for (int guard = 0; r == 0 && w->nextHandler && guard < 64; ++guard) {
        int next = w->nextHandler(sysGet(SysVar::KEYMAP), action);
        if (next < 0) break;
        action = static_cast<std::uint16_t>(next);
        r = w->actionHandler(action);
        if (r < 122) r &= static_cast<ErrCode>(~2);
    }
    return r;
}

ErrCode ScreenDispatch(std::uint16_t action, int control) {
    ScreenWindow* w;
    Screen* s = currentScreen(w);
    if (!s) return err::SCREENSTRUCTERR;
    // Input controls carry INPUT_ID_BASE + field number; any other control gives isInput false.
    int field = control - INPUT_ID_BASE;
    bool isInput = field >= 1 && field <= s->count;
    if (action == scract::FOCUS_IN && isInput) {
        std::uint16_t n = static_cast<std::uint16_t>(field);
        if (n != w->currentField) {
            // Leaving a field tests its ALARM$ first; on failure the error is shown and focus
            // returns to the field being left.
            ErrCode e = ScreenAlarmTest(w->currentField);
            if (e) {
                ScreenShowError(e);
                focusField(*w, w->currentField);
                return e;
            }
        }
        if (editable(s, n)) {
            w->currentField = n;
            sysSet(SysVar::CUREDFLD, static_cast<std::int16_t>(n));
            if (w->window) ws().selectAll(w->window, control);
            // The result of FOCUS_SCREEN is not used.
            ScreenAction(scract::FOCUS_SCREEN);
        }
        ErrCode e = ScreenAction(scract::FOCUS_IN);
        ScreenShowError(e);
        return e;
    }
    int last = sysGet(SysVar::LASTKEY);
    if (action == scract::FOCUS_OUT) {
        // Navigation keys are skipped here because their text is stored further down, before the
        // action runs.
        if (!isInput || (KeyIsNavigation(last) || last == 3)) return 0;
        ErrCode e = ScreenFieldFromInput(static_cast<std::uint16_t>(field));
        ScreenShowError(e);
        return e;
    }
    if (KeyIsNavigation(last) && last != 3) {
        ErrCode e = ScreenFieldFromInput(w->currentField);
        if (e) {
            ScreenShowError(e);
            return e;
        }
    }
    ErrCode r = ScreenAction(action);
    // The current window is fetched again because the action may have changed it.
    w = ScreenWindowCurrent();
    if (w && r < 128 && ((r & 8) || (action == scract::CLOSE_BOX && r == 4))) {
        w->result = r;
        closeWindow(*w);
    }
    // Clears the close flags from the returned code, so ACT_CLOSE (24) returns as 0.
    if (r < 128) r &= static_cast<ErrCode>(~(4 | 8 | 16));
    ScreenShowError(r);
    return r;
}

StrDesc ScreenTypedCommand() { return StrMake(g_typed, g_typedLen); }

// Returns true when the event is consumed and false to let the window's default processing go on.
// The event's window becomes the current screen window first.
bool ScreenWinProc(void* ctx, const platform::Event& ev) {
    (void)ctx;
    std::int16_t index = ScreenWindowByHandle(ev.window);
    ScreenWindow* w = ScreenWindowAt(index);
    if (!w) return false;
    ScreenWindowSelect(index);
    StrScope scope;
    switch (ev.kind) {
        case platform::EventKind::Key: {
            if (w->typing) {
                // A printable key without Ctrl returns false so that its Char event follows and is
                // collected.
                bool printable = ev.key == platform::vk::SPACE || (ev.key >= 0x30 && ev.key <= 0x5A) ||
                                 (ev.key >= 0x60 && ev.key <= 0x6F) || (ev.key >= 0xBA && ev.key <= 0xE2);
                if (printable && !ev.ctrl) return false;  // its character follows
                if (ev.key == 0x10 || ev.key == 0x11 || ev.key == 0x12) return false;  // modifiers alone
                // Any other key ends typing and dispatches TYPED for the collected text.
                w->typing = false;
                ScreenDispatch(scract::TYPED, ev.id);
                return true;
            }
            // Ctrl+] starts collecting a typed command.
            if (ev.ctrl && ev.key == platform::vk::OEM_6) {
                w->typing = true;
                g_typedLen = 0;
                return true;
            }
            int lk = LogicalKey(ev.key, ev.shift, ev.ctrl);
            sysSet(SysVar::LASTKEY, static_cast<std::int16_t>(lk));
            if (lk == lkey::OTHER) return false;  // typing: the control handles it
            if (ev.id == OK_BUTTON_ID) {
                // On the OK button, Enter confirms and Esc cancels; other keys go through the key
                // map.
                if (lk == lkey::ENTER) ScreenDispatch(CommandAction(CMD_CONFIRM), ev.id);
                else if (lk == lkey::ESC) ScreenDispatch(scract::CANCEL, ev.id);
                else if (std::uint16_t a = KeyMapAction(sysGet(SysVar::KEYMAP), lk)) ScreenDispatch(a, ev.id);
                return true;
            }
            std::uint16_t a = KeyMapAction(sysGet(SysVar::KEYMAP), lk);
            if (a) ScreenDispatch(a, ev.id);
            return true;
        }
        case platform::EventKind::Char:
            if (!w->typing) return false;
            // A control character (below 32), such as Enter, ends typing and dispatches TYPED.
            if (static_cast<unsigned char>(ev.key) >= 32) {
                if (g_typedLen < sizeof g_typed) g_typed[g_typedLen++] = static_cast<char>(ev.key);
                return true;
            }
            w->typing = false;
            ScreenDispatch(scract::TYPED, ev.id);
            return true;
        case platform::EventKind::FocusIn:
            // Focus events of the window itself (identifier 0) are ignored.
            if (ev.id) ScreenDispatch(scract::FOCUS_IN, ev.id);
            return false;
        case platform::EventKind::FocusOut:
            if (ev.id) ScreenDispatch(scract::FOCUS_OUT, ev.id);
            return false;
        case platform::EventKind::Command: {
            // A command is not a key, so LASTKEY is set to OTHER before dispatching.
            sysSet(SysVar::LASTKEY, lkey::OTHER);
            std::uint16_t a = ActionOfCommand(ev.id);
            if (a) ScreenDispatch(a, ev.id);
            return false;
        }
        case platform::EventKind::Close:
            ScreenDispatch(scract::CLOSE_BOX, 0);
            return false;
        case platform::EventKind::Activated:
            ScreenDispatch(scract::REACTIVATED, 0);
            return false;
        case platform::EventKind::Destroyed:
            // The window is already gone, so it is only marked closed; WinClose is not called.
            w->window = 0;
            w->closed = true;
            return false;
        default: return false;
    }
}

}  // namespace rt
