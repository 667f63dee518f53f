/*
 * Stores values into the fields of the current screen window and recomputes what depends on them.
 * ScreenFieldStore converts text by the field's type letter, shows it in the field's input
 * control, copies it into the window's value buffer and may write it to the main file's record.
 * When the value changed, or ALWAYS is asked, it calls runDependants. That function runs PERFORM$,
 * the field's refresh list and the closure of refresh lists, each through ScreenFieldCompute and
 * then ScreenFieldStore, so stores nest and g_depth counts the nesting. ScreenAcceptExpand and
 * ScreenValues turn _ACCEPT$ and _ACCEPT# references into literals of current values.
 */
#include "screens/fieldstore.h"

#include <cstring>

#include "core/errors.h"
#include "core/lists.h"
#include "core/messages.h"
#include "core/strfuncs.h"
#include "core/strstack.h"
#include "data/record.h"
#include "datafile/datafile.h"
#include "lang/eval.h"
#include "lang/masks.h"
#include "lang/numbers.h"
#include "lang/varstore.h"
#include "platform/platform.h"
#include "screens/screenwin.h"

namespace rt {

namespace {

// Each nested ScreenFieldStore raises g_depth. At 24 the store refuses with LOOPFAILURE, which
// ends a cycle such as A refreshing B and B refreshing A.
constexpr int kMaxDepth = 24;  // nesting of dependants (a cycle of refresh lists stops here)
int g_depth = 0;

// Keeps g_depth balanced on every return path of ScreenFieldStore once the guard exists, including
// early error returns.
struct DepthGuard {
    DepthGuard() { ++g_depth; }
    ~DepthGuard() { --g_depth; }
};

// All four must hold: a window, an input control for the field, type letter L, and bit 16 of
// AUXSTAT. Otherwise an L field is read and written through its text input.
bool isCheckBox(const ScreenWindow& w, std::uint16_t n) {
    return w.window && platform::backend().hasControl(w.window, INPUT_ID_BASE + n) &&
           ScreenAt(w.screen)->fields[n - 1].type == 'L' && sysTest(SysVar::AUXSTAT, 16);
}

// Field number of an item of a name list: a field name or a number.
std::uint16_t fieldOfItem(const Screen* s, StrDesc item) {
    // Names are tried before numbers, so a field whose name is a digit string wins. Only plain
    // digits count: with 5 fields "3" gives 3, while "0", "7" and "-2" give 0, which callers treat
    // as no field.
    item = StrUnquote(StrTrim(item));
    if (item.len == 0) return 0;
    if (std::uint16_t n = ScreenFieldByName(s, item)) return n;
    bool digits = true;
    for (std::uint16_t i = 0; i < item.len; ++i) digits = digits && item.ptr[i] >= '0' && item.ptr[i] <= '9';
    if (!digits) return 0;
    std::int32_t n = StrToInt(item);
    return n > 0 && n <= s->count ? static_cast<std::uint16_t>(n) : 0;
}

// The ')' closing the '(' at `open`, quotes and nesting passed over; t.len when none.
std::uint16_t closingParen(StrDesc t, std::uint16_t open) {
    // The '(' at open raises depth to 1, so the ')' that brings it back to 0 is its partner. For
    // "(a(b)c)" with open 0 the result is 6.
    int depth = 0;
    for (std::uint16_t i = open; i < t.len; ++i) {
        char c = t.ptr[i];
        if (c == '\'' || c == '"') {
            const void* q = std::memchr(t.ptr + i + 1, c, t.len - i - 1u);
            // An unclosed quote ends the search as if no ')' existed.
            if (!q) return t.len;
            i = static_cast<std::uint16_t>(static_cast<const char*>(q) - t.ptr);
        } else if (c == '(') {
            ++depth;
        } else if (c == ')' && --depth == 0) {
            return i;
        }
    }
    return t.len;
}

// The literal that stands for _ACCEPT$(names) or _ACCEPT#(names) (pushed).
StrDesc acceptLiteral(const Screen* s, StrDesc names, bool number) {
    StrDesc list = StrUnquote(StrTrim(names));
    // If the first item names a field, the argument is taken as a literal list of names. Otherwise
    // it is evaluated, and its text is the list.
    if (!fieldOfItem(s, ListItem(list, ',', 1))) {
        // Not a name: the argument is an expression giving the names.
        list = evalText(names);
        if (list.isError()) return list;
    }
    StrDesc v = ScreenValues(list, number ? 5 : 1);
    if (v.isError()) return v;
    // A single numeric field gives a bare number. A negative one is wrapped so that it stays one
    // operand in the expression: -3 becomes (-3).
    if (number && ListCount(list, ',') == 1) {
        StrDesc n = numToText(textToNum(v));
        if (n.isError() || n.len == 0 || n.ptr[0] != '-') return n;
        return StrConcatN({StrView("("), n, StrView(")")});
    }
    // The value is quoted with ' unless it holds one, and then with ". With both characters it
    // cannot be quoted and is refused. Several fields of _ACCEPT# are also quoted, as one list.
    bool single = StrFindChar(v, 0, '\'', true) != STR_NPOS;
    if (single && StrFindChar(v, 0, '"', true) != STR_NPOS) return StrErrorValue(err::BADINPUTDATA);
    StrDesc q = StrView(single ? "\"" : "'");
    return StrConcatN({q, v, q});
}

ErrCode runDependants(ScreenWindow& w, Screen* s, std::uint16_t n, std::uint16_t request) {
    const ScreenField& f = s->fields[n - 1];
    // PERFORM$ runs first. Its codes below 128 are ignored; only codes from 128 stop the
    // dependants.
    if (f.perform.len) {
        StrScope scope;
        StrDesc perform = ScreenAcceptExpand(FieldOption(s, f.perform));
        ErrCode e = perform.isError() ? StrError(perform) : evalErrors(perform);
        if (e >= 128) return e;
    }
    StrDesc list = FieldOption(s, f.upd);
    // The own list is refreshed with REFRESH cleared, so those stores do not refresh their own
    // lists again; the other request bits pass through.
    if ((request & storereq::REFRESH) && list.len) {
        ErrCode e = ScreenFieldsRefresh(static_cast<std::uint16_t>(request & ~storereq::REFRESH), list);
        if (e) return e;
    }
    // The closure of refresh lists.
    bool in[SCREEN_MAX_FIELDS + 1] = {};
    std::uint16_t order[SCREEN_MAX_FIELDS];
    std::uint16_t count = 0;
    auto addList = [&](StrDesc names) {
        std::uint16_t k = ListCount(names, ',');
        for (std::uint16_t i = 1; i <= k; ++i) {
            std::uint16_t m = fieldOfItem(s, ListItem(names, ',', i));
            if (m && !in[m]) {
                in[m] = true;
                order[count++] = m;
            }
        }
    };
    if (request & storereq::PERFORM) addList(list);
    if (request & storereq::ALWAYS)
        for (std::uint16_t i = 1; i <= s->count; ++i)
            if ((s->fields[i - 1].flags & fflag::BOUND) && !in[i]) {
                in[i] = true;
                order[count++] = i;
            }
    // count grows while this loop runs, so the lists of fields added by a list are appended in
    // turn, giving a breadth-first closure.
    for (std::uint16_t i = 0; i < count; ++i) addList(FieldOption(s, s->fields[order[i] - 1].upd));
    // Nested stores drop FILEVALUE, PERFORM and REFRESH, so they start no dependants of their own.
    // For TYPED 0x76 this leaves 0x14, which is ASSIGN and TOFILE.
    std::uint16_t sub = static_cast<std::uint16_t>(request & ~(storereq::FILEVALUE | storereq::PERFORM | storereq::REFRESH));
    for (std::uint16_t i = 0; i < count; ++i) {
        // Each computed value is released before the next one, so the string stack does not grow
        // with the closure.
        StrMarkT m = StrMark();
        StrDesc v = ScreenFieldCompute(sub, order[i]);
        ErrCode e = v.isError() ? StrError(v) : ScreenFieldStore(sub, order[i], v);
        StrRelease(m);
        if (e) return e;
    }
    (void)w;
    return 0;
}

}  // namespace

ErrCode ScreenFieldStore(std::uint16_t request, std::uint16_t n, StrDesc text) {
    ScreenWindow* w = ScreenWindowCurrent();
    Screen* s = w ? ScreenAt(w->screen) : nullptr;
    ScreenField* f = ScreenFieldAt(s, n);
    if (!f) return err::BADINPUTDATA;
    // A field whose specification failed to parse keeps that code and refuses every store.
    if (f->status) return f->status;
    if (text.isError()) return StrError(text);
    if (g_depth >= kMaxDepth) return err::LOOPFAILURE;
    DepthGuard guard;
    StrMarkT m = StrMark();
    StrDesc stored;
    // Unconverted text is kept only when both the request and the field allow it; it is fitted as
    // type A to the store length.
    if ((request & storereq::RAW) && (f->flags & fflag::RAW)) {
        stored = fitWidth('A', text, f->storeLength);
    } else {
        // Text is cut to what may be typed; a number that does not fit is refused by the conversion.
        StrDesc typed = typeIsNumeric(f->type) || !f->editLength ? text : StrMid(text, 0, f->editLength);
        StrDesc t = StrTrim(typed);
        // An L field takes a trimmed "0" or "1" as it is. Other text goes through the type
        // letter's conversion.
        if (f->type == 'L' && t.len == 1 && (t.ptr[0] == '0' || t.ptr[0] == '1')) stored = fitWidth('L', t, f->storeLength);
        else stored = toStored(f->type, typed, f->storeLength);
    }
    if (stored.isError()) {
        ErrCode e = StrError(stored);
        StrRelease(m);
        return e;
    }
    // Show.
    if (w->window && platform::backend().hasControl(w->window, INPUT_ID_BASE + n)) {
        if (isCheckBox(*w, n)) {
            platform::backend().setChecked(w->window, INPUT_ID_BASE + n, StrToInt(stored) != 0);
        } else {
            StrDesc shown = toDisplay(f->type, stored, f->width);
            if (f->type != 'F') shown = StrTrim(shown, kBlankTab, 2);
            if (shown.isError() || !platform::backend().setText(w->window, INPUT_ID_BASE + n, shown.view())) {
                StrRelease(m);
                return err::WINCONTROLERROR;
            }
        }
    }
    char* slot = w->values + f->valueOffset;
    // Only the storeLength bytes at the field's offset are compared. Without ALWAYS, an unchanged
    // value is neither rewritten nor followed by its dependants.
    bool changed = std::memcmp(slot, stored.ptr, f->storeLength) != 0;
    if ((request & storereq::ALWAYS) || changed) std::memcpy(slot, stored.ptr, f->storeLength);
    ErrCode e = 0;
    // The record is written only for fields of the screen's main file, and this happens even when
    // the value is unchanged.
    if ((request & storereq::TOFILE) && (f->flags & fflag::MAINFILE)) e = setField(f->file, f->fileField, stored);
    StrRelease(m);
    if (e) return e;
    // storereq::PERFORM and REFRESH have the same bit values as fflag::PERFORM and REFRESH, so a
    // dependant step runs only when both the request and the field's flags ask for it.
    if (((request & storereq::ALWAYS) || changed) && (request & f->flags & (storereq::PERFORM | storereq::REFRESH)))
        e = runDependants(*w, s, n, request);
    return e;
}

StrDesc ScreenFieldCompute(std::uint16_t request, std::uint16_t n) {
    ScreenWindow* w = ScreenWindowCurrent();
    Screen* s = w ? ScreenAt(w->screen) : nullptr;
    ScreenField* f = ScreenFieldAt(s, n);
    if (!f) return StrErrorValue(err::BADINPUTDATA);
    StrMarkT m = StrMark();
    StrDesc v;
    bool bound = f->flags & fflag::BOUND;
    // Sources are tried in order: request 0 gives the window's value, SAVED the saved value,
    // FILEVALUE a bound field of the current file, ASSIGN the calculation, then (without RAW) a
    // field bound to another file, and otherwise the window's value. Under TYPED 0x76, a field
    // bound to the current file reads the file even when it has ASSIGN$.
    if (request == 0) v = WinFieldValue(*w, *f);
    else if (request & storereq::SAVED) v = WinFieldValue(*w, *f, true);
    else if ((request & storereq::FILEVALUE) && bound && f->file == currentFile())
        v = fitWidth(f->type, fieldValue(f->file, f->fileField), f->storeLength);
    else if ((request & storereq::ASSIGN) && (f->flags & fflag::ASSIGN))
        v = evalText(ScreenAcceptExpand(FieldOption(s, f->assign)));
    else if (!(request & storereq::RAW) && bound && f->file != currentFile())
        v = fitWidth(f->type, fieldValue(f->file, f->fileField), f->storeLength);
    else v = WinFieldValue(*w, *f);
    if (v.isError()) {
        // Message 0017 is filled with the field number and the calculation text, or the field's
        // name when there is no calculation, and is recorded with the failure code.
        ErrCode code = StrError(v);
        StrRelease(m);
        StrDesc what = f->assign.len ? FieldOption(s, f->assign) : FieldName(s, *f);
        StrDesc msg = StrFormat(512, MsgText(StrView("0017")), n, what);
        ErrorRecordSet(1, 0, code, 0);
        ErrorDetail(code, msg.isError() ? what : msg);
        StrRelease(m);
        return StrErrorValue(code);
    }
    if (StrPush(v)) return StrReturn(m, StrErrorValue(err::OUTOFMEMORY));
    return StrReturn(m, StrTop());
}

ErrCode ScreenFieldsRefresh(std::uint16_t request, StrDesc names) {
    ScreenWindow* w = ScreenWindowCurrent();
    Screen* s = w ? ScreenAt(w->screen) : nullptr;
    if (!s) return err::SCREENSTRUCTERR;
    std::uint16_t k = ListCount(names, ',');
    for (std::uint16_t i = 1; i <= k; ++i) {
        // Each lookup's temporaries are released at once. Names matching no field are skipped, and
        // the first refresh error stops the list.
        StrMarkT m = StrMark();
        std::uint16_t n = fieldOfItem(s, ListItem(names, ',', i));
        StrRelease(m);
        if (!n) continue;
        if (ErrCode e = ScreenFieldRefresh(request, n)) return e;
    }
    return 0;
}

ErrCode ScreenFieldRefresh(std::uint16_t request, std::uint16_t n) {
    StrMarkT m = StrMark();
    StrDesc v = ScreenFieldCompute(request, n);
    ErrCode e = v.isError() ? StrError(v) : ScreenFieldStore(request, n, v);
    StrRelease(m);
    return e;
}

ErrCode ScreenFieldFromInput(std::uint16_t n) {
    ScreenWindow* w = ScreenWindowCurrent();
    // A missing window or input control is not an error: nothing is read and 0 is returned. The
    // same holds for a field that is shown only (editMode 0).
    if (!w || !w->window || !platform::backend().hasControl(w->window, INPUT_ID_BASE + n)) return 0;
    Screen* s = ScreenAt(w->screen);
    ScreenField* f = ScreenFieldAt(s, n);
    if (!f || f->editMode == 0) return 0;
    StrMarkT m = StrMark();
    ErrCode e;
    if (isCheckBox(*w, n)) {
        bool on = platform::backend().checked(w->window, INPUT_ID_BASE + n);
        e = ScreenFieldStore(storereq::TYPED, n, StrView(on ? "1" : "0"));
    } else {
        std::string text = platform::backend().text(w->window, INPUT_ID_BASE + n);
        // Typed text is capped at 384 characters, then at the field's edit length when it has one.
        if (text.size() > 384) text.resize(384);
        if (f->editLength && text.size() > f->editLength) text.resize(f->editLength);
        e = StrPush(StrView(text));
        if (!e) e = ScreenFieldStore(storereq::TYPED, n, StrTop());
    }
    StrRelease(m);
    return e;
}

StrDesc ScreenValues(StrDesc names, int mode) {
    ScreenWindow* w = ScreenWindowCurrent();
    Screen* s = w ? ScreenAt(w->screen) : nullptr;
    StrMarkT m = StrMark();
    StrDesc out{"", 0};
    if (!s) return StrReturn(m, out);
    std::uint16_t k = ListCount(names, ',');
    for (std::uint16_t i = 1; i <= k; ++i) {
        std::uint16_t n = fieldOfItem(s, ListItem(names, ',', i));
        // One unknown name empties the whole result, not only its own item.
        if (!n) return StrReturn(m, StrDesc{"", 0});
        const ScreenField& f = s->fields[n - 1];
        StrDesc v = WinFieldValue(*w, f, mode == 2);
        // A blank L value reads "0", and mode 5 rewrites numeric values in number form.
        if (f.type == 'L' && StrTrim(v).len == 0) v = StrView("0");
        if (mode == 5 && typeIsNumeric(f.type)) v = numToText(textToNum(v));
        out = i == 1 ? v : StrConcatN({out, StrView(","), v});
        if (out.isError()) return StrReturn(m, out);
    }
    if (out.len && StrPush(out)) return StrReturn(m, StrErrorValue(err::OUTOFMEMORY));
    return StrReturn(m, out.len ? StrTop() : out);
}

StrDesc ScreenAcceptExpand(StrDesc text) {
    ScreenWindow* w = ScreenWindowCurrent();
    Screen* s = w ? ScreenAt(w->screen) : nullptr;
    if (!s || text.isError()) return text;
    StrMarkT m = StrMark();
    StrDesc out = text;
    // At most 64 references are replaced; any further ones stay in the text. Each pass searches
    // the rebuilt text from its start.
    for (int guard = 0; guard < 64; ++guard) {
        std::uint16_t at = StrFindOutsideQuotes(out, 0, "_ACCEPT$(");
        std::uint16_t atNum = StrFindOutsideQuotes(out, 0, "_ACCEPT#(");
        // The earlier of the two forms is taken; at >= out.len means neither form is left.
        bool number = atNum < at;
        if (number) at = atNum;
        if (at >= out.len) break;
        // Both forms have 8 characters before '(': for "X=_ACCEPT$(A)", at is 2 and open is 10.
        std::uint16_t open = static_cast<std::uint16_t>(at + 8);
        std::uint16_t close = closingParen(out, open);
        if (close >= out.len) break;  // the evaluator reports the missing ')'
        StrDesc lit = acceptLiteral(s, StrMid(out, open + 1, close - open - 1), number);
        if (lit.isError()) return StrReturn(m, lit);
        out = StrConcatN({StrMid(out, 0, at), lit, StrMid(out, close + 1)});
        if (out.isError()) return StrReturn(m, out);
    }
    // Text with nothing replaced is returned as given, without a copy.
    if (out.ptr == text.ptr) return StrReturn(m, text);
    if (StrPush(out)) return StrReturn(m, StrErrorValue(err::OUTOFMEMORY));
    return StrReturn(m, StrTop());
}

ErrCode ScreenFieldHook(StrDesc name, std::uint16_t mode, void* arg) {
    (void)arg;
    ScreenWindow* w = ScreenWindowCurrent();
    Screen* s = w ? ScreenAt(w->screen) : nullptr;
    std::uint16_t n = ScreenFieldByName(s, name);
    if (!n) return err::BADINPUTDATA;
    const ScreenField& f = s->fields[n - 1];
    VarKind kind = varClassify(name);
    // Reading pushes a number for numeric and integer names, and the stored text otherwise.
    if (mode == 1) {
        StrDesc v = WinFieldValue(*w, f);
        if (kind == VarKind::NUMBER || kind == VarKind::INTEGER) return numPush(textToNum(v));
        return StrPush(v);
    }
    if (mode == 5) {
        StrMarkT m = StrMark();
        StrDesc top = StrTop();
        std::int64_t num;
        bool numeric = kind == VarKind::NUMBER || kind == VarKind::INTEGER;
        // Writing takes the top of the string stack. For a numeric name whose text reads as a
        // number, it is rewritten in number form; otherwise it is stored as is. Either way it is
        // stored as typed input (0x76).
        StrDesc text = numeric && numRead(top, num) ? numToText(num) : top;
        ErrCode e = ScreenFieldStore(storereq::TYPED, n, text);
        StrRelease(m);
        return e;
    }
    return err::BADINPUTDATA;
}

}  // namespace rt
