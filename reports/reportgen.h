// The report generator: report definitions stored in the application's
// report file <prefix>report.ppn, a text file of numbered sections whose
// lines are task parameter assignments ("%2s NAME=value", CR LF).
//
// Section 0 is the index: FD$ lists every report title between apostrophes
// in creation order (a title's position is its report number), HIDDEN$ the
// titles not offered for viewing. Section N is report N: FD$, ACBOUND$,
// then OPEN$, INDEX%, RESET$, RD_EXP$, RD_COND$, ASSIGN$ for a report over
// one table, or LOAD$, FILEDEF$, ASSIGN$ for a report merging others.
//
// Text results are pushed on the string stack (mark/return protocol).
#pragma once
#include <cstdint>

#include "core/errcode.h"
#include "core/strdesc.h"

namespace rt {

// Flags of a new report (bits 1 and 2 are always set by the wizard).
namespace reportflag {
constexpr std::uint16_t MULTI = 4;   // merges the series of other reports
constexpr std::uint16_t HIDDEN = 8;  // not offered in the report list
}  // namespace reportflag

// What the report wizard collected.
struct ReportSpec {
    StrDesc title{"", 0};       // up to 40 characters
    std::uint16_t flags = 3;
    std::uint16_t table = 0;    // dictionary table number
    StrDesc limits{"", 0};      // the limits screen's field specification (ACBOUND$)
    std::uint16_t keyField = 0; // field number of the first limit field, 0 when none
    // The statistics answers as a values list (items may be quoted): group,
    // values, start, scan condition, store variables; with MULTI one item,
    // the comma list of the titles to merge.
    StrDesc answers{"", 0};
};

// The application's report file: the prefix formatted with "\\report.ppn"
// in the data folder (pushed).
StrDesc reportFilePath();

// Which list reportTitles gives.
namespace reporttitles {
constexpr std::uint16_t VISIBLE = 0;  // FD$ without the titles of HIDDEN$
constexpr std::uint16_t ALL = 1;      // FD$
constexpr std::uint16_t HIDDEN = 2;   // HIDDEN$
}  // namespace reporttitles
// The titles of section 0 of the report file (pushed, each item between
// apostrophes as stored); "" when the file or the section is missing.
StrDesc reportTitles(StrDesc file, std::uint16_t which);

// The report numbers of the titles of a comma list (each looked up between
// apostrophes in `index`, the FD$ list), joined by "," (pushed). Error value
// 163 for a title not in the index: detail the title, CR LF, the index.
StrDesc reportNumbers(StrDesc index, StrDesc titles);

// RD_EXP$ from group expression G, values expression V and the store
// variables S (pushed): G without "=" becomes "_n_=G"; V without "=" has
// every "()" made "(_n_)" and becomes "S(_n_)=V" when it had one, else the
// accumulation "S(_n_)=S(_n_)+V"; then G and V joined by ";".
StrDesc reportExpression(StrDesc group, StrDesc values, StrDesc store);

// The print layout's widths: L the detail line's width, W the page width
// (40, 80, 132 or 233, the first not below L; L itself above 233), and the
// left margin (W - L) / 2.
struct ReportLayout {
    std::uint16_t lineWidth = 0;
    std::uint16_t pageWidth = 40;
    std::uint16_t margin = 20;
};
// The widths for a comma list of layout fields (FIELD{FILE} references);
// the first reference that does not resolve stops with its code.
ErrCode reportLayout(StrDesc fields, ReportLayout& out);

// Creates report definition `spec` in `file`: 165 (nothing written) when
// the title exists; for MULTI the titles to merge must exist (163). Writes
// section 0 and the new section, then, when `printDoc` is not empty,
// appends the print layout of `layoutFields` to that file. The first error
// stops; it is shown with the error dialog and returned (sections written
// before stay). 131 for a file that cannot be written.
ErrCode createReport(StrDesc file, const ReportSpec& spec, StrDesc printDoc, StrDesc layoutFields);

// Replaces section `section` of the report file by `lines`, a ":" list of
// NAME=value items (quote-aware; each item unquoted, one line each, CR LF).
// The other sections stay in place; the new lines go before the first line
// of a higher section, or at the end. The file is written anew beside the
// old one and renamed over it. 131 when it cannot be written.
ErrCode writeSection(StrDesc file, std::uint16_t section, StrDesc lines);

// Runs report `number` of the report file: the runner receives
// "file,number". Results below 128 are success (0), except 127, which is
// shown and returned; 128 and above are returned.
using ReportRunner = ErrCode (*)(StrDesc args);
ErrCode runReport(StrDesc file, std::uint16_t number, ReportRunner runner);

}  // namespace rt
