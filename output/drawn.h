// The drawn printer (device WINPRN): report text drawn line by line in a
// fixed-pitch font on a printer of the system, with pages, fonts and
// positions computed from the printable area. One job at a time.
//
// The printer comes from the print dialog; during INPUT replay, or without
// windows, no dialog is shown: the queue named by the variable WINPRN$, or
// the default printer.
#pragma once
#include <cstdint>

#include "core/errcode.h"
#include "core/strdesc.h"

namespace rt {

// The page geometry of a printable area W x H (device pixels); all integer.
struct DrawnGeometry {
    bool landscape = false;  // W >= H
    int unit = 0;            // the font unit u
    int top = 0;             // y of the first line
    int left = 0;            // x of every line's start (a fraction of H)
    int advance = 0;         // from one line to the next
    int pageEnd = 0;         // a line at y >= pageEnd goes to the next page
    int linesPerPage = 0;    // 64 portrait, 36 landscape
};
DrawnGeometry DrawnGeometryOf(int width, int height);

// The font of a line: its size code (64 condensed, 208 wide, 0 normal) and styles.
struct DrawnFont {
    int size = 0;
    bool bold = false;
    bool italic = false;
    bool underline = false;
    friend bool operator==(const DrawnFont&, const DrawnFont&) = default;
};
// The font's line height and character width in device pixels for the unit u.
int DrawnFontHeight(int unit);
int DrawnFontWidth(const DrawnFont& font, int unit);

// Consumes the leading run of control characters of `line` (0x0F condensed,
// 0x12 and 0x14 normal, 0x0E wide, 0x10 underline, 0x1C bold, 0x1E italic;
// 0x11, 0x1D, 0x1F no style) and gives the number of bytes consumed. When
// the run held a size or a style, `font` becomes that size (normal when
// none) with the styles of the run; otherwise it stays.
std::size_t DrawnLineFont(StrDesc line, DrawnFont& font);

// Starts a job: the print dialog (cancelled: 122), or during replay the
// printer of WINPRN$ or the default one; landscape when the device text
// holds "/LANDSCAPE". 172 (naming the printer) when the document cannot be
// started or a job is already open.
ErrCode DrawnOpen(StrDesc deviceText, StrDesc jobName);
// Draws text; CR LF ends a line. 172 when the printer fails; 151 without a job.
ErrCode DrawnWrite(StrDesc text);
// Ends the page and the document; 172 when the printer refuses it. 0 without a job.
ErrCode DrawnClose();
// The printer the open job goes to, pushed ("" without a job).
StrDesc DrawnPrinterName();

}  // namespace rt
