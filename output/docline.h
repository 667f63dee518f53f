// Report definition lines taken apart: "LLCCC" (page line and column; line
// 0 or blanks make a relative line whose body starts with a condition and a
// TAB), the layout text split at "|" into slots, an optional marker (0x17
// field line, 0x18 offset line, 0x19 list line; doubled: a repeated line),
// the comma list of the slots' expressions and, after " /", the options.
#pragma once
#include <cstdint>

#include "core/strdesc.h"

namespace rt {

// The line kinds' markers.
constexpr char DOC_FIELD_MARK = 0x17;
constexpr char DOC_OFFSET_MARK = 0x18;
constexpr char DOC_LIST_MARK = 0x19;

// One definition line taken apart (views into `text`).
struct DocLine {
    std::int32_t line = 0;       // LL; 0 makes a relative line
    std::int32_t column = 0;     // CCC
    StrDesc condition{"", 0};    // relative lines: the condition before the TAB
    StrDesc layout{"", 0};       // the slots' text
    char marker = 0;             // 0 when none
    bool doubled = false;
    StrDesc expressions{"", 0};  // trimmed comma list
    StrDesc options{"", 0};      // from the first " /" after the marker
};
// Takes a line apart. A relative line without a TAB has no condition and
// its whole body is its text.
DocLine DocLineParse(StrDesc text);
// The number of slots (one more than the "|" in the layout).
std::uint16_t DocLineSlots(const DocLine& line);
// Slot i (1-based) of the layout.
StrDesc DocLineSlot(const DocLine& line, std::uint16_t i);
// The raw value of option `code` (a task-parameter code, lang/params.h) of
// the line: "" on a line without marker or when absent; unquoted unless the
// option's name holds "%". A view or pushed value.
StrDesc DocLineOption(const DocLine& line, std::uint8_t code);
// The decimals rewrite of a slot's mask: ",." followed by "#" takes _DX
// (or _PRECIS when _DX is 0), followed by a number n the first character of
// _V<n>$ (unchanged when that variable does not exist). Pushed.
StrDesc DocMaskDecimals(StrDesc slot);

}  // namespace rt
