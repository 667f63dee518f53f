// Generated menus and the table selection.
//
// When an application brings no menu file of its own, a menu text is
// written on the fly into a temporary menu file: the caller's own text,
// then standard sections from the message catalogue and the dictionary.
#pragma once
#include <cstdint>

#include "core/errcode.h"
#include "core/strdesc.h"

namespace rt {

// Sections of a generated menu, written in this order.
namespace menugen {
constexpr std::uint16_t FILES = 0x100;    // message 0022's title, one MantAuto entry per table
constexpr std::uint16_t REPORTS = 0x200;  // message 0110 (Report)
constexpr std::uint16_t TRANSFERS = 0x004;  // message 0111 (FileTrans)
constexpr std::uint16_t REORG = 0x002;    // message 0119 (Reorg)
constexpr std::uint16_t HELP = 0x001;     // message 0120 (Help)
}  // namespace menugen

// Writes `text` (unchanged) and the sections of `flags` into a new
// temporary ".PMT" file and returns its path (pushed). A message section's
// items (quote-aware comma items) are written as their clean values with
// "[$]" replaced by the section's task name and a blank, each followed by
// CR LF. The first write failure stops the writing; the path is returned
// all the same (the menu reader then finds an empty or missing menu). Error
// value only when no name can be made.
StrDesc generateMenu(std::uint16_t flags, StrDesc text);

// The table selection: a list choice titled by message 0085 over all table
// names; the chosen table's number, 0 when cancelled.
std::uint16_t selectTable();

}  // namespace rt
