/*
 * Keeps the printer map in one static buffer that is filled on demand. The first PrinterItem call
 * runs load, which writes the default record and then copies the file's records, taken from after
 * its header, in behind it. Later calls read memory only, until PrinterMapReset empties the buffer
 * and the next call loads again.
 */
#include "output/printermap.h"

#include <cstring>

#include "core/environ.h"
#include "core/files.h"
#include "core/strstack.h"

namespace rt {
namespace {

struct PrinterMap {
    bool loaded = false;
    std::uint16_t records = 1;  // the default record, then the file's complete records
    // Room for record 0 and one record per port: 7 x 96 = 672 bytes.
    unsigned char bytes[(PRINTER_PORTS + 1) * PRINTER_RECORD_SIZE] = {};
};

PrinterMap g_map;

void setDefault(unsigned char* rec) {
    std::memset(rec, ' ', PRINTER_RECORD_SIZE);
    rec[PRINTER_ITEM_WIDTH * PRINTER_ITEM_SIZE] = 80;
    rec[PRINTER_ITEM_LINES * PRINTER_ITEM_SIZE] = 72;
}

void load() {
    // Marked loaded before reading, so a missing or unreadable file is tried once and only the
    // default record is served.
    g_map.loaded = true;
    g_map.records = 1;
    setDefault(g_map.bytes);
    StrMarkT mark = StrMark();
    StrDesc path = FolderFile(StrView(PRINTER_MAP_FILE), folder::DEFAULT);
    if (!path.isError() && !FileAbsent(path)) {
        char* into = reinterpret_cast<char*>(g_map.bytes) + PRINTER_RECORD_SIZE;
        const std::uint32_t room = PRINTER_PORTS * PRINTER_RECORD_SIZE;
        std::uint32_t size = FileSizeOf(path);
        std::uint32_t want = size > PRINTER_MAP_HEADER ? size - PRINTER_MAP_HEADER : 0;
        if (want > room) want = room;
        if (want > 0) {
            std::uint32_t got = FileLoadRange(path, PRINTER_MAP_HEADER, want, into, room);
            // Only complete records count: a file of 160 + 200 bytes gives got 200 and 200 / 96 =
            // 2, so records is 3 and LPT1-LPT2 come from the file.
            if (got != FILE_NONE) g_map.records = static_cast<std::uint16_t>(1 + got / PRINTER_RECORD_SIZE);
        }
    }
    StrRelease(mark);
}

}  // namespace

StrDesc PrinterItem(std::uint16_t item, std::uint16_t port) {
    if (item >= PRINTER_ITEMS) return StrView("");
    if (!g_map.loaded) load();
    std::uint16_t record = port < g_map.records ? port : 0;
    const char* p = reinterpret_cast<const char*>(g_map.bytes) + record * PRINTER_RECORD_SIZE + item * PRINTER_ITEM_SIZE;
    std::size_t n = 0;
    while (n < PRINTER_ITEM_SIZE && p[n] != '\0') ++n;
    return StrMake(p, n);
}

int PrinterControlIndex(char ch) {
    for (int i = 0; i < 10; ++i)
        if (kPrinterControls[i] == ch) return i;
    return -1;
}

void PrinterMapReset() { g_map = PrinterMap{}; }

}  // namespace rt
