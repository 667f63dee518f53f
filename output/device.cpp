/*
 * Opens, writes to and closes output devices named by a device text: the console (gathered in a
 * temporary file and shown at finish), printer ports, serial ports, PDF documents through
 * installed hooks, the drawn printer and plain files. DeviceOpen parses the text, takes the kind
 * from the name and fills the DeviceRecord that every later call works on. DevicePrint and
 * DeviceLocate pass text through printSegment and emit, which wrap, translate and count line,
 * column and page. writeRaw then routes the bytes to the backend or to a per-handle block buffer.
 * The position is published into system variables after a successful open and after each print or
 * locate; DeviceFinish shows or views the result, and DeviceClose releases the backend and clears
 * the record.
 */
#include "output/device.h"

#include <array>
#include <chrono>
#include <cstring>
#include <string>
#include <string_view>

#include "core/errors.h"
#include "core/files.h"
#include "core/lists.h"
#include "core/messages.h"
#include "core/options.h"
#include "core/paths.h"
#include "core/strfuncs.h"
#include "core/strstack.h"
#include "lang/eval.h"
#include "lang/sysvars.h"
#include "lang/varstore.h"
#include "output/drawn.h"
#include "output/printermap.h"
#include "output/rawprinter.h"
#include "output/serial.h"
#include "shell/viewers.h"

