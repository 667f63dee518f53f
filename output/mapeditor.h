// The printer-map editor: two screens over the record of one port in the
// printer map file, the page size and then the ten control sequences.
#pragma once
#include <cstdint>

#include "core/errcode.h"

namespace rt {

// Edits the record of LPTn (n 1-6) of VKPRNP00.DAT in the default folder.
// Screen 1 asks the width and the lines per page, screen 2 the ten 8-byte
// sequences (10 rows of 8 numbers); each number is one byte of the record.
// Cancelling either screen leaves the file as it was and is 0; after screen 2
// the whole file is written back and the loaded map forgotten. 164 (naming
// the file) when the file is missing, 168 when a value falls beyond the
// file's end, 163 for a port outside 1-6, 131 when the file cannot be written.
ErrCode PrinterMapEdit(std::uint16_t port);

}  // namespace rt
