/*
 * Runs a modal input dialog built from a field specification and turns the answers into a comma
 * values list and an "&&" condition. ScreenAccept opens the window, builds and opens the screen
 * and calls ScreenDefaultsSet to fill it. It then either feeds a replay line through
 * ScreenReplayLine or runs the window modally, and finally calls ScreenResultsCollect with the
 * last key. The values list is stored in the work area's dialog entry, and remember empties that
 * entry whenever a different specification arrives, so repeating the same dialog offers the
 * previous answers as defaults.
 */
#include "screens/accept.h"

#include "core/errors.h"
#include "core/lists.h"
#include "core/strarea.h"
#include "core/strfuncs.h"
#include "core/strstack.h"
#include "lang/eval.h"
#include "lang/masks.h"
#include "lang/params.h"
#include "lang/varstore.h"
#include "platform/platform.h"
#include "screens/actions.h"
#include "screens/fieldstore.h"
#include "screens/keys.h"
#include "screens/screenopts.h"
#include "screens/screenwin.h"
#include "shell/replay.h"
#include "shell/winstack.h"

namespace rt {

namespace {

constexpr std::uint16_t kEmptyDateStays = 64;  // _AUXSTAT

// The remembered field specification, known by its length and hash.
std::uint64_t g_specHash = 0;
// No 16-bit length equals 0xFFFFFFFF, so after a reset the next specification always counts as
// new.
std::uint32_t g_specLen = 0xFFFFFFFF;

// 64-bit FNV-1a over the bytes; an empty text gives the offset basis.
std::uint64_t hashOf(StrDesc s) {
    std::uint64_t h = 1469598103934665603ull;
    for (std::uint16_t i = 0; i < s.len; ++i) h = (h ^ static_cast<unsigned char>(s.ptr[i])) * 1099511628211ull;
    return h;
}

// Remembers the text; a different text empties the remembered values.
void remember(StrDesc spec) {
    std::uint64_t h = hashOf(spec);
    // Hash and length must both match for the remembered values to stay.
    if (h == g_specHash && spec.len == g_specLen) return;
    g_specHash = h;
    g_specLen = spec.len;
    AreaSet(area::WORK, area::WORK_DIALOG, StrDesc{"", 0});
}

// Splits an operand that ends with a comparison operator.
void operandSplit(StrDesc item, StrDesc& operand, StrDesc& op) {
    // Strips the trailing run of "<", ">", "=" and "!": "AGE >=" gives operand "AGE" and op ">=",
    // and "NAME" gives op "".
    std::uint16_t n = item.len;
    while (n && (item.ptr[n - 1] == '<' || item.ptr[n - 1] == '>' || item.ptr[n - 1] == '=' || item.ptr[n - 1] == '!'))
        --n;
    operand = StrTrim(StrMid(item, 0, n));
    op = StrMid(item, n);
}

bool isQuoted(StrDesc s) { return s.len && (s.ptr[0] == '\'' || s.ptr[0] == '"'); }

// A quoted operand is text; one with a "{" field reference is text unless the field type is
// numeric; anything else follows the variable's classification.
bool operandIsText(StrDesc operand, char type) {
    if (isQuoted(operand)) return true;
    if (StrFindChar(operand, 0, '{', false) != STR_NPOS) return !typeIsNumeric(type);
    return varClassify(operand) == VarKind::STRING;
}

// Accepts only a plain variable name: not quoted, not starting with a digit, "-", "." or "(",
// without a field reference, operator, separator or blank, and classified as a variable.
bool assignable(StrDesc operand) {
    if (operand.len == 0 || isQuoted(operand)) return false;
    char c = operand.ptr[0];
    if ((c >= '0' && c <= '9') || c == '-' || c == '.' || c == '(') return false;
    if (StrFindChar(operand, 0, '{', false) != STR_NPOS) return false;
    for (std::uint16_t i = 0; i < operand.len; ++i)
        if (StrFindChar(StrView("+-*/&|<>=!;, "), 0, operand.ptr[i], true) != STR_NPOS) return false;
    return varClassify(operand) != VarKind::INVALID;
}

// v in single quotes, or double quotes when it holds a single one.
StrDesc quoted(StrDesc v) {
    bool single = StrFindChar(v, 0, '\'', true) != STR_NPOS;
    bool dbl = StrFindChar(v, 0, '"', true) != STR_NPOS;
    if (single && dbl) return StrErrorValue(err::BADINPUTDATA);
    StrDesc q = StrView(single ? "\"" : "'");
    return StrConcatN({q, v, q});
}

// Releases everything pushed since m, so no partial result survives, and returns a result carrying
// only the code.
ScreenResult failed(StrMarkT m, ErrCode code) {
    StrRelease(m);
    ScreenResult r;
    r.code = code;
    return r;
}

}  // namespace

// The next call to remember then treats any specification as new and empties the remembered
// values.
void ScreenRememberedReset() {
    g_specHash = 0;
    g_specLen = 0xFFFFFFFF;
}

ErrCode ScreenReplayLine(StrDesc line) {
    ScreenWindow* w = ScreenWindowCurrent();
    Screen* s = w ? ScreenAt(w->screen) : nullptr;
    if (!s) return err::SCREENSTRUCTERR;
    if (line.isError()) return StrError(line);
    // Item i of the comma list goes, trimmed and unquoted, into field i. An empty line stores
    // nothing, items beyond the field count are ignored, and the first store error stops.
    std::uint16_t items = line.len ? ListCount(line, ',') : 0;
    for (std::uint16_t i = 1; i <= items && i <= s->count; ++i) {
        StrMarkT m = StrMark();
        ErrCode e = ScreenFieldStore(storereq::TYPED, i, StrUnquote(StrTrim(ListItem(line, ',', i))));
        StrRelease(m);
        if (e) return e;
    }
    return 0;
}

ErrCode ScreenDefaultsSet(StrDesc spec) {
    ScreenWindow* w = ScreenWindowCurrent();
    Screen* s = w ? ScreenAt(w->screen) : nullptr;
    if (!s) return err::SCREENSTRUCTERR;
    StrMarkT m = StrMark();
    StrDesc norm = FieldSpecNormalize(spec);
    StrDesc fields, options;
    FieldSpecSplit(norm, fields, options);
    // Only the text before the first blank is searched for the field items.
    std::uint16_t blank = StrFindChar(fields, 0, ' ', false);
    if (blank != STR_NPOS) fields = StrMid(fields, 0, blank);
    StrDesc remembered = AreaGet(area::WORK, area::WORK_DIALOG);
    // A missing dialog entry (error value) counts as an empty list.
    if (StrPush(remembered.isError() ? StrDesc{"", 0} : remembered)) {
        StrRelease(m);
        return err::OUTOFMEMORY;
    }
    remembered = StrTop();
    // The _AUXSTAT bit is set only while the defaults are stored, and its previous state is put
    // back even when a store fails.
    bool hadBit = sysTest(SysVar::AUXSTAT, kEmptyDateStays);
    sysFlag(SysVar::AUXSTAT, kEmptyDateStays, true);
    ErrCode e = 0;
    for (std::uint16_t i = 1; i <= s->count && !e; ++i) {
        StrMarkT fm = StrMark();
        StrDesc item = StrTrim(ListItem(FieldSpecField(fields, i), ':', 4));
        // Item 4 of the field's ":" specification is evaluated as the default; when it is empty,
        // item i of the remembered values is used.
        StrDesc value = item.len ? evalText(item) : StrUnquote(StrTrim(ListItem(remembered, ',', i)));
        e = value.isError() ? StrError(value) : ScreenFieldStore(storereq::TYPED, i, value);
        StrRelease(fm);
    }
    sysFlag(SysVar::AUXSTAT, kEmptyDateStays, hadBit);
    StrRelease(m);
    return e;
}

ScreenResult ScreenResultsCollect(StrDesc spec, int exitKey) {
    StrMarkT m = StrMark();
    ScreenResult r;
    // Ctrl+End is reported as exit key 0; a key that KeyAccepts rejects means USERCANCELED.
    r.exitKey = static_cast<std::uint16_t>(exitKey == lkey::CTRL_END ? 0 : exitKey);
    if (!KeyAccepts(exitKey)) return failed(m, err::USERCANCELED);
    ScreenWindow* w = ScreenWindowCurrent();
    Screen* s = w ? ScreenAt(w->screen) : nullptr;
    if (!s) return failed(m, err::SCREENSTRUCTERR);
    StrDesc norm = FieldSpecNormalize(spec);
    StrDesc fields, options;
    FieldSpecSplit(norm, fields, options);
    StrDesc values{"", 0}, cond{"", 0};
    for (std::uint16_t i = 1; i <= s->count; ++i) {
        const ScreenField& f = s->fields[i - 1];
        StrDesc text = FieldSpecField(fields, i);
        // The operand comes from item 3, else item 1, else the field's name.
        StrDesc item3 = StrTrim(ListItem(text, ':', 3));
        if (item3.len == 0) item3 = StrTrim(ListItem(text, ':', 1));
        if (item3.len == 0) item3 = FieldName(s, f);  // fields given by FD$ alone
        StrDesc operand, op;
        operandSplit(item3, operand, op);
        if (operand.len == 0) return failed(m, err::BADINPUTDATA);
        StrDesc v = WinFieldValue(*w, f);
        bool isText = operandIsText(operand, f.type);
        // Every values item is quoted; for text operands the value is first trimmed of blanks and
        // tabs.
        StrDesc item = quoted(isText ? StrTrim(v, kBlankTab, 2) : v);
        if (item.isError()) return failed(m, StrError(item));
        StrDesc target = StrTrim(ListItem(text, ':', 5));
        // Without item 5, a bare operand that is a plain variable name receives the untrimmed
        // value.
        if (target.len == 0 && op.len == 0 && assignable(operand)) target = operand;
        if (target.len) {
            ErrCode e = varAssignText(target, v, false);
            if (e) return failed(m, e);
        }
        values = i == 1 ? item : StrConcatN({values, StrView(","), item});
        // A term is added only when there is an operator and the value is not blank. For example,
        // operand AGE, op ">=" and a numeric value " 30" give "AGE>=30", and a second term makes
        // "AGE>=30&&CITY='Rome'".
        if (op.len && StrTrim(v).len) {
            StrDesc value = isText ? quoted(v) : StrTrim(v, kBlankTab, 1);
            if (value.isError()) return failed(m, StrError(value));
            StrDesc term = StrConcatN({operand, op, value});
            cond = cond.len ? StrConcatN({cond, StrView("&&"), term}) : term;
        }
        if (values.isError()) return failed(m, StrError(values));
        if (cond.isError()) return failed(m, StrError(cond));
    }
    // The values become the remembered defaults and the condition the main condition; the values
    // are also written to the output when it is active.
    ErrCode e = AreaSet(area::WORK, area::WORK_DIALOG, values);
    if (!e) e = AreaSet(area::WORK, area::WORK_MAINCOND, cond);
    if (!e && OutputActive()) e = OutputLine(values);
    if (e) return failed(m, e);
    r.values = values;
    r.condition = cond;
    // Keeps both texts above the caller's mark while releasing the rest.
    StrKeep(m, {&r.values, &r.condition});
    return r;
}

ScreenResult ScreenAccept(StrDesc title, StrDesc spec) {
    StrMarkT m = StrMark();
    std::int16_t savedField = sysGet(SysVar::CUREDFLD);
    platform::WinHandle prevTop = WinTop();
    WinOpenSpec open;
    open.kind = winkind::DIALOGX;
    open.title = title.isError() ? StrDesc{"", 0} : title;
    open.proc = ScreenWinProc;
    platform::WinHandle h = 0;
    ErrCode e = WinCreate(open, h);
    // A window control error is tolerated: the dialog then runs without a window and ends as
    // cancelled.
    if (e && e != err::WINCONTROLERROR) return failed(m, e);
    if (e) h = 0;
    ScreenLayout layout = ScreenGeometryGet();
    // The layout override is cleared on every path once the screen is built or has failed.
    layout.left = 2;
    layout.top = 1;
    layout.extra = 2;
    LayoutOverrideSet(layout);

    ParsedSpec parsed;
    e = ScreenFieldsParse(spec, parsed);
    std::int16_t screen = NO_SCREEN, win = NO_SCREENWIN;
    if (!e) {
        StrDesc name = FieldSpecScreenName(parsed);
        e = name.isError() ? StrError(name)
                           : ScreenBuild(parsed, name, 0, static_cast<std::uint16_t>(layout.columns), screen);
    }
    ScreenParseFree(parsed);
    if (!e) {
        remember(spec);
        std::int32_t index = paramInt(param::INDEX);
        // The screen window opens at the INDEX parameter, or at 1 when that is not positive.
        e = ScreenWindowOpen(h, 0, static_cast<std::uint16_t>(index > 0 ? index : 1), StrDesc{"", 0}, win);
    } else if (screen != NO_SCREEN) {
        ScreenRelease(screen);
    }
    if (e) {
        if (h) WinClose(h);
        LayoutOverrideClear();
        return failed(m, e);
    }
    ScreenWindow* w = ScreenWindowAt(win);
    std::uint16_t columns = 25, rows = 1;
    ScreenWindowGeometry(*ScreenAt(w->screen), columns, rows);
    w->columns = columns;
    e = ScreenDrawLabels(*w);
    if (!e) e = ScreenSetWin(0);
    if (!e) e = ScreenDefaultsSet(spec);
    ScreenActionSet(ScreenDefaultAction, nullptr, nullptr);
    if (!e) e = ScreenWindowFinish(*w, columns, rows);
    LayoutOverrideClear();
    // Resets the last key so that a key pressed earlier is not taken as the dialog's answer.
    sysSet(SysVar::LASTKEY, lkey::OTHER);

    bool answered = false;
    // During replay, one line answers the dialog without showing it. A ConfirmScreen result of 122
    // or more fails, and a line that cannot be stored leaves Esc as the last key.
    if (!e && ReplayActive()) {
        StrMarkT lm = StrMark();
        StrDesc line;
        ErrCode r = ReplayLine(line);
        if (r == 0) {
            answered = true;
            e = ScreenReplayLine(line);
            if (!e) {
                ErrCode c = ScreenConfirm();
                if (c >= 122) e = c;
            } else {
                sysSet(SysVar::LASTKEY, lkey::ESC);
            }
        }
        StrRelease(lm);
    }
    if (!e && !answered) {
        if (h) {
            WinPush(h, win);
            Screen* s = ScreenAt(w->screen);
            // Focus starts on the first editable field.
            for (std::uint16_t n = 1; n <= s->count; ++n)
                if (s->fields[n - 1].flags & fflag::EDITABLE) {
                    w->currentField = n;
                    break;
                }
            platform::backend().showWindow(h, true);
            if (platform::backend().hasControl(h, INPUT_ID_BASE + w->currentField)) {
                platform::backend().setFocus(h, INPUT_ID_BASE + w->currentField);
                platform::backend().selectAll(h, INPUT_ID_BASE + w->currentField);
            }
            WinModalRun(h);
        } else {
            sysSet(SysVar::LASTKEY, lkey::ESC);
            ScreenWindowSelect(win);
            ScreenCancel(false);
        }
    }
    // The handle is cleared before the window is closed.
    w = ScreenWindowAt(win);
    if (w && w->window) {
        platform::WinHandle still = w->window;
        w->window = 0;
        WinClose(still);
    }
    // The window that was on top before is enabled and activated again.
    if (prevTop) {
        platform::backend().setEnabled(prevTop, true);
        platform::backend().activate(prevTop);
    }
    ScreenResult result;
    if (e) {
        result.code = e;
    } else {
        ScreenWindowSelect(win);
        // Results are collected only when no step failed, with the dialog's screen window
        // selected.
        result = ScreenResultsCollect(spec, sysGet(SysVar::LASTKEY));
    }
    // The screen window is closed and the edited field number restored whether or not collection
    // succeeded.
    ScreenWindowClose(win);
    sysSet(SysVar::CUREDFLD, savedField);
    if (result.code) return failed(m, result.code);
    StrKeep(m, {&result.values, &result.condition});
    return result;
}

}  // namespace rt
