#include "output/mapeditor.h"

#include <cstring>

#include "core/environ.h"
#include "core/errors.h"
#include "core/files.h"
#include "core/lists.h"
#include "core/strfuncs.h"
#include "core/strstack.h"
#include "output/printermap.h"
#include "screens/accept.h"

namespace rt {
namespace {

constexpr std::uint16_t SEQUENCES = 10;
constexpr int FIELD_STEP = 6;  // columns from one byte's input to the next
constexpr std::uint16_t SPEC_MAX = 16000;

// The editor's label i (1-12) from the header's first line, followed by ":". Pushed.
StrDesc labelOf(StrDesc header, std::uint16_t i) {
    StrMarkT mark = StrMark();
    std::string_view h = header.view();
    std::size_t end = h.find("\r\n");
    if (end == std::string_view::npos) end = h.find('\n');
    StrDesc line = StrMake(h.data(), end == std::string_view::npos ? h.size() : end);
    StrDesc item = StrUnquote(StrTrim(ListItem(line, ',', i)));
    // Apostrophes would end the label's quotes in the field specification.
    StrDesc text = StrReplaceAll(item.isError() ? StrView("") : item, StrView("'"), StrView("`"), true);
    return StrReturn(mark, StrConcat(text, StrView(":")));
}

// The byte at `at` as a number text ("0" beyond the end). Pushed.
StrDesc byteText(StrDesc file, std::uint32_t at) {
    const int v = at < file.len ? static_cast<unsigned char>(file[static_cast<std::uint16_t>(at)]) : 0;
    return StrFormat(8, StrView("%d"), v);
}

// Stores the numbers of `values` (a values list) as bytes at the places
// given by `places`; 168 for a place beyond the end of the file.
ErrCode storeValues(char* file, std::uint32_t size, StrDesc values, const std::uint32_t* places, std::uint16_t count) {
    for (std::uint16_t i = 0; i < count; ++i) {
        StrMarkT mark = StrMark();
        StrDesc item = StrTrim(StrUnquote(StrTrim(ListItem(values, ',', static_cast<std::uint16_t>(i + 1)))));
        std::int32_t n = item.isError() ? 0 : StrToInt(item);
        StrRelease(mark);
        if (places[i] >= size) return ErrorDetail(err::DATAOUTBOUND, StrView(PRINTER_MAP_FILE));
        file[places[i]] = static_cast<char>(static_cast<unsigned char>(n < 0 ? 0 : n > 255 ? 255 : n));
    }
    return 0;
}

}  // namespace

ErrCode PrinterMapEdit(std::uint16_t port) {
    if (port < 1 || port > PRINTER_PORTS) return err::BADINPUTDATA;
    StrMarkT mark = StrMark();
    StrDesc path = FolderFile(StrView(PRINTER_MAP_FILE), folder::DEFAULT);
    if (path.isError() || FileAbsent(path)) {
        StrRelease(mark);
        return ErrorDetail(err::FILENOTFOUND, StrView(PRINTER_MAP_FILE));
    }
    const std::uint32_t size = FileSizeOf(path);
    if (size == 0 || size > 65535) {
        StrRelease(mark);
        return ErrorDetail(err::DATAOUTBOUND, StrView(PRINTER_MAP_FILE));
    }
    // The whole file, kept writable on the string stack until it is written back.
    if (ErrCode e = StrReserve(static_cast<std::uint16_t>(size), 0)) {
        StrRelease(mark);
        return e;
    }
    char* bytes = StrTopWritable();
    StrDesc file = StrTop();
    if (FileLoadRange(path, 0, size, bytes, size) != size) {
        StrRelease(mark);
        return ErrorDetail(err::DISKIO, path);
    }
    StrDesc header = StrMake(bytes, size < PRINTER_MAP_HEADER ? size : PRINTER_MAP_HEADER);
    const std::uint32_t base = PRINTER_MAP_HEADER + (port - 1u) * PRINTER_RECORD_SIZE;
    StrDesc title = StrFormat(40, StrView("   Lpt%d Config"), static_cast<int>(port));

    // Screen 1: the width and the lines per page.
    const std::uint32_t sizePlaces[2] = {base + PRINTER_ITEM_WIDTH * PRINTER_ITEM_SIZE,
                                         base + PRINTER_ITEM_LINES * PRINTER_ITEM_SIZE};
    StrMarkT specMark = StrMark();
    StrDesc spec = StrView("");
    for (std::uint16_t i = 0; i < 2; ++i) {
        StrDesc field = StrFormat(200, StrView("'%s':'N3'::'%s'"), labelOf(header, static_cast<std::uint16_t>(11 + i)),
                                  byteText(file, sizePlaces[i]));
        spec = StrReturn(specMark, StrJoin(spec, StrView(","), field));
    }
    ScreenResult first = ScreenAccept(title, spec);
    if (first.code != 0) {
        StrRelease(mark);
        return first.code == err::USERCANCELED ? 0 : first.code;
    }
    StrDesc sizeValues = first.values;

    // Screen 2: ten rows of eight bytes, the row's label before its first byte.
    std::uint16_t labelWidth = 0;
    for (std::uint16_t r = 1; r <= SEQUENCES; ++r) {
        StrMarkT m = StrMark();
        const std::uint16_t n = labelOf(header, r).len;
        StrRelease(m);
        if (n > labelWidth) labelWidth = n;
    }
    const int labelColumn = labelWidth + 2;
    std::uint32_t places[SEQUENCES * PRINTER_ITEM_SIZE];
    specMark = StrMark();
    spec = StrView("");
    for (std::uint16_t r = 1; r <= SEQUENCES; ++r) {
        for (std::uint16_t k = 0; k < PRINTER_ITEM_SIZE; ++k) {
            const std::uint32_t at = base + (r - 1u) * PRINTER_ITEM_SIZE + k;
            places[(r - 1) * PRINTER_ITEM_SIZE + k] = at;
            StrDesc field = StrFormat(200, StrView("'%s':'N3'::'%s'/ROW=%d;/COL=%d"),
                                      k == 0 ? labelOf(header, r) : StrView(""), byteText(file, at),
                                      static_cast<int>(r), labelColumn + FIELD_STEP * k);
            spec = StrReturn(specMark, spec.len == 0 ? field : StrConcatN({spec, StrView(","), field}));
        }
    }
    if (spec.len > SPEC_MAX) spec = StrErrorValue(err::STRINGTOOLONG);
    ScreenResult second = ScreenAccept(title, spec);
    ErrCode e = second.code;
    if (e == err::USERCANCELED) {
        StrRelease(mark);
        return 0;
    }
    if (!e) e = storeValues(bytes, size, sizeValues, sizePlaces, 2);
    if (!e) e = storeValues(bytes, size, second.values, places, SEQUENCES * PRINTER_ITEM_SIZE);
    if (!e) e = FileStoreChecked(path, FILE_REPLACE, bytes, size);
    if (!e) PrinterMapReset();
    StrRelease(mark);
    return e;
}

}  // namespace rt
