// The document printer: prints one document of a report definition for the
// current record of the current data file.
//
// A definition is a run of lines on the definition table (StringArea table
// 8). Each line is "LLCCC" (line and column on the page; line 0 or blanks:
// a relative line whose body starts with a condition and a TAB) followed by
// the layout text, split at "|" into slots, optionally a marker (0x17
// field line, 0x18 offset line, 0x19 list line; doubled: a repeated line
// printed again when a list overflows a page), the comma list of the slots'
// expressions and, after " /", the line's options (MAXLINE%, LINESTEP%,
// TOTALBASE%, ...). List lines print once per selected record, reading the
// records themselves; a page overflow prints the repeated lines, then the
// page-header lines again, and the list goes on.
#pragma once
#include <cstdint>

#include "core/errcode.h"
#include "core/strdesc.h"
#include "output/device.h"
#include "output/docline.h"

namespace rt {

// State bits of a document.
namespace docflag {
constexpr std::uint16_t FIELD = 0x01;     // current line carries the field marker
constexpr std::uint16_t REPEATED = 0x02;  // its marker is doubled
constexpr std::uint16_t OFFSET = 0x04;    // it carries the offset marker
constexpr std::uint16_t LIST = 0x10;      // a list section is active
constexpr std::uint16_t OVERFLOW = 0x20;  // a page overflow is being handled
constexpr std::uint16_t END = 0x100;      // the end of the definition was reached
constexpr std::uint16_t CANCEL = 0x800;   // the user cancelled in the progress window
// What preparing a line keeps.
constexpr std::uint16_t KEPT = LIST | OVERFLOW | END | CANCEL;
// Flags that stop a report run's record loop.
constexpr std::uint16_t STOPS = 0x0800 | 0x1000 | 0x2000 | 0x4000;
}  // namespace docflag

// One report run's document state. The texts are views the runner keeps
// alive (on the string stack below its mark) for the whole run.
struct DocumentContext {
    ErrCode error = 0;
    std::uint16_t flags = 0;
    std::uint16_t firstLine = 0;    // definition table index of the first line
    std::uint16_t endLine = 0;      // one past the last line
    std::uint16_t currentLine = 0;
    std::uint16_t row = 0;          // page line of the current line
    std::uint16_t column = 0;
    std::uint16_t resumeLine = 0;   // where an interrupted multi-line list block resumes; 0 none
    DeviceRecord device;
    StrDesc definitionName{"", 0};
    StrDesc upperLimit{"", 0};      // replaces "[$]" in BRKEND$
    StrDesc startCondition{"", 0};
    StrDesc stepCondition{"", 0};
    StrDesc repeatCondition{"", 0};
    StrDesc documentCondition{"", 0};  // item 4 of the conditions && the caller's condition
    StrDesc progressMode{"", 0};       // PROG_MODE$
    // Consecutive list passes that ended in an overflow without printing a
    // record: a record that cannot fit even on a fresh page.
    std::uint16_t emptyOverflows = 0;
};

// Prints the definition once for the current record. The result is also
// left in ctx.error: 0, 122 when the user cancelled, the code (128 or more)
// of a failing expression, option or device operation, 149 for an
// accumulator element (TOTALBASE%) that does not exist, 132 for a
// continuation without a list line above it, 168 for a list record that
// cannot fit on an empty page. A good document ends by moving the device to
// line 1, column 1 (the top of the next page on a paged device).
ErrCode DocumentPrint(DocumentContext& ctx);

// Shows progress by ctx.progressMode: "" the current record's key, PROGRESS
// a step of the bar, NONE nothing, anything else that text evaluated. A
// cancel sets docflag::CANCEL (ctx.error unchanged).
DocumentContext& DocumentProgress(DocumentContext& ctx);

}  // namespace rt
