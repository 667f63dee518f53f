// Output devices: the device text, the device record and the operations a
// report run uses on it (open, print, move, finish, close).
//
// A device text is a name followed by options ("LPT1 /LP:66 /WD:132 /ST:2
// /VW:Y"). The name is classified into a DeviceKind; the record counts the
// page, line and column of what was written and publishes them to the
// system variables _DEVHIG, _DEVWID, _DEVLIN, _DEVPOS and _DEVPAG.
#pragma once
#include <cstdint>

#include "core/errcode.h"
#include "core/files.h"
#include "core/strdesc.h"

namespace rt {

using DeviceKind = std::uint8_t;

namespace devkind {
constexpr DeviceKind FILE = 0x01;     // written as a file
constexpr DeviceKind CONSOLE = 0x02;  // the report window (through a temporary file)
constexpr DeviceKind LPT = 0x04;      // printer port
constexpr DeviceKind SERIAL = 0x08;   // serial port
constexpr DeviceKind RAW = 0x10;      // raw printer job
constexpr DeviceKind PDF = 0x20;      // PDF document
constexpr DeviceKind PORT = 0x40;     // a port: the printer map applies
constexpr DeviceKind ALWAYS = 0x80;   // set in every kind
}  // namespace devkind

// The devices offered to users.
constexpr const char* DEVICE_LIST = "CON,LPT1,LPT2,LPT3,LPT4,LPT5,LPT6,PDF,TXT,COM1:,COM2:,DEV,WINPRN";
// The file that the unix printer names, and every port with MODE PRNTOFILE, are written to.
constexpr const char* DEVICE_UNIX_PRINTER_FILE = "unixprn.txt";
// _SYSCOMPAT bit that enables the drawn and raw system printers.
constexpr std::uint16_t SYSCOMPAT_SYSTEM_PRINTERS = 128;

// The largest /LP, /WD or /ST value; larger ones are cut to it, negative ones read as 0.
constexpr std::int32_t DEVICE_OPTION_MAX = 32767;

// A device text taken apart (views into the text).
struct DeviceText {
    StrDesc name;               // before the first option, trimmed; "CON" when empty
    std::int32_t lines = -1;    // /LP, -1 when absent, else 0..DEVICE_OPTION_MAX
    std::int32_t width = -1;    // /WD, -1 when absent
    std::int32_t step = -1;     // /ST, -1 when absent
    bool view = false;          // /VW with a yes letter
    bool landscape = false;     // "/LANDSCAPE" somewhere in the text
};

// Splits a device text into its name and options. An error value gives its
// code; otherwise 0 (an option without a number reads as 0).
ErrCode DeviceTextParse(StrDesc text, DeviceText& out);

// The kind of a device name (options already cut): see devkind. Always has 0x80.
DeviceKind DeviceKindOf(StrDesc name);

// One open device. Fields in the order of the device record; `path` is the
// file actually written (the resolved port name, "unixprn.txt" or the
// console's temporary file).
struct DeviceRecord {
    DeviceKind kind = 0;
    std::uint16_t handle = 0;      // file handle, serial slot, PDF slot or 0
    std::uint16_t port = 0;        // 1-6 for LPT1-LPT6, else 0
    ErrCode error = 0;             // of the last operation
    std::uint16_t pageLength = 0;  // 0: no paging
    std::uint16_t width = 0;       // 0: no wrapping
    std::uint16_t step = 1;
    std::uint8_t view = 0;
    std::uint16_t page = 1, line = 1, column = 1;
    bool open = false;
    char name[FILE_NAME_MAX + 1] = {};
    char path[FILE_NAME_MAX + 1] = {};

    StrDesc nameText() const;
    StrDesc pathText() const;
};

// Opens the device of `text` into `rec` (any earlier content is dropped).
// Returns the ErrCode, also kept in rec.error; on failure rec is not open.
ErrCode DeviceOpen(StrDesc text, DeviceRecord& rec);
// Writes `text` (it may hold CR LF pairs), wrapping at the width, and counts
// the position. The ErrCode is kept in rec.error.
ErrCode DevicePrint(DeviceRecord& rec, StrDesc text);
// Moves to line `line`, column `column` by writing CR LF and blanks. Column 0
// does nothing; line 0 (or less) keeps the current line.
ErrCode DeviceLocate(DeviceRecord& rec, std::int32_t line, std::int32_t column);
// Publishes the position to the system variables; with takeBack first sets
// pageLength and width from _DEVHIG and _DEVWID.
void DevicePublish(DeviceRecord& rec, bool takeBack);
// The end of a good run: the port's item 1, the report window for the
// console, the viewer for a plain file with view set.
ErrCode DeviceFinish(DeviceRecord& rec);
// Sends the port's closing items, closes the file, serial slot or PDF
// document and forgets the record. Closing a record that is not open is 0.
ErrCode DeviceClose(DeviceRecord& rec);

// --- Seams to the higher layers -----------------------------------------------

// The PDF writer. open gives the document slot for a file name (or an
// ErrCode of 121 or more); text writes the caller's text unchanged.
struct DevicePdfHooks {
    std::uint16_t (*open)(StrDesc file) = nullptr;
    // Writes a piece at the device's line and column (a position before the
    // previous piece's is a new page).
    ErrCode (*text)(std::uint16_t slot, std::uint16_t line, std::uint16_t column, StrDesc text) = nullptr;
    // Ends and writes the document; with view (the device's /VW) it is then
    // opened with the PDF viewer.
    ErrCode (*close)(std::uint16_t slot, bool view) = nullptr;
};
// Registers the PDF writer (null: none; a PDF device then fails to open with 166).
void DevicePdfHooksSet(const DevicePdfHooks* hooks);

// Shows the console's finished output (the file) and returns when the user
// closed it. Without one, DeviceFinish copies the file to standard output.
using DeviceConsoleShow = ErrCode (*)(StrDesc file);
void DeviceConsoleShowSet(DeviceConsoleShow show);

}  // namespace rt
