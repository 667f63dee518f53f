// Storing values into the fields of the current screen window: conversion by
// type letter, the input's text, the value buffer, the main file's record,
// and the dependants (PERFORM$, refresh lists, calculated fields).
#pragma once
#include <cstdint>

#include "core/errcode.h"
#include "core/strdesc.h"

namespace rt {

// Store requests.
namespace storereq {
constexpr std::uint16_t RAW = 1;         // keep the text unconverted when the field allows it
constexpr std::uint16_t FILEVALUE = 2;   // take a bound field's value from the current file
constexpr std::uint16_t ASSIGN = 4;      // compute calculated fields
constexpr std::uint16_t TOFILE = 0x10;   // write into the main file's record
constexpr std::uint16_t PERFORM = 0x20;  // run PERFORM$ and the refresh closure
constexpr std::uint16_t REFRESH = 0x40;  // refresh the field's own list
constexpr std::uint16_t ALWAYS = 0x80;   // store and run dependants even when unchanged
constexpr std::uint16_t SAVED = 0x200;   // compute from the saved values
constexpr std::uint16_t TYPED = 0x76;    // a value typed by the user
constexpr std::uint16_t PAGE = 0x74;     // recompute the dependants after a page key
}  // namespace storereq

// Stores `text` into field n of the current screen window. 163 for no such
// field, the field's parse status, the conversion's code (168: a number that
// does not fit), 179 when the input cannot take the text, PERFORM$'s code.
ErrCode ScreenFieldStore(std::uint16_t request, std::uint16_t field, StrDesc text);
// The value a refresh stores into field n (pushed); the error value after
// recording message "0017" when it cannot be computed.
StrDesc ScreenFieldCompute(std::uint16_t request, std::uint16_t field);
// Computes and stores each field named in the ","-list (names or numbers).
ErrCode ScreenFieldsRefresh(std::uint16_t request, StrDesc names);
// Computes field n of the current screen window under `request` and stores
// the value (one step of ScreenFieldsRefresh).
ErrCode ScreenFieldRefresh(std::uint16_t request, std::uint16_t n);
// Stores the typed text of field n's input (request 0x76); 0 when there is
// no input.
ErrCode ScreenFieldFromInput(std::uint16_t field);
// Values of the named fields of the current screen window joined by ","
// (pushed): mode 5 as numbers for numeric letters, otherwise the stored text
// (a blank L reads "0"); mode 2 reads the saved values. "" when a name
// matches no field.
StrDesc ScreenValues(StrDesc names, int mode);
// The text with every _ACCEPT$(names) and _ACCEPT#(names) outside quotes
// replaced by the current screen window's values of those fields (a quoted
// text, or a number for one field of _ACCEPT#); names that are no field
// names are evaluated first. Pushed when changed, else `text`; 163 for a
// value holding both quote characters.
StrDesc ScreenAcceptExpand(StrDesc text);
// The resolver of '_' names (host hook slot 0): the current screen's field
// names, read (mode 1) and written (mode 5); 163 for other names.
ErrCode ScreenFieldHook(StrDesc name, std::uint16_t mode, void* arg);

}  // namespace rt
