/*
 * Lays out a ","-list of captions as push buttons and creates them as controls of a window.
 * ButtonGridIn measures the longest visible caption and hands it, with the current cell size and
 * layout margins, to ButtonGridLayout. It then places each button by index with ButtonGridRect and
 * creates it through the platform backend. ButtonCaption splits off a "/#n" identifier suffix.
 * When the image compatibility bit is set, pictureOf looks for a picture file named after the
 * caption. String-stack marks bound the temporaries: one per button and one for the whole call.
 */
#include "shell/buttongrid.h"

#include <algorithm>

#include "core/lists.h"
#include "core/paths.h"
#include "core/strfuncs.h"
#include "core/strstack.h"
#include "lang/varstore.h"
#include "platform/platform.h"
#include "shell/winstack.h"

namespace rt {

namespace {

constexpr int GAP = 6;
constexpr std::uint16_t SYSCOMPAT_IMAGE_BUTTONS = 32;

// The gap between `count` buttons of `size` spread over `area`.
int spreadGap(int area, int count, int size) {
    // With no buttons the fixed gap is used, so there is no division by zero. std::min keeps the
    // gap from going negative when the buttons overflow: area 600, 3 buttons of 150 gives
    // (600-450)/3 = 50, while area 300 gives 0.
    if (count <= 0) return GAP;
    return (area - std::min(area, count * size)) / count;
}

bool allDigits(StrDesc s) {
    if (s.len == 0) return false;
    for (std::uint16_t i = 0; i < s.len; ++i)
        if (s[i] < '0' || s[i] > '9') return false;
    return true;
}

// The path of the picture file a caption names (caption + "*" as a
// pattern), pushed; "" when none exists.
StrDesc pictureOf(StrDesc caption) {
    StrMarkT m = StrMark();
    if (caption.len == 0) return StrReturn(m, StrView(""));
    StrDesc pattern = StrConcat(caption, StrView("*"));
    // FileFind leaves its matches on the string stack as one '\0'-separated list; any nonzero
    // result counts as no picture.
    if (pattern.isError() || FileFind(pattern) != 0) return StrReturn(m, StrView(""));
    StrDesc names = StrTop();
    StrDesc first = ListItem(names, '\0', 1);
    if (first.len == 0) return StrReturn(m, StrView(""));
    // The found names carry no folder, so the caption's own drive and folder are joined to the
    // first match.
    StrDesc folder = PathPart(caption, pathpart::DRIVE | pathpart::FOLDER);
    return StrReturn(m, PathJoin(folder, first));
}

}  // namespace

GridGeometry ButtonGridLayout(int count, int longest, int columns, int height, unsigned flags,
                              platform::Size client, platform::Size cell, const ScreenLayout& layout) {
    GridGeometry g;
    g.count = std::max(count, 0);
    // With ONE_ROW the column count is the caption count, at least 1, so the division below is
    // always by a positive number.
    g.columns = (flags & gridflag::ONE_ROW) ? std::max(g.count, 1) : std::max(columns, 1);
    // Ceiling division: 7 captions in 3 columns give 3 rows.
    g.rows = (g.count + g.columns - 1) / g.columns;
    // The layout's margins are given in character cells and are converted here to pixels.
    platform::Point origin{(flags & gridflag::NO_LEFT_MARGIN) ? 0 : layout.left * cell.width,
                           layout.top * cell.height};
    const int aw = std::max(client.width - origin.x, 0);
    const int ah = std::max(client.height - origin.y, 0);

    // The width is the caption length plus five cells: a longest caption of 10 with 8-pixel cells
    // gives 120 px.
    g.width = (longest + 5) * cell.width;
    g.height = height > 0 ? height : 2 * cell.height;
    // Buttons that do not fit are shrunk, keeping a sixteenth of the area free: aw 640 with 3
    // columns of 240 gives (640-40)/3 = 200.
    if (aw < g.columns * g.width) g.width = (aw - aw / 16) / g.columns;
    // The rows > 0 guard avoids dividing by zero for an empty list; a sixty-fourth of the height
    // is kept free.
    if (g.rows > 0 && ah < g.rows * g.height) g.height = (ah - ah / 64) / g.rows;
    // A single column is widened to at least three quarters of the available width.
    if (g.columns == 1) g.width = std::max(g.width, aw - aw / 4);

    // With fewer captions than columns, only the used columns are spread: 2 captions in 4 columns
    // spread over 2.
    const int usedColumns = std::min(g.columns, std::max(g.count, 1));
    g.gapX = (flags & gridflag::SPREAD_COLUMNS) ? spreadGap(aw, usedColumns, g.width) : GAP;
    g.gapY = (flags & gridflag::DROP_EMPTY_ROWS) ? GAP : spreadGap(ah, g.rows, g.height);
    // Half a gap comes before the first button, so spread gaps leave equal space on both sides.
    g.first = {origin.x + g.gapX / 2, origin.y + g.gapY / 2};
    return g;
}

platform::Rect ButtonGridRect(const GridGeometry& g, int i) {
    // Buttons run row by row: i = 5 in 3 columns is row 1, column 2.
    const int row = i / g.columns;
    const int column = i % g.columns;
    return {g.first.x + column * (g.width + g.gapX), g.first.y + row * (g.height + g.gapY), g.width, g.height};
}

StrDesc ButtonCaption(StrDesc caption, int id, int& outId) {
    outId = id;
    if (caption.isError()) return caption;
    std::uint16_t at = StrFindText(caption, StrView("/#"), true);
    if (at == STR_NPOS) return caption;
    // Only an all-digit suffix counts. "Save/#12" gives "Save" with 12, while "Save/#x" stays
    // whole and keeps `id`.
    StrDesc number = StrTrim(StrMid(caption, at + 2));
    if (!allDigits(number)) return caption;
    outId = StrToInt(number);
    return StrMid(caption, 0, at);
}

ErrCode ButtonGrid(platform::WinHandle parent, StrDesc captions, int firstId, int columns, int height,
                   unsigned flags) {
    return ButtonGridIn(parent, platform::backend().clientSize(parent), captions, firstId, columns, height, flags);
}

ErrCode ButtonGridIn(platform::WinHandle parent, platform::Size client, StrDesc captions, int firstId, int columns,
                     int height, unsigned flags) {
    StrMarkT m = StrMark();
    if (captions.isError()) return StrError(captions);
    ErrCode failure = 0;
    StrArrayT items = ListSplit(captions, ',', &failure);
    if (failure) return failure;
    // An empty list creates nothing and succeeds.
    if (items.count == 0) return 0;

    int longest = 0;
    // The first pass only measures the text; the identifiers are ignored here.
    for (std::uint16_t i = 0; i < items.count; ++i) {
        int id = 0;
        StrDesc text = StrUnquote(ButtonCaption(StrTrim(items.items[i]), 0, id));
        longest = std::max<int>(longest, text.len);
    }
    platform::Backend& ws = platform::backend();
    GridGeometry g = ButtonGridLayout(items.count, longest, columns, height, flags, client, CellSize(),
                                      LayoutCurrent());
    const bool images = sysTest(SysVar::SYSCOMPAT, SYSCOMPAT_IMAGE_BUTTONS) != 0;
    for (std::uint16_t i = 0; i < items.count; ++i) {
        StrMarkT im = StrMark();
        int id = 0;
        // The second pass numbers the buttons firstId + i unless a suffix overrides the number.
        StrDesc text = StrUnquote(ButtonCaption(StrTrim(items.items[i]), firstId + i, id));
        platform::ControlSpec spec;
        spec.kind = platform::ControlKind::Button;
        spec.id = id;
        spec.rect = ButtonGridRect(g, i);
        spec.text = text.str();
        if (images) {
            StrDesc picture = pictureOf(text);
            if (picture.len) spec.image = picture.str();
        }
        // The spec holds std::string copies, so the per-button temporaries can be dropped before
        // the control is made.
        StrRelease(im);
        // Buttons made before a failure are left in place; only the string stack is unwound.
        if (!ws.createControl(parent, spec)) {
            StrRelease(m);
            return err::WINCONTROLERROR;
        }
    }
    StrRelease(m);
    return 0;
}

}  // namespace rt
