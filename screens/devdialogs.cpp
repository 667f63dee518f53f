#include "screens/devdialogs.h"

#include "core/lists.h"
#include "core/messages.h"
#include "core/paths.h"
#include "core/strfuncs.h"
#include "core/strstack.h"
#include "data/dictionary.h"
#include "datafile/datafile.h"
#include "lang/sysvars.h"
#include "lang/varstore.h"
#include "screens/accept.h"
#include "shell/filedialog.h"
#include "shell/replay.h"

namespace rt {

namespace {

LimitsReportRun g_limitsRun = nullptr;

bool same(StrDesc a, const char* b) { return !a.isError() && a.view() == std::string_view(b); }

// The device's position in the list (1-based), 0 when not in it.
std::uint16_t deviceIndex(StrDesc device) {
    if (device.isError()) return 0;
    return ListIndexOf(StrView(DEVDIALOG_DEVICES), StrUpper(StrTrim(device)), ',');
}

// True when `view` starts with a yes letter (the first item of "0011").
bool isYes(StrDesc view) {
    if (view.isError() || view.len == 0) return false;
    StrDesc yes = ListItem(MsgText(StrView("0011")), ',', 1);
    if (yes.isError() || yes.len == 0) yes = StrView("Yy");
    return yes.view().find(view.ptr[0]) != std::string_view::npos;
}

// A file dialog's filter flags: "0067" for PDF files, "0068" for text files.
constexpr std::uint16_t FILTER_PDF = 10, FILTER_TEXT = 11;

// The qualifier's item of "0080" for the operator ending `target`: 0 when
// it ends with none.
std::uint16_t qualifierOf(StrDesc target) {
    std::string_view t = target.isError() ? std::string_view() : target.view();
    while (!t.empty() && (t.back() == ' ' || t.back() == '\t')) t.remove_suffix(1);
    const struct {
        const char* op;
        std::uint16_t item;
    } ops[] = {{">=", 4}, {"<=", 5}, {"<>", 6}, {"==", 3}, {">", 1}, {"<", 2}};
    for (const auto& o : ops)
        if (t.ends_with(o.op)) return o.item;
    return 0;
}

// The data-file reference a label item names ('CLIENT{CODE}'), or false.
bool labelReference(StrDesc item, FieldRef& ref, ErrCode& e) {
    StrDesc t = StrTrim(item);
    if (t.isError() || t.len < 2 || (t.ptr[0] != '\'' && t.ptr[0] != '"')) return false;
    StrDesc inner = StrTrim(StrUnquote(t));
    if (inner.isError() || inner.len < 3 || inner.ptr[0] == '{' || inner.ptr[inner.len - 1] != '}') return false;
    if (StrFindChar(inner, 0, '{', false) == STR_NPOS) return false;
    e = fieldRefer(inner, ref);
    return true;
}

}  // namespace

StrDesc LimitsSpecLabels(StrDesc spec) {
    if (spec.isError()) return spec;
    StrMarkT m = StrMark();
    StrDesc words = MsgText(StrView("0080"));
    if (!words.isError() && words.len == 0)
        words = StrView("(Bigger than),(Smaller than),(Equal to),(From),(To)  ,(No Equal to)");
    StrDesc out = StrView("");
    std::uint16_t count = ListCount(spec, ',');
    for (std::uint16_t i = 1; i <= count; ++i) {
        StrDesc field = ListItem(spec, ',', i);
        FieldRef ref;
        ErrCode e = 0;
        if (ListCount(field, ':') >= 2 && labelReference(ListItem(field, ':', 1), ref, e)) {
            if (e) return StrReturn(m, StrErrorValue(e));
            std::uint16_t q = qualifierOf(ListItem(field, ':', 3));
            if (!q && i == 1) q = 4;
            if (!q && i == 2) q = 5;
            StrDesc label = fieldName(ref.file, ref.field);
            if (q) label = StrConcatN({label, StrView(" "), ListItem(words, ',', q)});
            label = StrConcatN({StrView("'"), label, StrView(":'")});
            std::uint16_t cut = StrFindChar(field, 0, ':', false);
            field = StrConcat(label, StrMid(field, cut));
        }
        out = i == 1 ? field : StrConcatN({out, StrView(","), field});
        if (out.isError()) break;
    }
    return StrReturn(m, out);
}

unsigned DeviceControlMask(StrDesc device) {
    StrMarkT m = StrMark();
    std::uint16_t i = deviceIndex(device);
    StrRelease(m);
    if (i >= 1 && i <= 7) return 0x1C;  // CON, LPT1-LPT6
    if (i == 8 || i == 9) return 0x3C;  // PDF, TXT
    if (i == 10 || i == 11) return 0x1F;  // COM1:, COM2:
    return 0;  // DEV, WINPRN
}

bool DeviceHasPrinterMap(StrDesc device) {
    StrMarkT m = StrMark();
    std::uint16_t i = deviceIndex(device);
    StrRelease(m);
    return i >= 2 && i <= 7;
}

StrDesc DeviceTextBuild(const DeviceChoice& c) {
    StrMarkT m = StrMark();
    StrDesc name = StrUpper(StrTrim(c.device));
    if (name.isError()) return StrReturn(m, name);
    if (name.len == 0) return StrReturn(m, StrView(""));
    StrDesc text = name;
    if (same(name, "COM1:") || same(name, "COM2:")) {
        StrDesc speed = StrTrim(c.speed);
        if (!speed.isError() && speed.len == 0) speed = ListItem(StrView(DEVDIALOG_SPEEDS), ',', 1);
        StrDesc line = StrTrim(c.line);
        if (!line.isError() && line.len == 0) line = ListItemValue(StrView(DEVDIALOG_LINE_SETTINGS), ',', 1);
        text = StrConcatN({name, speed, StrView(","), StrUnquote(line)});
    } else if (same(name, "PDF") || same(name, "TXT")) {
        if (isYes(c.view)) {
            text = TempFileName(name);
        } else {
            text = FileDialog(true, same(name, "PDF") ? FILTER_PDF : FILTER_TEXT);
            if (!text.isError() && text.len == 0) return StrReturn(m, StrView(""));
        }
    }
    const struct {
        const char* option;
        StrDesc value;
    } options[] = {{" /LP:", c.lines}, {" /WD:", c.width}, {" /ST:", c.step}, {" /VW:", c.view}};
    for (const auto& o : options) {
        StrDesc v = StrTrim(o.value);
        if (!v.isError() && v.len) text = StrConcatN({text, StrView(o.option), v});
    }
    return StrReturn(m, text);
}

StrDesc DeviceAsk(StrDesc current) {
    (void)current;
    StrMarkT m = StrMark();
    StrDesc answer = StrView("");
    bool answered = false;
    if (ReplayActive()) {
        StrDesc line;
        if (ReplayLine(line) == 0) {
            answer = StrUnquote(StrTrim(line));
            answered = true;
        }
    }
    // The windowed dialog is not built yet: without a replayed answer the
    // question is cancelled.
    if (!answered) return StrReturn(m, StrView(""));
    if (answer.isError()) return StrReturn(m, answer);
    if (OutputActive()) {
        if (ErrCode e = OutputLine(answer)) return StrReturn(m, StrErrorValue(e));
    }
    return StrReturn(m, answer);
}

StrDesc DeviceSelect(StrDesc current) {
    StrMarkT m = StrMark();
    sysSet(SysVar::SYSCOMPAT, static_cast<std::int16_t>(sysGet(SysVar::SYSCOMPAT) | 128));
    for (;;) {
        StrDesc answer = DeviceAsk(current);
        if (answer.isError() || answer.len == 0) return StrReturn(m, answer);
        StrDesc name = StrUpper(StrTrim(ListItem(answer, ' ', 1)));
        if (!same(name, "DEV")) return StrReturn(m, answer);
        ScreenResult r = ScreenAccept(MsgText(StrView("0082")), StrView("'':'A50'"));
        if (r.code == err::USERCANCELED) continue;
        if (r.code) return StrReturn(m, StrErrorValue(r.code));
        StrDesc value = StrTrim(StrUnquote(StrTrim(ListItem(r.values, ',', 1))));
        if (!value.isError() && value.len == 0) continue;
        return StrReturn(m, value);
    }
}

void LimitsReportSet(LimitsReportRun run) { g_limitsRun = run; }

ErrCode LimitsAsk(StrDesc spec, unsigned flags, void* run, DeviceHook hook) {
    StrMarkT m = StrMark();
    StrDesc condition = StrView("");
    if (!spec.isError() && spec.len && !(flags & LIMITS_NO_QUESTIONS)) {
        StrDesc labelled = LimitsSpecLabels(spec);
        if (labelled.isError()) {
            StrRelease(m);
            return StrError(labelled);
        }
        ScreenResult r = ScreenAccept(MsgText(StrView("0081")), labelled);
        if (r.code) {
            StrRelease(m);
            return r.code;
        }
        condition = r.condition;
    }
    ErrCode e = g_limitsRun ? g_limitsRun(condition, run, hook) : err::OK;
    StrRelease(m);
    return e;
}

}  // namespace rt
