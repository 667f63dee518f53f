// PDF documents of the output devices: the lines printed to a device whose
// file has the extension "PDF" become fixed-pitch text (Courier, Windows-1252)
// on A4 pages, one printed line per text line, with a picture at the top of
// every page. The device layer counts lines and pages; it calls PdfOpen when
// the device opens, PdfWrite for every piece of text (with the device's
// position before the piece) and PdfClose when it closes.
//
// Up to PDF_SLOTS documents are open at once; a document lives in memory
// until PdfClose writes it (all streams compressed).
#pragma once
#include <cstdint>

#include "core/errcode.h"
#include "core/strdesc.h"

namespace rt {

constexpr std::uint16_t PDF_SLOTS = 8;
// Room for the text of a line still waiting for its CR LF.
constexpr std::uint16_t PDF_PENDING_CHARS = 384;
// The page picture used when no report chose one, searched in the
// application folder.
constexpr const char* PDF_HEADER_PICTURE = "pdf_header.png";

// Page layout in PDF points (origin at the bottom left of the page).
constexpr double PDF_TEXT_LEFT = 80;     // baseline start of every line
constexpr double PDF_TEXT_TOP = 80;      // first baseline below the page top
constexpr double PDF_LINE_ADVANCE = 10;  // points down per line
constexpr double PDF_FONT_SIZE = 10;     // size at the start of every page

// Control characters that change the font size when they start a piece of
// text or end a line: small (6 points), normal, large (14), normal.
constexpr char PDF_SMALL = 0x0F;
constexpr char PDF_SMALL_OFF = 0x12;
constexpr char PDF_LARGE = 0x0E;
constexpr char PDF_LARGE_OFF = 0x14;

// The device's current position (line and column, both from 1).
struct PdfPosition {
    std::uint16_t line = 1;
    std::uint16_t column = 1;
};

// Takes a free slot, creates its document and starts the first page; the
// slot (1..PDF_SLOTS, the device's handle) goes to `slot`. 145 when all slots
// are busy; 164 with the picture's name as error detail when the page picture
// is missing (the slot is then free again). `pos` is recorded as the last
// position written.
ErrCode PdfOpen(PdfPosition pos, std::uint16_t& slot);

// Adds a piece of text at the device position `pos`. A position before the
// one recorded at the previous write means the device began a new page: a
// page is started first (164 as for PdfOpen). Text without CR LF is kept
// until a CR LF ends the line (153 when the waiting text would exceed
// PDF_PENDING_CHARS; what waited stays). Each CR LF shows the waiting text and
// the text before it, trimmed on the right, as one line and moves down a
// line. A leading control character (PDF_SMALL ...) sets the font size now, a
// control character ending a line sets it from the next line. With a page
// picture chosen by the report, "=" characters are dropped (separator lines
// print as empty lines). 163 for a slot that is not open.
ErrCode PdfWrite(std::uint16_t slot, PdfPosition pos, StrDesc text);

// Ends the current page, writes the document to `fileName` (a runtime file
// name), frees the slot and clears the page picture; with `view` the file is
// opened with the PDF viewer. 131 when the file cannot be written (the slot
// is freed all the same), 163 for a slot that is not open.
ErrCode PdfClose(std::uint16_t slot, StrDesc fileName, bool view);

// The page picture of the current report: a PNG file name (8 bits per
// channel), searched like the default picture; "" selects PDF_HEADER_PICTURE.
ErrCode PdfSetPagePicture(StrDesc fileName);
// The chosen page picture ("" when none); a view into the StringArea.
StrDesc PdfPagePicture();

// True while the slot holds an open document.
bool PdfSlotBusy(std::uint16_t slot);

}  // namespace rt
