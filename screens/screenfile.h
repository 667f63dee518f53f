// Screens from screen files: "<name>.PAN" holds the screens of a module, one
// record a line (columns 1-2 the screen number, the record from column 3:
// type "1" a field, "0" a text), "<name>.PPN" their options.
#pragma once
#include <cstdint>

#include "core/errcode.h"
#include "core/strdesc.h"
#include "screens/fieldspec.h"

namespace rt {

// Reads the records of screen `number` from the text of a PAN file (lines
// ending in LF or CR LF) into `out`: one field per field record (row,
// column, data file and field, length, type letter), the free texts, and the
// caption (the text after "<?>" of a text record at row 1, column 1; pushed
// or ""). Lines too short to carry a screen number, lines whose number is
// not two digits and records of other types are passed over. 163 (error
// detail: the line) for a field or text record of the screen whose numbers
// are not digits, that is too short or whose type cannot be read, or for
// more than SCREEN_MAX_FIELDS fields. The caller frees `out` with
// ScreenParseFree and releases the string stack.
ErrCode PanRead(StrDesc text, std::uint16_t number, ParsedSpec& out, StrDesc& caption);

// The screen `number` of the screen file `fileName` (without extension):
// the built screen of that name and number when there is one, else built
// from "<fileName>.PAN" with the options of "<fileName>.PPN" (searched in
// the data folders), and made current. `index` receives its index, `caption`
// (when given) the caption (pushed). A missing PAN file gives 164 unless
// _SCRSTAT bit 2 asks for silence: the screen then has no fields. A new
// screen is built with `mainFile` as its main file (fields bound to it are
// the main file's) and registered under `regName` when that is not empty
// ("<fileName>,<number>" otherwise).
ErrCode ScreenFromFile(StrDesc fileName, std::uint16_t number, std::int16_t& index, StrDesc* caption = nullptr,
                       std::uint16_t mainFile = 0, StrDesc regName = StrDesc{"", 0});

}  // namespace rt
