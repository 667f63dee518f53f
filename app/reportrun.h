// The report runner: the REPORT task of the default task set. For every
// record between two key limits that meets a condition it prints a
// document of a report definition file on an output device (the document
// printer, output/docprint.h), with accumulators for totals, extra copies,
// the limits asked again after each run and a script loaded for the report.
#pragma once
#include <cstdint>

#include "core/errcode.h"
#include "core/strdesc.h"
#include "screens/devdialogs.h"

namespace rt {

// reportTask flags: bit 2 asks the limits once (no repeat, no questions).
constexpr unsigned REPORT_NO_REPEAT = 2;

// One report: loads the script named after ";" in the condition list (its
// error of 122 or more stops), activates the file set (127 when it has no
// record), then asks the device (only when `device` is empty) and the limits
// (ACBOUND$) and runs, again while ACBOUND$ is set and a run ends with 2 or
// less. The file set is restored afterwards. 122 (cancelled) counts as 0.
ErrCode reportTask(StrDesc device, StrDesc definition, StrDesc conditions, StrDesc fileSet, unsigned flags);

// The limits step (registered with LimitsReportSet): joins the caller's
// condition, COND$ and `condition`, finds the first record at or after the
// lower LIMITS$ value under key INDEX%, reads on to the first one meeting the
// condition up to the upper value and runs the report there. Nothing to
// print shows 127 and gives 127; a cancel during the search gives 0.
ErrCode reportWithLimits(StrDesc condition, void* run, DeviceHook hook);

// One run on the device `device` (through `hook` when given; an empty
// device is CON): loads AUXLOAD$, makes the accumulators, opens the device,
// loads the definition (its :INCLUDE and :DYNAMIC_LINE directives; 164 for a
// missing file) and prints a document per record until the repeat
// condition ends. 127 when the start condition is false. The device is
// finished only after a good run, and always closed.
ErrCode reportRun(StrDesc device, StrDesc definition, StrDesc conditions, StrDesc callerCondition,
                  StrDesc upperLimit, unsigned flags, DeviceHook hook);

// The Report task of the default dispatcher (arguments of the task line):
// "file.PPN,n" runs section n of the report file as a parameter set; five
// items or more are a data-entry screen whose confirmation prints (routine
// 5); otherwise "device,definition" with the file set of its FILE key.
ErrCode reportTaskLine(StrDesc args);

// Loads the report's script for the run (its entries are then reachable by
// EXEC$): 0, or the loading error (164 for a missing file, the compiler's
// codes).
ErrCode reportScriptLoad(StrDesc script);
// Unloads what reportScriptLoad loaded.
void reportScriptUnload();

// Reads the lines of a definition file onto the definition table (StringArea
// table 8), with the directives; the table's count before is `first`.
// 164 with the name for a missing file (also an included one).
ErrCode reportDefinitionLoad(StrDesc name, std::uint16_t& first, std::uint16_t& end);

// Chooses the PDF page picture of a definition: "pdf_<database>_<name>.png",
// "pdf_<name>.png", or a "pdf_*.png" of the default folder whose name
// matches with "@" as a one-character wildcard; none: the default picture.
ErrCode reportPdfHeader(StrDesc definition);

// Registers the Report task, the limits step and the PDF writer.
void ReportRunnerRegister();

}  // namespace rt