namespace rt {
namespace {

// Returned by shortWrite, and by the console copy in DeviceFinish, when fewer bytes were written
// than asked for.
constexpr ErrCode SHORT_WRITE = 0xFFFF;
constexpr std::uint16_t VIEWER_TEXT = 1;
// A serial write that took longer than this is answered with a device timeout even though its
// bytes were sent.
constexpr std::int32_t SERIAL_SLOW_MS = 1000;
// Time of day wraps at midnight, so writeRaw adds one day to a negative difference: a start of
// 86399900 and an end of 100 give -86399800, then 200 ms.
constexpr std::int32_t DAY_MS = 86400000;

// Set by DevicePdfHooksSet; each member may be null and is checked before use.
DevicePdfHooks g_pdf;
// When null, DeviceFinish copies the console's temporary file to handle 1 instead.
DeviceConsoleShow g_consoleShow = nullptr;

// What a file or console device wrote and the system has not been given yet,
// by file handle: one system write per block instead of one per piece of text.
constexpr std::size_t WRITE_BLOCK = 16384;
// Only buffered records use an entry; DeviceOpen clears it so that bytes left from an earlier
// device on the same handle are never written.
std::array<std::string, FILE_HANDLES> g_pending;

// A write the file refused (a full disk): -1, with the disk error recorded
// for the file, so that the message shown for -1 tells what happened.
ErrCode shortWrite(const DeviceRecord& rec) {
    ErrorReport(ctx::Streams, err::DISKIO, rec.pathText());
    return SHORT_WRITE;
}

// Ports are written through: a printer gets its bytes (and a failing port
// its error) at once.
bool buffered(const DeviceRecord& rec) {
    // A handle at or beyond FILE_HANDLES has no g_pending entry, so such a record is written
    // directly.
    return (rec.kind & (devkind::FILE | devkind::CONSOLE)) && !(rec.kind & devkind::PORT) &&
           rec.handle < FILE_HANDLES;
}

// Gives the waiting bytes to the file; what could not be written is dropped.
ErrCode flushPending(const DeviceRecord& rec) {
    // Unbuffered records and empty buffers answer 0 without a system write; the buffer is emptied
    // even when the write falls short, and nothing is retried.
    if (!buffered(rec)) return 0;
    std::string& p = g_pending[rec.handle];
    if (p.empty()) return 0;
    auto len = static_cast<std::uint32_t>(p.size());
    bool written = FileWrite(rec.handle, FILE_NONE, p.data(), len) == len;
    p.clear();
    return written ? 0 : shortWrite(rec);
}

// "/LANDSCAPE" ends the name too, so that "WINPRN /LANDSCAPE" is the drawn printer.
constexpr std::string_view kOptionKeys[] = {"/LP", "/WD", "/ST", "/VW", "/LANDSCAPE"};

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// The drawn printer's kind has no flag but the one always set.
bool isDrawn(const DeviceRecord& rec) { return rec.kind == devkind::ALWAYS; }

// Copies a text into a record's name buffer.
void keep(char (&into)[FILE_NAME_MAX + 1], std::string_view v) {
    // Longer texts are cut to FILE_NAME_MAX bytes; the buffer keeps one more byte for the
    // terminator that nameText and pathText rely on.
    std::size_t n = v.size() < FILE_NAME_MAX ? v.size() : FILE_NAME_MAX;
    std::memcpy(into, v.data(), n);
    into[n] = '\0';
}

// -1 means the option is absent, and DeviceOpen then takes the printer map's default; the key
// counts as present only when its value is found and the text also holds "/" followed by the key.
std::int32_t optionNumber(StrDesc text, const char* key) {
    StrDesc v = KeyValueFind(text, StrView(key), 1);
    if (v.isError()) return -1;
    StrMarkT mark = StrMark();
    bool present = StrFindText(text, StrConcat(StrView("/"), StrView(key)), true) < text.len;
    StrRelease(mark);
    if (!present) return -1;
    // Page lengths and widths are published as 16-bit script values.
    std::int32_t n = StrToInt(v);
    // A negative value reads as 0; DEVICE_OPTION_MAX is the ceiling.
    return n < 0 ? 0 : n > DEVICE_OPTION_MAX ? DEVICE_OPTION_MAX : n;
}

// True when the MODE option is the second item of this list.
bool modePrintToFile() { return OptionIndexIn(opt::MODE, StrView("ADMIN,PRNTOFILE")) == 2; }

// The port number of LPT1-LPT6, 0 for other names.
std::uint16_t portNumber(std::string_view name) {
    // Only LPT1 to LPT6 give a port number; "LPT7", "LPT10" and "lp0" give 0. The number selects
    // the printer map items that DeviceOpen and emit use.
    if (name.size() == 4 && name.substr(0, 3) == "LPT" && name[3] >= '1' && name[3] <= '6')
        return static_cast<std::uint16_t>(name[3] - '0');
    return 0;
}

// The name a port stands for: the text of the variable name$ when it is not
// empty, else the name. Pushed.
StrDesc resolveName(StrDesc name) {
    StrMarkT mark = StrMark();
    StrDesc v = evalText(StrConcat(name, StrView("$")));
    if (!v.isError() && v.len > 0) return StrReturn(mark, v);
    StrRelease(mark);
    // Concatenating an empty text pushes a copy of the name, so the caller receives a pushed
    // string on either path.
    return StrConcat(name, StrView(""));
}

std::int32_t timeOfDayMs() {
    using namespace std::chrono;
    auto ms = duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
    return static_cast<std::int32_t>(ms % DAY_MS);
}

// Writes bytes to the device as they are.
ErrCode writeRaw(DeviceRecord& rec, const char* p, std::size_t n) {
    // Empty pieces never reach a device, so emit may pass a remainder of zero bytes.
    if (n == 0) return 0;
    if (rec.kind & devkind::SERIAL) {
        std::int32_t start = timeOfDayMs();
        ErrCode e = SerialWrite(rec.handle, StrMake(p, n));
        if (e) return e;
        std::int32_t took = timeOfDayMs() - start;
        if (took < 0) took += DAY_MS;
        if (took > SERIAL_SLOW_MS) return ErrorDetail(err::DEVICETIMEOUT, rec.nameText());
        return 0;
    }
    if (rec.kind & devkind::RAW) return RawPrinterWrite(rec.handle, StrMake(p, n));
    if (isDrawn(rec)) return DrawnWrite(StrMake(p, n));
    if (rec.kind & (devkind::FILE | devkind::CONSOLE)) {
        if (!buffered(rec)) {
            auto len = static_cast<std::uint32_t>(n);
            return FileWrite(rec.handle, FILE_NONE, p, len) == len ? 0 : shortWrite(rec);
        }
        std::string& pending = g_pending[rec.handle];
        if (pending.capacity() < WRITE_BLOCK) pending.reserve(WRITE_BLOCK);
        pending.append(p, n);
        // Each piece is appended whole, so a flush carries at least WRITE_BLOCK bytes and may
        // carry more.
        return pending.size() >= WRITE_BLOCK ? flushPending(rec) : 0;
    }
    // Reached by a record of none of the writable kinds above.
    return err::BADFILENUMBER;
}

ErrCode sendItem(DeviceRecord& rec, std::uint16_t item) {
    // Item bytes go out as they are, without emit's translation.
    StrDesc bytes = PrinterItem(item, rec.port);
    return writeRaw(rec, bytes.ptr, bytes.len);
}

ErrCode sendOffItems(DeviceRecord& rec) {
    // The odd items 1, 3, 5, 7 and 9 in that order, stopping at the first error; ports get them
    // after opening and again before closing.
    for (std::uint16_t item = 1; item <= 9; item += 2)
        if (ErrCode e = sendItem(rec, item)) return e;
    return 0;
}

// The PC code page letter of a Windows-1252 letter for ports; 0 for others.
char portLetter(unsigned char c) {
    // Only the listed bytes change; every mapped byte is nonzero, so emit can tell a mapping from
    // 0 (no change).
    switch (c) {
        case 0xBA: return static_cast<char>(0xA7);
        case 0xD1: return static_cast<char>(0xA5);
        case 0xF1: return static_cast<char>(0xA4);
        case 0xE1: return static_cast<char>(0xA0);
        case 0xE9: return static_cast<char>(0x82);
        case 0xED: return static_cast<char>(0xA1);
        case 0xF3: return static_cast<char>(0xA2);
        case 0xFA: return static_cast<char>(0xA3);
        default: return 0;
    }
}

// Translates and writes text (no counting): the port letters, then each
// printer-map control character as the port's item or, elsewhere, removed
// (0x0E, 0x0F and 0x12 become blanks first).
ErrCode emit(DeviceRecord& rec, std::string_view text) {
    // PDF pages receive the untranslated text together with the current line and column; the
    // counting is done by the callers.
    if (rec.kind & devkind::PDF) {
        if (!g_pdf.text) return err::FILEOPENING;
        return g_pdf.text(rec.handle, rec.line, rec.column, StrView(text));
    }
    const bool port = (rec.kind & devkind::PORT) != 0;
    // The drawn printer turns the control characters into its fonts itself.
    if (isDrawn(rec)) return writeRaw(rec, text.data(), text.size());
    // A flush happens once n reaches 512, so before each character n is at most 511 and one
    // appended item fits as long as it is no longer than PRINTER_ITEM_SIZE.
    char buf[512 + PRINTER_ITEM_SIZE];
    std::size_t n = 0;
    for (char ch : text) {
        auto c = static_cast<unsigned char>(ch);
        if (port) {
            if (char t = portLetter(c)) ch = t;
        } else if (c == 0x0E || c == 0x0F || c == 0x12) {
            ch = ' ';
        }
        // The control character's index doubles as its printer item number; on devices that are
        // not ports the character is dropped.
        int control = PrinterControlIndex(ch);
        if (control >= 0) {
            if (port) {
                StrDesc item = PrinterItem(static_cast<std::uint16_t>(control), rec.port);
                std::memcpy(buf + n, item.ptr, item.len);
                n += item.len;
            }
        } else {
            buf[n++] = ch;
        }
        if (n >= 512) {
            if (ErrCode e = writeRaw(rec, buf, n)) return e;
            n = 0;
        }
    }
    // Writes what is left after the last full block; zero bytes are a no-op in writeRaw.
    return writeRaw(rec, buf, n);
}

void newLine(DeviceRecord& rec) {
    rec.line = static_cast<std::uint16_t>(rec.line + 1);
    rec.column = 1;
    if (rec.pageLength > 0 && rec.line > rec.pageLength) {
        rec.page = static_cast<std::uint16_t>(rec.page + 1);
        rec.line = 1;
    }
}

ErrCode writeCrLf(DeviceRecord& rec) {
    ErrCode e = emit(rec, "\r\n");
    // Line and page are counted only when the CR LF was accepted.
    if (!e) newLine(rec);
    return e;
}

// One line's text (no CR LF), wrapped at the width.
ErrCode printSegment(DeviceRecord& rec, std::string_view text) {
    const std::int32_t width = rec.width, column = rec.column, length = static_cast<std::int32_t>(text.size());
    // Splits when the text would end beyond the width (last column column+length-1). With width
    // 10, column 8 and "ABCDEF", cut is 3: "ABC" fills columns 8 to 10, the column becomes 11, a
    // CR LF follows, and "DEF" starts at column 1. At column 10 nothing is split, so "XY" is
    // written whole before the CR LF.
    if (width > 0 && column < width && width < column + length - 1) {
        auto cut = static_cast<std::size_t>(width - column + 1);
        if (ErrCode e = printSegment(rec, text.substr(0, cut))) return e;
        return printSegment(rec, text.substr(cut));
    }
    if (ErrCode e = emit(rec, text)) return e;
    std::int32_t after = column + length;
    // The column is 16 bits, so it is clamped at 65535.
    rec.column = static_cast<std::uint16_t>(after > 65535 ? 65535 : after);
    // Text that ends exactly on the last column also moves to the next line.
    if (width > 0 && rec.column > width) return writeCrLf(rec);
    return 0;
}

// Resets every field to its default; nothing is closed or flushed here.
void clearRecord(DeviceRecord& rec) { rec = DeviceRecord{}; }

}  // namespace

// Both views point into the record's own buffers and change when the record is cleared or
// reopened.
StrDesc DeviceRecord::nameText() const { return StrMake(name, std::strlen(name)); }
StrDesc DeviceRecord::pathText() const { return StrMake(path, std::strlen(path)); }

ErrCode DeviceTextParse(StrDesc text, DeviceText& out) {
    if (text.isError()) return StrError(text);
    out = DeviceText{};
    std::string_view v = text.view();
    std::size_t cut = v.size();
    for (std::string_view key : kOptionKeys) {
        std::size_t at = v.find(key);
        if (at < cut) cut = at;
    }
    StrDesc name = StrTrim(StrMake(text.ptr, cut), StrView(" \t"));
    // An empty name, as in a text that holds only options, means the console.
    out.name = name.len ? name : StrView("CON");
    out.lines = optionNumber(text, "LP");
    out.width = optionNumber(text, "WD");
    out.step = optionNumber(text, "ST");
    // The mark is taken after the name was pushed, so releasing it keeps out.name valid.
    StrMarkT mark = StrMark();
    StrDesc vw = KeyValueFind(text, StrView("VW"), 1);
    if (!vw.isError() && vw.len > 0 && v.find("/VW") != std::string_view::npos) {
        StrDesc yes = ListItem(MsgText(StrView("0011")), ',', 1);
        // The view flag is set only when the value's first character occurs in the first comma
        // item of the message text named here.
        out.view = !yes.isError() && std::string_view(yes.view()).find(vw[0]) != std::string_view::npos;
    }
    StrRelease(mark);
    out.landscape = v.find("/LANDSCAPE") != std::string_view::npos;
    return 0;
}

DeviceKind DeviceKindOf(StrDesc name) {
    // A name that is an error is treated as a plain file.
    if (name.isError()) return devkind::ALWAYS | devkind::FILE;
    std::string_view v = name.view();
    while (!v.empty() && (v.front() == ' ' || v.front() == '\t')) v.remove_prefix(1);
    std::string_view first = v.substr(0, v.find_first_of(" \t/"));
    if (v.empty() || first == "CON") return devkind::ALWAYS | devkind::CONSOLE;
    std::string_view stem = v;
    while (!stem.empty() && static_cast<unsigned char>(stem.back()) < ':') stem.remove_suffix(1);
    if (stem == "LPT" || stem == "lp" || stem == "usb") return devkind::ALWAYS | devkind::PORT | devkind::LPT | devkind::FILE;
    // A serial name needs its colon, as in "COM1:"; in print-to-file mode it becomes a port
    // written as a file.
    if (v.size() >= 5 && v.substr(0, 3) == "COM" && isDigit(v[3]) && v[4] == ':')
        return modePrintToFile() ? devkind::ALWAYS | devkind::PORT | devkind::FILE
                                 : devkind::ALWAYS | devkind::PORT | devkind::SERIAL;
    if (v == "WINPRN" && sysTest(SysVar::SYSCOMPAT, SYSCOMPAT_SYSTEM_PRINTERS)) return devkind::ALWAYS;
    std::size_t dot = v.find_last_of('.');
    std::size_t slash = v.find_last_of("/\\");
    // The extension counts only after the last path separator; "pdf" matches in any case.
    if (dot != std::string_view::npos && (slash == std::string_view::npos || dot > slash)) {
        std::string_view ext = v.substr(dot + 1);
        if (ext.size() == 3 && CharUpper(ext[0]) == 'P' && CharUpper(ext[1]) == 'D' && CharUpper(ext[2]) == 'F')
            return devkind::ALWAYS | devkind::PDF;
    }
    return devkind::ALWAYS | devkind::FILE;
}

ErrCode DeviceOpen(StrDesc text, DeviceRecord& rec) {
    // Cleared first, so a failed open leaves a closed record that holds only the error.
    clearRecord(rec);
    StrMarkT mark = StrMark();
    DeviceText dt;
    ErrCode e = DeviceTextParse(text, dt);
    if (e) {
        StrRelease(mark);
        return rec.error = e;
    }
    std::string_view name = dt.name.view();
    keep(rec.name, name);
    rec.kind = DeviceKindOf(dt.name);
    rec.port = portNumber(name);
    rec.view = dt.view ? 1 : 0;
    // A step of 0 or an absent step becomes 1.
    rec.step = dt.step > 0 ? static_cast<std::uint16_t>(dt.step) : 1;
    StrDesc lines = PrinterItem(PRINTER_ITEM_LINES, rec.port);
    StrDesc width = PrinterItem(PRINTER_ITEM_WIDTH, rec.port);
    // Without /LP or /WD the first byte of the printer map item is used, or 0 when the item is
    // empty, which turns paging or wrapping off.
    rec.pageLength = dt.lines >= 0 ? static_cast<std::uint16_t>(dt.lines)
                                   : static_cast<std::uint16_t>(lines.len ? static_cast<unsigned char>(lines[0]) : 0);
    rec.width = dt.width >= 0 ? static_cast<std::uint16_t>(dt.width)
                              : static_cast<std::uint16_t>(width.len ? static_cast<unsigned char>(width[0]) : 0);
    rec.page = rec.line = rec.column = 1;

    if (rec.kind & devkind::PDF) {
        if (!g_pdf.open) {
            e = ErrorDetail(err::FILEOPENING, dt.name);
        } else {
            std::uint16_t slot = g_pdf.open(dt.name);
            // Answers from the open hook at or above err::GENERIC are error codes, lower ones are
            // handles.
            if (slot >= err::GENERIC) e = slot;
            else rec.handle = slot;
        }
        keep(rec.path, name);
    } else if (rec.kind & devkind::SERIAL) {
        std::uint16_t slot = SerialOpen(dt.name, false);
        if (slot >= SERIAL_SLOTS) e = slot;
        else rec.handle = slot;
    } else if (rec.kind & devkind::CONSOLE) {
        StrDesc temp = TempFileName(StrView("tmp"));
        std::uint16_t h = temp.isError() ? err::DISKIO
                                         : FileOpen(temp, fileflag::WRITE | fileflag::PRIVATE | fileflag::QUIET);
        // Handles below 3 are refused like failures, and so are answers at or beyond FILE_HANDLES,
        // which carry an error.
        if (temp.isError() || h < 3 || h >= FILE_HANDLES) {
            e = ErrorDetail(err::DISKIO, temp.isError() ? StrView("TEMP") : temp);
        } else {
            rec.handle = h;
            g_pending[h].clear();
            keep(rec.path, temp.view());
        }
    } else if (rec.kind & devkind::FILE) {
        StrDesc target = dt.name;
        const bool port = (rec.kind & devkind::PORT) != 0;
        bool raw = false;
        if (port) {
            static constexpr std::string_view kUnixPrinters = "lp0,lp1,lp2,usb0,usb1,usb2,usb3,usb4";
            // A port stands for the text of its name$ variable when that is set; in print-to-file
            // mode or for the listed printer names, the fixed printer file is written instead.
            target = resolveName(dt.name);
            if (modePrintToFile() || ListIndexOf(StrView(kUnixPrinters), target, ',') != 0)
                target = StrView(DEVICE_UNIX_PRINTER_FILE);
            else
                raw = RawPrinterExists(target);
        } else if (sysTest(SysVar::SYSCOMPAT, SYSCOMPAT_SYSTEM_PRINTERS)) {
            StrDesc resolved = resolveName(dt.name);
            if (RawPrinterExists(resolved)) {
                target = resolved;
                raw = true;
            }
        }
        keep(rec.path, target.view());
        if (raw) {
            std::uint16_t slot = RawPrinterOpen(target, dt.name);
            if (slot >= RAW_PRINTER_SLOTS) {
                e = slot;
            } else {
                // RAW replaces FILE, so writeRaw, DeviceFinish and DeviceClose take the raw
                // printer path, and buffered() is false.
                rec.kind = static_cast<DeviceKind>((rec.kind | devkind::RAW) & ~devkind::FILE);
                rec.handle = slot;
                // Marked open before the port items are sent, so a failure there still returns an
                // open, published record that the caller must close.
                rec.open = true;
                if (port) e = sendOffItems(rec);
            }
        } else {
            if (!port) {
                std::size_t dot = name.find_last_of('.');
                StrDesc ext =
                    StrUpper(StrView(dot == std::string_view::npos ? std::string_view() : name.substr(dot + 1)));
                // Existing files are deleted first, except those ending in .LOG or .OUT (any
                // case); those keep their content and the new text is appended.
                if (ext.view() != "LOG" && ext.view() != "OUT") FileDelete(target);
            }
            std::uint16_t h = FileOpen(target, fileflag::APPEND);
            if (h < 3 || h >= FILE_HANDLES) {
                // A handle below 3 is reported as an open failure; an answer at or beyond
                // FILE_HANDLES is passed on as the error it carries.
                e = h < 3 ? err::FILEOPENING : h;
            } else {
                rec.handle = h;
                g_pending[h].clear();
                rec.open = true;
                if (port) e = sendOffItems(rec);
            }
        }
    } else {
        // Only the drawn printer reaches here; it receives the whole device text as well as the
        // name.
        e = DrawnOpen(text, dt.name);
    }
    // Frees every temporary string, dt.name included; the record keeps its own copies made by
    // keep.
    StrRelease(mark);
    // Failures before the backend was opened leave the record closed; later ones keep it open with
    // rec.error set.
    if (e && !rec.open) {
        rec.error = e;
        return e;
    }
    rec.open = true;
    rec.error = e;
    DevicePublish(rec, false);
    return e;
}

ErrCode DevicePrint(DeviceRecord& rec, StrDesc text) {
    if (text.isError()) return rec.error = StrError(text);
    if (!rec.open) return rec.error = err::BADFILENUMBER;
    std::string_view v = text.view();
    ErrCode e = 0;
    // Only CR LF ends a line; a lone CR or LF goes to emit as text. "AB\r\n" prints AB and one CR
    // LF and then stops, so no empty segment follows.
    while (!e) {
        std::size_t crlf = v.find("\r\n");
        e = printSegment(rec, v.substr(0, crlf));
        if (e || crlf == std::string_view::npos) break;
        e = writeCrLf(rec);
        v = v.substr(crlf + 2);
        if (v.empty()) break;
    }
    DevicePublish(rec, false);
    return rec.error = e;
}

ErrCode DeviceLocate(DeviceRecord& rec, std::int32_t line, std::int32_t column) {
    if (!rec.open) return rec.error = err::BADFILENUMBER;
    ErrCode e = 0;
    const bool paged = rec.pageLength > 0;
    // Positions are 16-bit values of the scripts.
    if (line > 32767) line = 32767;
    if (column > 32767) column = 32767;
    // A line of 0 or below keeps the current line.
    if (line <= 0) line = rec.line;
    while (!e && paged && line > rec.pageLength) {
        // Continues on the following page, at the device width.
        const std::uint16_t page = rec.page;
        while (!e && rec.page == page) e = writeCrLf(rec);
        line -= rec.pageLength;
        column = rec.width;
    }
    // With width 80 and column 100, one CR LF leaves column 20 on the new current line.
    while (!e && rec.width > 0 && column > rec.width) {
        e = writeCrLf(rec);
        line = rec.line;
        column -= rec.width;
    }
    if (!e && column > 0) {
        // A line cannot be written backwards, so a column left of the current one forces a CR LF.
        // On a paged device a line before the current one is reached through the next page.
        while (!e && (column < rec.column || (paged && rec.line != line) || (!paged && rec.line < line)))
            e = writeCrLf(rec);
        char blanks[64];
        std::memset(blanks, ' ', sizeof blanks);
        // Blanks are counted here and not through printSegment, so they never wrap.
        while (!e && rec.column < column) {
            std::int32_t n = column - rec.column;
            if (n > 64) n = 64;
            e = emit(rec, std::string_view(blanks, static_cast<std::size_t>(n)));
            if (!e) rec.column = static_cast<std::uint16_t>(rec.column + n);
        }
    }
    DevicePublish(rec, false);
    return rec.error = e;
}

void DevicePublish(DeviceRecord& rec, bool takeBack) {
    // takeBack first adopts the page length and width that scripts stored in DEVHIG and DEVWID,
    // with negative values read as 0.
    if (takeBack) {
        std::int16_t h = sysGet(SysVar::DEVHIG), w = sysGet(SysVar::DEVWID);
        rec.pageLength = static_cast<std::uint16_t>(h < 0 ? 0 : h);
        rec.width = static_cast<std::uint16_t>(w < 0 ? 0 : w);
    }
    sysSet(SysVar::DEVHIG, static_cast<std::int16_t>(rec.pageLength));
    sysSet(SysVar::DEVWID, static_cast<std::int16_t>(rec.width));
    sysSet(SysVar::DEVLIN, static_cast<std::int16_t>(rec.line));
    sysSet(SysVar::DEVPOS, static_cast<std::int16_t>(rec.column));
    sysSet(SysVar::DEVPAG, static_cast<std::int16_t>(rec.page));
}

ErrCode DeviceFinish(DeviceRecord& rec) {
    if (!rec.open) return rec.error = err::BADFILENUMBER;
    ErrCode e = 0;
    // Ports only get item 1; they are written through, so there is nothing to flush.
    if (rec.kind & devkind::PORT) {
        e = sendItem(rec, 1);
    } else if ((e = flushPending(rec)) != 0) {
        // The file is incomplete: it is neither shown nor viewed.
    } else if (rec.kind & devkind::CONSOLE) {
        if (g_consoleShow) {
            e = g_consoleShow(rec.pathText());
        } else {
            StrMarkT mark = StrMark();
            StrDesc all = FileLoad(rec.pathText(), 0, FILE_NONE);
            // The whole temporary file is copied to handle 1; it stays on disk until DeviceClose
            // deletes it.
            if (!all.isError() && all.len) e = FileWrite(1, FILE_NONE, all.ptr, all.len) == all.len ? 0 : SHORT_WRITE;
            StrRelease(mark);
        }
    } else if ((rec.kind & devkind::FILE) && rec.view) {
        // Any nonzero answer from the viewer is reported as CHILDEXECERROR; the record stays open
        // either way.
        if (openWithViewer(VIEWER_TEXT, rec.pathText()) != 0) e = err::CHILDEXECERROR;
    }
    return rec.error = e;
}

ErrCode DeviceClose(DeviceRecord& rec) {
    // A record that is not open closes as a no-op.
    if (!rec.open) return 0;
    ErrCode e = 0;
    if (rec.kind & devkind::PORT) e = sendOffItems(rec);
    // The first error is kept: the port items, then the flush, then the backend's close.
    if (ErrCode f = flushPending(rec); !e) e = f;
    if (rec.kind & devkind::PDF) {
        ErrCode c = g_pdf.close ? g_pdf.close(rec.handle, rec.view != 0) : 0;
        if (!e) e = c;
    } else if (rec.kind & devkind::SERIAL) {
        // The serial port's close gives no code, so it cannot fail the close.
        SerialClose(rec.handle);
    } else if (rec.kind & devkind::RAW) {
        ErrCode c = RawPrinterClose(rec.handle);
        if (!e) e = c;
    } else if (isDrawn(rec)) {
        ErrCode c = DrawnClose();
        if (!e) e = c;
    } else if (rec.handle >= 3) {
        FileClose(rec.handle);
    }
    if (rec.kind & devkind::CONSOLE) {
        StrMarkT mark = StrMark();
        // The console's temporary file is deleted through rec.path before clearRecord empties it.
        FileDelete(rec.pathText());
        StrRelease(mark);
    }
    // The record is cleared whatever the result, so a failed close is not retried.
    clearRecord(rec);
    return e;
}

// The hooks are copied; null clears them all, and PDF devices then fail to open with FILEOPENING.
void DevicePdfHooksSet(const DevicePdfHooks* hooks) { g_pdf = hooks ? *hooks : DevicePdfHooks{}; }

void DeviceConsoleShowSet(DeviceConsoleShow show) { g_consoleShow = show; }

}  // namespace rt
