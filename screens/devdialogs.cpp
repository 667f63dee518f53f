/*
 * Asks the questions a report needs before it prints: which output device to use and which range
 * of records to print. DeviceAsk takes the device text from an INPUT replay line or from a modal
 * dialog built by runDialog. The dialog's window procedure devDialogProc turns keys, clicks and
 * commands into confirm, which calls DeviceTextBuild. DeviceSelect adds the typed DEV escape on
 * top of DeviceAsk. LimitsAsk labels a limits FieldSpec through LimitsSpecLabels, shows it with
 * ScreenAccept and hands the condition to the step registered by LimitsReportSet. The dialog's
 * list and drop-down identifiers come from a shared slot table and are given back after every run.
 */
#include "screens/devdialogs.h"

#include <algorithm>
#include <string>
#include <vector>

#include "core/lists.h"
#include "core/messages.h"
#include "core/paths.h"
#include "core/strfuncs.h"
#include "core/strstack.h"
#include "data/dictionary.h"
#include "datafile/datafile.h"
#include "lang/sysvars.h"
#include "lang/varstore.h"
#include "platform/platform.h"
#include "screens/accept.h"
#include "shell/filedialog.h"
#include "shell/replay.h"
#include "shell/winstack.h"

namespace rt {

namespace {

// Set by LimitsReportSet; while it is null, LimitsAsk ends after its screen and returns 0.
LimitsReportRun g_limitsRun = nullptr;
// Set by DevicePrinterMapEditorSet; while it is null, the "Lpt Config" button has no effect.
PrinterMapEditor g_printerMap = nullptr;
// One flag per combo identifier COMBO_BASE + index; comboTake sets a flag and comboRelease clears
// it.
bool g_comboUsed[devdlg::COMBO_SLOTS] = {};

// Takes a free slot of the combo table: its identifier, 0 when full.
int comboTake() {
    // Scans from slot 0, so the lowest free identifier is reused first. With all 80 slots taken it
    // returns 0, and runDialog then does not create the window.
    for (int i = 0; i < devdlg::COMBO_SLOTS; ++i)
        if (!g_comboUsed[i]) {
            g_comboUsed[i] = true;
            return devdlg::COMBO_BASE + i;
        }
    return 0;
}
// Identifiers outside the table are ignored, including the 0 of a failed take, so runDialog can
// release all three identifiers without checking them.
void comboRelease(int id) {
    if (id >= devdlg::COMBO_BASE && id < devdlg::COMBO_BASE + devdlg::COMBO_SLOTS)
        g_comboUsed[id - devdlg::COMBO_BASE] = false;
}

// The items of a list as the window system's texts (unquoted).
std::vector<std::string> itemsOf(const char* list) {
    StrMarkT m = StrMark();
    std::vector<std::string> out;
    StrDesc l = StrView(list);
    // Each item is copied into a std::string before the mark is released, so the vector outlives
    // the string-stack temporaries.
    for (std::uint16_t i = 1, n = ListCount(l, ','); i <= n; ++i) out.push_back(StrUnquote(ListItem(l, ',', i)).str());
    StrRelease(m);
    return out;
}

// Length of the longest item in characters, 0 for an empty vector; it sizes the list, the
// drop-downs and the label column.
std::uint16_t longest(const std::vector<std::string>& items) {
    std::size_t n = 0;
    for (const std::string& s : items) n = std::max(n, s.size());
    return static_cast<std::uint16_t>(n);
}

// The digits of option `key` of a device text ("" when absent).
std::string optionDigits(StrDesc text, const char* key) {
    StrMarkT m = StrMark();
    std::string out;
    StrDesc present = StrConcat(StrView("/"), StrView(key));
    // The uppercased text must contain "/KEY" before the value is looked up. Only the digits of
    // the value found are kept, so "66X" yields "66"; a missing option or an error value yields
    // the empty string.
    if (StrFindText(StrUpper(text), present, true) != STR_NPOS) {
        StrDesc v = StrTrim(KeyValueFind(text, StrView(key), 3));
        if (!v.isError())
            for (char c : v.view())
                if (c >= '0' && c <= '9') out += c;
    }
    StrRelease(m);
    return out;
}

// Gathers one control description; style and limit default to 0 and items to none, which is what
// labels, buttons and edits are given.
platform::ControlSpec control(platform::ControlKind kind, int id, platform::Rect rect, std::string text,
                              unsigned style = 0, int limit = 0, std::vector<std::string> items = {}) {
    platform::ControlSpec c;
    c.kind = kind;
    c.id = id;
    c.rect = rect;
    c.text = std::move(text);
    c.style = style;
    c.limit = limit;
    c.items = std::move(items);
    return c;
}

// State shared by runDialog and the window procedure through the ctx pointer: the window, the
// three slot identifiers, the item lists shown, the answer, and done as the exit flag of the event
// loop.
struct DevDialog {
    platform::WinHandle window = 0;
    int listId = 0, speedId = 0, lineId = 0;
    std::vector<std::string> devices, speeds, lines;
    bool done = false;
    std::string answer;
};

// Bit i of DeviceControlMask for the selected device enables ids[i], in devctl order. For example,
// PDF gives 0x3C, which enables Lines, Width, Step and View and disables the speed and
// line-settings lists; the "Lpt Config" button follows DeviceHasPrinterMap.
void enableFor(DevDialog& d) {
    platform::Backend& ui = platform::backend();
    int row = ui.selection(d.window, d.listId);
    StrMarkT m = StrMark();
    StrDesc name = row >= 0 && row < static_cast<int>(d.devices.size()) ? StrView(d.devices[row]) : StrView("");
    unsigned mask = DeviceControlMask(name);
    bool printerMap = DeviceHasPrinterMap(name);
    StrRelease(m);
    const int ids[] = {d.speedId, d.lineId, devdlg::LINES, devdlg::WIDTH, devdlg::STEP, devdlg::VIEW};
    for (int i = 0; i < 6; ++i) ui.setControlEnabled(d.window, ids[i], (mask >> i) & 1);
    ui.setControlEnabled(d.window, devdlg::PRINTER_MAP, printerMap);
}

// Without a valid selection it shows message "0084" and leaves done unset, so the dialog stays
// open. Otherwise it reads all six option texts, enabled or not, builds the device text and ends
// the run; an error from DeviceTextBuild becomes the empty answer, the same as a cancel.
void confirm(DevDialog& d) {
    platform::Backend& ui = platform::backend();
    int row = ui.selection(d.window, d.listId);
    StrMarkT m = StrMark();
    if (row < 0 || row >= static_cast<int>(d.devices.size())) {
        MsgBox(MsgText(StrView("0084")), StrDesc{"", 0}, MSGBOX_INFO);
        StrRelease(m);
        return;
    }
    std::string texts[6];
    const int ids[] = {d.speedId, d.lineId, devdlg::LINES, devdlg::WIDTH, devdlg::STEP, devdlg::VIEW};
    for (int i = 0; i < 6; ++i) texts[i] = ui.text(d.window, ids[i]);
    DeviceChoice c;
    c.device = StrView(d.devices[row]);
    c.speed = StrView(texts[0]);
    c.line = StrView(texts[1]);
    c.lines = StrView(texts[2]);
    c.width = StrView(texts[3]);
    c.step = StrView(texts[4]);
    c.view = StrView(texts[5]);
    StrDesc text = DeviceTextBuild(c);
    d.answer = text.isError() ? std::string() : text.str();
    d.done = true;
    StrRelease(m);
}

// Returning true marks the event as handled. Escape and Close end the run with an empty answer;
// Enter, a double click on the list and the Ok command all confirm.
bool devDialogProc(void* ctx, const platform::Event& ev) {
    DevDialog& d = *static_cast<DevDialog*>(ctx);
    platform::Backend& ui = platform::backend();
    switch (ev.kind) {
    case platform::EventKind::Key: {
        const int key = LogicalKey(ev.key, ev.shift, ev.ctrl);
        if (key == lkey::ESC) {
            d.done = true;
            return true;
        }
        if (key == lkey::ENTER) {
            confirm(d);
            return true;
        }
        return false;
    }
    case platform::EventKind::Selected:
        // A selection change re-enables the options but returns false, leaving the event
        // unhandled.
        if (ev.id == d.listId) enableFor(d);
        return false;
    case platform::EventKind::DoubleClick:
        if (ev.id == d.listId) confirm(d);
        return true;
    case platform::EventKind::Command:
        if (ev.id == devdlg::OK) {
            confirm(d);
        } else if (ev.id == devdlg::PRINTER_MAP && g_printerMap) {
            int row = ui.selection(d.window, d.listId);
            // List rows 1 to 6 are LPT1 to LPT6, so the row number is the port number. Other rows,
            // and the editor's result, are ignored.
            if (row >= 1 && row <= 6) g_printerMap(static_cast<std::uint16_t>(row));
        }
        return true;
    case platform::EventKind::Close:
        d.done = true;
        return true;
    case platform::EventKind::Destroyed:
        // The window is already gone; clearing the handle keeps runDialog from destroying its
        // controls or closing it a second time.
        d.window = 0;
        d.done = true;
        return false;
    default:
        return false;
    }
}

// The row of the buttons: one row below the device list (a row per device
// and a few pixels of frame), so the list never runs into them.
int buttonRow(const DevDialog& d) {
    // With the 13 devices, listRows is 14, so the buttons sit on row 15; a list of 12 or fewer
    // devices keeps them on row 14.
    const int listRows = static_cast<int>(d.devices.size()) + 1;
    return std::max(14, listRows + 1);
}

// Creates the dialog's controls in character cells; false when one cannot be made.
bool layOut(DevDialog& d, StrDesc current, platform::Size cell, int left, int top) {
    platform::Backend& ui = platform::backend();
    StrMarkT m = StrMark();
    // The labels come from message "0083" when it has text, else from the built-in list. The View
    // edit starts with the first character of the first item of "0011", or Y.
    StrDesc labelText = MsgText(StrView("0083"));
    if (labelText.isError() || labelText.len == 0) labelText = StrView("Speed:,Parity:,Lines:,Width:,Step:,View:");
    std::vector<std::string> labels;
    for (std::uint16_t i = 1; i <= 6; ++i) labels.push_back(ListItem(labelText, ',', i).str());
    StrDesc yes = ListItem(MsgText(StrView("0011")), ',', 1);
    std::string yesLetter = !yes.isError() && yes.len ? std::string(1, yes.ptr[0]) : std::string("Y");
    StrRelease(m);
    // Columns are 1-based character cells. The labels start four cells right of the longest device
    // name and the inputs two cells after the longest label; WINPRN (6) and Parity: (7) give
    // labelCol 10 and inputCol 19.
    const int dl = longest(d.devices), ll = longest(labels);
    const int labelCol = dl + 4, inputCol = labelCol + ll + 2;
    // Converts a cell position and a width in cells to pixels relative to the client origin (left,
    // top); the height is always one cell.
    auto at = [&](int row, int col, int cells) {
        return platform::Rect{left + (col - 1) * cell.width, top + (row - 1) * cell.height, cells * cell.width,
                              cell.height};
    };
    bool ok = true;
    // Once a creation fails, ok stays false and the && skips every later createControl call.
    auto make = [&](platform::ControlSpec spec) { ok = ok && ui.createControl(d.window, spec); };
    platform::ControlSpec list = control(platform::ControlKind::ListBox, d.listId, at(1, 1, 0), "", 0, 0, d.devices);
    // The list gets explicit pixel sizes: one row per device plus 4 pixels in height, and the
    // longest name plus 20 pixels in width.
    list.rect.width = dl * cell.width + 20;
    list.rect.height = static_cast<int>(d.devices.size()) * cell.height + 4;
    make(list);
    platform::ControlSpec speed =
        control(platform::ControlKind::ComboBox, d.speedId, at(1, inputCol, 0), "", 0, 0, d.speeds);
    speed.rect.width = longest(d.speeds) * cell.width + 40;
    make(speed);
    platform::ControlSpec line =
        control(platform::ControlKind::ComboBox, d.lineId, at(3, inputCol, 0), "", 0, 0, d.lines);
    line.rect.width = longest(d.lines) * cell.width + 40;
    make(line);
    const int edits[] = {devdlg::LINES, devdlg::WIDTH, devdlg::STEP, devdlg::VIEW};
    const std::string values[] = {optionDigits(current, "LP"), optionDigits(current, "WD"),
                                  optionDigits(current, "ST"), yesLetter};
    // Lines, Width and Step accept up to 4 characters in 5 cells on rows 5, 7 and 9; View accepts
    // 1 character in 2 cells on row 11.
    for (int i = 0; i < 4; ++i) {
        make(control(platform::ControlKind::Edit, edits[i], at(5 + 2 * i, inputCol, i == 3 ? 2 : 5), values[i], 0,
                     i == 3 ? 1 : 4));
    }
    // The six labels go on the odd rows 1 to 11, beside the speed list, the line list and the four
    // edits.
    for (int i = 0; i < 6; ++i) make(control(platform::ControlKind::Label, 0, at(1 + 2 * i, labelCol, ll), labels[i]));
    const int bottom = buttonRow(d);
    make(control(platform::ControlKind::Button, devdlg::PRINTER_MAP, at(bottom, 1, 12), "Lpt Config"));
    make(control(platform::ControlKind::Button, devdlg::OK, at(bottom, inputCol, 6), "Ok", platform::style::Default));
    return ok;
}

// Runs the dialog; the answer, empty when cancelled.
std::string runDialog(StrDesc current) {
    platform::Backend& ui = platform::backend();
    // Without windows the question is cancelled and the answer is empty.
    if (!ui.windowsAvailable()) return {};
    DevDialog d;
    d.devices = itemsOf(DEVDIALOG_DEVICES);
    d.speeds = itemsOf(DEVDIALOG_SPEEDS);
    d.lines = itemsOf(DEVDIALOG_LINE_SETTINGS);
    d.listId = comboTake();
    d.speedId = comboTake();
    d.lineId = comboTake();
    const platform::Size cell = CellSize();
    const int left = 2 * cell.width, top = cell.height;
    // The 7 is the length of Parity:, the longest built-in label, since the window is sized before
    // layOut reads the labels.
    const int inputCol = longest(d.devices) + 4 + 7 + 2;  // label column + the longest label + 2
    // Four cells for the edits plus six for the Ok button: inputCol 19 gives 29 columns, and 13
    // devices give 15 rows.
    const int columns = inputCol + 4 + 6, rows = buttonRow(d);
    StrMarkT m = StrMark();
    WinOpenSpec spec;
    spec.kind = winkind::DEVSEL;
    spec.title = MsgText(StrView("0082"));
    spec.client = {left + columns * cell.width, top + (rows + 1) * cell.height};
    spec.proc = devDialogProc;
    spec.ctx = &d;
    // The window is created only when all three slot identifiers were obtained; WinCreate returns
    // 0 on success.
    bool made = d.listId && d.speedId && d.lineId && WinCreate(spec, d.window) == 0;
    StrRelease(m);
    // A layout failure or a window-stack failure closes the half-built window, and the answer
    // stays empty.
    if (made && (!layOut(d, current, cell, left, top) || WinPush(d.window) != 0)) {
        WinClose(d.window);
        made = false;
    }
    if (made) {
        const platform::WinHandle h = d.window;
        // The first device is selected and the controls are enabled for it before the window is
        // shown; events then run until done is set.
        ui.setSelection(h, d.listId, 0);
        enableFor(d);
        ui.showWindow(h, true);
        ui.setFocus(h, d.listId);
        ui.runUntil([&d] { return d.done; });
        // Only when the window still exists are the three combo controls destroyed and the window
        // closed.
        if (d.window) {
            ui.destroyControl(h, d.listId);
            ui.destroyControl(h, d.speedId);
            ui.destroyControl(h, d.lineId);
            WinClose(h);
        }
    }
    // Released on every path, including failures; a zero identifier is ignored.
    comboRelease(d.listId);
    comboRelease(d.speedId);
    comboRelease(d.lineId);
    return d.answer;
}

// Exact, case-sensitive comparison; callers uppercase the name first.
bool same(StrDesc a, const char* b) { return !a.isError() && a.view() == std::string_view(b); }

// The device's position in the list (1-based), 0 when not in it.
std::uint16_t deviceIndex(StrDesc device) {
    // The device is trimmed and uppercased first, so " lpt2" gives 3 and "pdf" gives 8.
    if (device.isError()) return 0;
    return ListIndexOf(StrView(DEVDIALOG_DEVICES), StrUpper(StrTrim(device)), ',');
}

// True when `view` starts with a yes letter (the first item of "0011").
bool isYes(StrDesc view) {
    // Any character of the first item of "0011" counts as yes; an empty or failed message falls
    // back to Y and y.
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
    // Trailing blanks are ignored. The two-character operators are checked first so that ">=" is
    // not read as ">"; "CODE>=" gives 4, the From word, and "CODE" gives 0.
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
    // The item must be quoted, and its unquoted text must end in '}', contain '{' and not begin
    // with it. Once that shape matches, the function returns true even if fieldRefer fails,
    // leaving the failure in e.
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
    // The built-in words replace the message only when it is empty.
    if (!words.isError() && words.len == 0)
        words = StrView("(Bigger than),(Smaller than),(Equal to),(From),(To)  ,(No Equal to)");
    StrDesc out = StrView("");
    std::uint16_t count = ListCount(spec, ',');
    for (std::uint16_t i = 1; i <= count; ++i) {
        StrDesc field = ListItem(spec, ',', i);
        FieldRef ref;
        ErrCode e = 0;
        // A field is relabelled only when it has at least two items and its first item is a
        // reference; a reference that fails aborts the whole call with its error value.
        if (ListCount(field, ':') >= 2 && labelReference(ListItem(field, ':', 1), ref, e)) {
            if (e) return StrReturn(m, StrErrorValue(e));
            std::uint16_t q = qualifierOf(ListItem(field, ':', 3));
            // Without an operator, the first field reads From (4) and the second To (5); later
            // fields get no qualifier.
            if (!q && i == 1) q = 4;
            if (!q && i == 2) q = 5;
            StrDesc label = fieldName(ref.file, ref.field);
            if (q) label = StrConcatN({label, StrView(" "), ListItem(words, ',', q)});
            // The label is quoted and ends in a colon, then replaces the field's first item while
            // everything from the first ':' on is kept. If fieldName gives Code, the first field
            // 'CLIENT{CODE}':N6 becomes 'Code (From):':N6.
            label = StrConcatN({StrView("'"), label, StrView(":'")});
            std::uint16_t cut = StrFindChar(field, 0, ':', false);
            field = StrConcat(label, StrMid(field, cut));
        }
        // Fields are rejoined with commas; the first error ends the loop and is returned.
        out = i == 1 ? field : StrConcatN({out, StrView(","), field});
        if (out.isError()) break;
    }
    return StrReturn(m, out);
}

unsigned DeviceControlMask(StrDesc device) {
    StrMarkT m = StrMark();
    std::uint16_t i = deviceIndex(device);
    StrRelease(m);
    // In devctl bits, 0x1C is Lines, Width and Step, 0x3C adds View, and 0x1F is speed, line
    // settings, Lines, Width and Step.
    if (i >= 1 && i <= 7) return 0x1C;  // CON, LPT1-LPT6
    if (i == 8 || i == 9) return 0x3C;  // PDF, TXT
    if (i == 10 || i == 11) return 0x1F;  // COM1:, COM2:
    return 0;  // DEV, WINPRN
}

bool DeviceHasPrinterMap(StrDesc device) {
    StrMarkT m = StrMark();
    std::uint16_t i = deviceIndex(device);
    StrRelease(m);
    // List positions 2 to 7 are LPT1 to LPT6; CON at position 1 has no printer map.
    return i >= 2 && i <= 7;
}

StrDesc DeviceTextBuild(const DeviceChoice& c) {
    StrMarkT m = StrMark();
    StrDesc name = StrUpper(StrTrim(c.device));
    if (name.isError()) return StrReturn(m, name);
    if (name.len == 0) return StrReturn(m, StrView(""));
    StrDesc text = name;
    // A COM port gets its speed and its unquoted line settings appended; with nothing chosen, the
    // first entries make COM1: into COM1:9600,N,8,1.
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
            // The file dialog's filter follows the device: PDF files for PDF, text files for TXT.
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
    StrMarkT m = StrMark();
    StrDesc answer = StrView("");
    bool answered = false;
    // A replay line that was read is the answer, trimmed and unquoted; when no line comes, the
    // dialog runs instead.
    if (ReplayActive()) {
        StrDesc line;
        if (ReplayLine(line) == 0) {
            answer = StrUnquote(StrTrim(line));
            answered = true;
        }
    }
    if (!answered) {
        std::string text = runDialog(current);
        // The dialog's std::string is pushed so that the answer sits on the string stack, like a
        // replay answer, and survives StrReturn.
        if (ErrCode e = StrPush(StrView(text))) return StrReturn(m, StrErrorValue(e));
        answer = StrTop();
    }
    if (answer.isError()) return StrReturn(m, answer);
    // An empty answer, which means cancelled, is returned without being written to OUTPUT.
    if (answer.len == 0) return StrReturn(m, answer);
    if (OutputActive()) {
        if (ErrCode e = OutputLine(answer)) return StrReturn(m, StrErrorValue(e));
    }
    return StrReturn(m, answer);
}

StrDesc DeviceSelect(StrDesc current) {
    StrMarkT m = StrMark();
    // Sets bit 128 of SYSCOMPAT before the first question and leaves it set.
    sysSet(SysVar::SYSCOMPAT, static_cast<std::int16_t>(sysGet(SysVar::SYSCOMPAT) | 128));
    for (;;) {
        StrDesc answer = DeviceAsk(current);
        if (answer.isError() || answer.len == 0) return StrReturn(m, answer);
        // Only the first word decides: any device other than DEV is the final answer.
        StrDesc name = StrUpper(StrTrim(ListItem(answer, ' ', 1)));
        if (!same(name, "DEV")) return StrReturn(m, answer);
        // Asks for one unlabelled 50-character text. Cancelling it or leaving it empty goes back
        // to the device dialog; any other error ends the question with that error.
        ScreenResult r = ScreenAccept(MsgText(StrView("0082")), StrView("'':'A50'"));
        if (r.code == err::USERCANCELED) continue;
        if (r.code) return StrReturn(m, StrErrorValue(r.code));
        StrDesc value = StrTrim(StrUnquote(StrTrim(ListItem(r.values, ',', 1))));
        if (!value.isError() && value.len == 0) continue;
        return StrReturn(m, value);
    }
}

void DevicePrinterMapEditorSet(PrinterMapEditor editor) { g_printerMap = editor; }

void LimitsReportSet(LimitsReportRun run) { g_limitsRun = run; }

ErrCode LimitsAsk(StrDesc spec, unsigned flags, void* run, DeviceHook hook) {
    StrMarkT m = StrMark();
    StrDesc condition = StrView("");
    // The screen is shown only for a non-empty spec when questions are allowed; otherwise the
    // condition stays empty.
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
    // The step runs before the mark is released, so the condition on the string stack is still
    // valid while it runs.
    ErrCode e = g_limitsRun ? g_limitsRun(condition, run, hook) : err::OK;
    StrRelease(m);
    return e;
}

}  // namespace rt
