// Trendor's graphic reports: the Report task lines of the application (the
// report list to view or edit, a report drawn as a chart, the editing
// screen of a definition, the wizard that defines a new report). The
// definitions and their file are the report generator's (reports/reportgen.h),
// the scan is reports/statscan.h and the chart window reports/chart.h.
//
// Failures of a report's run, edit or creation are shown with the error
// dialog where they happen and the program goes on: these functions then
// answer 0, so an unattended run continues with its next line.
#pragma once
#include "core/errcode.h"
#include "core/strdesc.h"

namespace rt {

// A Report task line: no arguments create a report (GraphReportCreate);
// one item, a report file, lists its visible reports to view; two items
// (file, "Edit") list all of them to edit; more give 163.
ErrCode GraphReportTask(StrDesc args);

// The report list of `file` (%NAME% expanded, searched in the data folder;
// a missing file shows message 0007 and answers 0) titled by message 0114,
// offered until it is cancelled; the chosen report is drawn (view) or
// edited.
ErrCode GraphReportPick(StrDesc file, bool edit);

// "file,section": draws report `section` of the report file. 147 with the
// arguments as detail unless there are two items and the extension is PPN.
// Loads the section, applies OPEN$ (or makes FILEDEF$ current for a report
// merging LOAD$ sections), shows the limits screen of ACBOUND$ (message
// 0081), evaluates RESET$ for the labels, scans once per series and opens
// the chart: title item 1 of FD$, legend item 2, the labels, the arrays of
// ASSIGN$, flags 3. A failure is shown and returned; cancelling the limits
// screen answers 0.
ErrCode GraphReportRun(StrDesc args);

// "file,section": the keys of the section (integer and string names) in an
// editing screen titled by message 1004; changed values are written back
// (non-numeric values quoted, with double quotes when they hold an
// apostrophe; an empty value removes the key). A failure is shown and
// returned.
ErrCode GraphReportEdit(StrDesc args);

// The report wizard: title and flags (message 0113), the table, the limit
// fields (L: from and to, S: one value), the statistics answers (message
// 1002, or 1003 for a merged report, asked again while a title to merge
// does not exist), then the definition in the application's report file.
// Cancelling any step answers 0; a failure is shown and answered 0.
ErrCode GraphReportCreate();

// The limit-field specification built from the answers of the limit-field
// screen for `table` (each answer L, S or empty, upper-cased), pushed;
// `keyField` receives the first selected field's number (0 when none).
StrDesc GraphReportLimitSpec(std::uint16_t table, StrDesc answers, std::uint16_t& keyField);

}  // namespace rt
