// The printer map: the control sequences and page sizes of the printers
// behind the ports LPT1-LPT6.
//
// In memory the map is a run of 96-byte printer records of twelve 8-byte
// items: record 0 is the built-in default, record n belongs to LPTn. Items
// 0-9 are the byte sequences sent instead of the control characters 0x0F,
// 0x12, 0x0E, 0x14, 0x10, 0x11, 0x1C, 0x1D, 0x1E, 0x1F; the first byte of item
// 10 is the width in columns, that of item 11 the lines per page.
#pragma once
#include <cstdint>

#include "core/strdesc.h"

namespace rt {

constexpr std::uint16_t PRINTER_ITEM_SIZE = 8;
constexpr std::uint16_t PRINTER_ITEMS = 12;
constexpr std::uint16_t PRINTER_RECORD_SIZE = PRINTER_ITEM_SIZE * PRINTER_ITEMS;
constexpr std::uint16_t PRINTER_PORTS = 6;
// The printer map file, in the default folder: a 160-byte header (its first
// line the editor's labels), then the records of LPT1, LPT2, ...
constexpr const char* PRINTER_MAP_FILE = "VKPRNP00.DAT";
constexpr std::uint16_t PRINTER_MAP_HEADER = 160;
// Item numbers of the width and the page length.
constexpr std::uint16_t PRINTER_ITEM_WIDTH = 10;
constexpr std::uint16_t PRINTER_ITEM_LINES = 11;

// The ten control characters the map replaces, in item order.
inline constexpr char kPrinterControls[10] = {0x0F, 0x12, 0x0E, 0x14, 0x10, 0x11, 0x1C, 0x1D, 0x1E, 0x1F};

// Item `item` (0-11) of the record of `port` (1-6; 0 and ports the loaded
// file does not hold use the default record): a view of its bytes up to the
// first NUL (at most 8). The map is loaded from the file on first use and
// kept. "" for an item outside 0-11.
StrDesc PrinterItem(std::uint16_t item, std::uint16_t port);

// Index 0-9 of `ch` among the control characters, -1 when it is none.
int PrinterControlIndex(char ch);

// Forgets the loaded map, so the next PrinterItem reads the file again
// (runtime reset and tests).
void PrinterMapReset();

}  // namespace rt
