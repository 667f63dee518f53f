// The questions asked before a report prints: which output device to use
// (the device dialog, its DEV escape to a typed device text) and which range
// of records to print (the limits screen).
//
// The dialogs take part in the INPUT replay: the device question takes the
// next line as the device text, the limits screen its values. Without
// windows and without replay both are cancelled.
#pragma once
#include <cstdint>

#include "core/errcode.h"
#include "core/strdesc.h"

namespace rt {

// The device texts the dialog offers, in order.
constexpr const char* DEVDIALOG_DEVICES = "CON,LPT1,LPT2,LPT3,LPT4,LPT5,LPT6,PDF,TXT,COM1:,COM2:,DEV,WINPRN";
constexpr const char* DEVDIALOG_SPEEDS = "9600,4800,2400,1200";
constexpr const char* DEVDIALOG_LINE_SETTINGS = "'N,8,1','N,7,1','O,8,1','O,7,1','N,8,2','N,7,2','O,8,2','O,7,2'";

// Bits of the controls a device enables, in the order speed, line
// settings, Lines, Width, Step, View.
namespace devctl {
constexpr unsigned SPEED = 0x01, LINE = 0x02, LINES = 0x04, WIDTH = 0x08, STEP = 0x10, VIEW = 0x20;
}
// The controls enabled for a device name of the list (0 for DEV, WINPRN
// and names not in the list).
unsigned DeviceControlMask(StrDesc device);
// True when the "Lpt Config" button applies to the device (LPT1-LPT6).
bool DeviceHasPrinterMap(StrDesc device);

// What the user chose in the device dialog.
struct DeviceChoice {
    StrDesc device{"", 0};  // the selected device name; empty: none selected
    StrDesc speed{"", 0};   // COM ports: the selected speed; empty: the first
    StrDesc line{"", 0};    // COM ports: the line settings, quoted or not; empty: the first
    StrDesc lines{"", 0}, width{"", 0}, step{"", 0}, view{"", 0};  // the edits' texts
};
// Builds the device text of a confirmed choice, pushed: the name (a COM
// port with its speed and line settings; PDF and TXT become a file: a new
// temporary file when View is a yes letter, else the save-file dialog's
// answer), then " /LP:", " /WD:", " /ST:", " /VW:" for each non-empty edit.
// The empty text when the file dialog is cancelled or no device is
// selected (the dialog tells the user and stays open before asking this).
StrDesc DeviceTextBuild(const DeviceChoice& choice);

// Control identifiers of the device dialog. The device list and the two
// drop-down lists take combo-table slots: 3500 + slot.
namespace devdlg {
constexpr int COMBO_BASE = 3500;
constexpr int COMBO_SLOTS = 80;
constexpr int LINES = 2500, WIDTH = 2501, STEP = 2502, VIEW = 2503;
constexpr int OK = 3100, PRINTER_MAP = 3102;
}  // namespace devdlg

// The printer-map editor for port 1-6, run by the "Lpt Config" button
// (registered from above; null: the button does nothing). Its errors do not
// close the dialog.
using PrinterMapEditor = ErrCode (*)(std::uint16_t port);
void DevicePrinterMapEditorSet(PrinterMapEditor editor);

// The device question. During INPUT replay (not at its end) the next line
// is the answer; otherwise the dialog runs (a window of kind 6 titled by
// message "0082": the device list, speed and line settings, the Lines,
// Width, Step and View edits filled from the current text's /LP, /WD and
// /ST, "Lpt Config" and "Ok"); without windows it is cancelled. The answer, unquoted, is
// appended to OUTPUT when active; the empty text means cancelled. Pushed.
StrDesc DeviceAsk(StrDesc current);
// The report runner's device question: enables the system printers, asks
// DeviceAsk and, for "DEV", an ACCEPT of one 50-character text whose value
// is the device text (an empty value asks the device again). Empty when
// cancelled. Pushed.
StrDesc DeviceSelect(StrDesc current);

// The device hook the report runner calls when a report has no device.
using DeviceHook = StrDesc (*)(StrDesc current);
// The runner's step after the limits: runs the report with the given
// condition (joined with its own by "&&") and device hook.
using LimitsReportRun = ErrCode (*)(StrDesc condition, void* run, DeviceHook hook);
// Registers the runner's step (null: none; LimitsAsk then returns 0 after
// the screen).
void LimitsReportSet(LimitsReportRun run);
// The limits FieldSpec with the labels of its data-file fields filled in:
// a field whose label is a reference 'FIELD{FILE}' gets the field's name,
// the qualifier of message "0080" chosen by the operator ending its third
// item (">", "<", "==", ">=", "<=", "<>"; without one field 1 counts as
// ">=" and field 2 as "<="), and ":". Other fields stay as written. Pushed;
// a reference that cannot be resolved gives its error value.
StrDesc LimitsSpecLabels(StrDesc spec);
// Flag of LimitsAsk: no questions may be asked.
constexpr unsigned LIMITS_NO_QUESTIONS = 2;
// The report-limits step: with a limits FieldSpec and questions allowed,
// an ACCEPT titled by message "0081" (LimitsSpecLabels applied); its error (122 cancelled) is the
// result, else the registered step runs with the screen's condition (the
// empty text when no screen was shown).
ErrCode LimitsAsk(StrDesc spec, unsigned flags, void* run, DeviceHook hook);

}  // namespace rt
