// The button grid: a ","-list of captions laid out as push buttons in rows
// and columns over a window's client area (menu windows, the list choice,
// the report window's button row).
#pragma once
#include <cstdint>

#include "core/errcode.h"
#include "core/strdesc.h"
#include "platform/ui.h"
#include "shell/display.h"

namespace rt {

// Grid flags. The callers' usual choice is 3.
namespace gridflag {
constexpr unsigned DROP_EMPTY_ROWS = 1;   // rows packed from the top, 6 pixels apart (else spread over the height)
constexpr unsigned SPREAD_COLUMNS = 2;    // only the columns used, spread over the width (else 6 pixels apart)
constexpr unsigned NO_LEFT_MARGIN = 4;    // the layout's left margin is neither skipped nor subtracted
constexpr unsigned ONE_ROW = 8;           // every caption in one row (the column count is the caption count)
constexpr unsigned DEFAULT = 3;
}  // namespace gridflag

// The geometry of a grid, computed without touching any window.
struct GridGeometry {
    int count = 0;         // captions
    int columns = 1;       // columns asked for (at least 1)
    int rows = 0;          // ceiling(count / columns)
    int width = 0;         // button width in pixels
    int height = 0;        // button height in pixels
    int gapX = 6;          // between columns
    int gapY = 6;          // between rows
    platform::Point first; // top-left of the first button
};

// Lays out `count` buttons whose longest caption (without identifier suffix)
// has `longest` characters over a client area of `client` pixels, with the
// character cell `cell` and the layout record's margins. `height` is the
// button height in pixels (0: two cells); `columns` is ignored with ONE_ROW.
GridGeometry ButtonGridLayout(int count, int longest, int columns, int height, unsigned flags,
                              platform::Size client, platform::Size cell, const ScreenLayout& layout);
// The rectangle of button i (0-based, row by row).
platform::Rect ButtonGridRect(const GridGeometry& g, int i);

// A caption's text and identifier: "Text/#42" is "Text" with identifier
// 42; without the suffix the identifier is `id`.
StrDesc ButtonCaption(StrDesc caption, int id, int& outId);

// Lays out and creates the buttons of `captions` in `parent` under the cell
// size and layout in force; identifiers count up from firstId (a caption's
// "/#n" suffix gives that button n instead). With bit 32 of _SYSCOMPAT a
// caption naming an existing picture file (caption + "*") becomes a picture
// of that file. 179 when a control cannot be made (no such window, no
// window system); 0 for an empty list.
ErrCode ButtonGrid(platform::WinHandle parent, StrDesc captions, int firstId, int columns, int height,
                   unsigned flags);
// The same over a client area of `client` pixels (a window whose size the
// window system may not report before it is shown).
ErrCode ButtonGridIn(platform::WinHandle parent, platform::Size client, StrDesc captions, int firstId, int columns,
                     int height, unsigned flags);

}  // namespace rt
