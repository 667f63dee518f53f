// The option list of a screen ("FD$=...:ASSIGN$=...:HIDDEN$=..."): lookups
// by task-parameter code (the prefixed name first, then the bare name) and
// the per-field ","-lists whose i-th entry belongs to field i.
#pragma once
#include <cstdint>

#include "core/strdesc.h"
#include "lang/params.h"
#include "screens/fieldspec.h"

namespace rt {

// Codes of the screen options that lang/params.h does not name.
namespace scrparam {
constexpr std::uint8_t MAX_IDS_ATTR = 8, SCREENSIZE = 11, EDIT = 14, NOEDIT = 15, RELOPT = 22, UNICNDX = 23,
                       AUTONDX = 24, KEYMAP = 25, BOUNDS = 42, BEGINFLD = 47, UPDFIELDS = 57, WINDOWS = 60,
                       IK1 = 65;
}

// The option's value as written (a view into `options`, quotes kept);
// "" when absent.
StrDesc ScreenOptionRaw(StrDesc options, std::uint8_t code);
// The same for an option named by text (the per-field dependency options).
StrDesc ScreenOptionRawNamed(StrDesc options, StrDesc name);
// The option's value as an expression's text (evalParam of the cleaned
// value), pushed; "" when absent.
StrDesc ScreenOptionText(StrDesc options, std::uint8_t code);
// The cleaned value read as a decimal integer (`absent` when absent).
std::int32_t ScreenOptionInt(StrDesc options, std::uint8_t code, std::int32_t absent = 0);

// A per-field list: the raw value trimmed and stripped of one pair of outer
// quotes (a view into `options`).
StrDesc ScreenOptionList(StrDesc options, std::uint8_t code);
// Entry i (1-based) of such a list as a position inside `options`, trimmed;
// len 0 when the entry is empty or missing.
TextRef ScreenListEntry(StrDesc options, StrDesc list, std::uint16_t i);
// The text a TextRef names (a view).
inline StrDesc RefText(StrDesc base, TextRef r) { return StrDesc{base.ptr + r.off, r.len}; }
// 1-based position of `name` in a ","-list of names (trimmed, unquoted
// items, exact compare); 0 when absent.
std::uint16_t NameListFind(StrDesc list, StrDesc name);

}  // namespace rt
