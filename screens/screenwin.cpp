/*
 * Keeps a fixed table of up to SCREENWINS_MAX screen windows and the index of the current one;
 * each window owns one memory block holding its current and saved field values, two record copies
 * and an optional pending instruction. Opening takes the lowest free slot, raises the screen's use
 * count and makes the window current. Closing frees the block, restores the key map when the
 * screen's last window goes, and selects the highest remaining slot. Separate functions build a
 * window's controls: ScreenWindowGeometry decides columns and rows, ScreenDrawLabels and
 * ScreenSetWin create labels and inputs, and ScreenWindowFinish sizes and places the window and
 * adds the Ok button.
 */
#include "screens/screenwin.h"

#include <cstring>

#include "core/lists.h"
#include "core/memblocks.h"
#include "core/strfuncs.h"
#include "core/strstack.h"
#include "data/dictionary.h"
#include "data/record.h"
#include "lang/masks.h"
#include "lang/varstore.h"
#include "platform/platform.h"
#include "screens/screenopts.h"
#include "shell/winstack.h"

namespace rt {

namespace {

constexpr std::uint16_t kWindowTag = 22;  // memory-block owner tag of screen-window buffers
constexpr std::uint16_t kCheckBoxes = 16; // _AUXSTAT: logical fields as check boxes

// Parallel tables: a slot in g_wins counts only while its g_used flag is set, and ScreenWindowAt
// hides every other slot. g_current is NO_SCREENWIN while no window is current.
ScreenWindow g_wins[SCREENWINS_MAX];
bool g_used[SCREENWINS_MAX] = {};
std::int16_t g_current = NO_SCREENWIN;

platform::WindowSystem& ws() { return platform::backend(); }

}  // namespace

// Gives null for a negative index (NO_SCREENWIN included), an index past the table or a free slot,
// so ScreenWindowCurrent is null while no window is current.
ScreenWindow* ScreenWindowAt(std::int16_t index) {
    if (index < 0 || index >= SCREENWINS_MAX || !g_used[index]) return nullptr;
    return &g_wins[index];
}
ScreenWindow* ScreenWindowCurrent() { return ScreenWindowAt(g_current); }
std::int16_t ScreenWindowCurrentIndex() { return g_current; }
int ScreenWindowCount() {
    int n = 0;
    for (bool u : g_used) n += u;
    return n;
}
std::int16_t ScreenWindowByHandle(platform::WinHandle h) {
    // Handle 0 marks a window-less screen window, so it never matches; without this check the
    // first console window would be found.
    if (!h) return NO_SCREENWIN;
    for (std::int16_t i = 0; i < SCREENWINS_MAX; ++i)
        if (g_used[i] && g_wins[i].window == h) return i;
    return NO_SCREENWIN;
}

ErrCode ScreenWindowOpen(platform::WinHandle window, std::uint16_t mainFile, std::uint16_t indexNumber,
                         StrDesc pendingInstruction, std::int16_t& index) {
    // Set first so that every failing return leaves index at NO_SCREENWIN.
    index = NO_SCREENWIN;
    Screen* s = ScreenCurrent();
    if (!s) return err::SCREENSTRUCTERR;
    std::int16_t slot = NO_SCREENWIN;
    for (std::int16_t i = 0; i < SCREENWINS_MAX; ++i)
        if (!g_used[i]) {
            slot = i;
            break;
        }
    if (slot == NO_SCREENWIN) return err::STRUCTMEMERROR;
    std::uint32_t rec = mainFile ? recordLength(mainFile) : 0;
    // An error descriptor counts as no pending instruction.
    std::uint16_t pend = pendingInstruction.isError() ? 0 : pendingInstruction.len;
    // The block holds, in order: values and saved values (totalLength each), then record and saved
    // record (the main file's record length each, none when mainFile is 0), the pending
    // instruction and one spare byte. With totalLength 40, a 100-byte record and a 10-byte
    // instruction the block is 291 bytes: values at 0, saved values at 40, record at 80, saved
    // record at 180 and pending at 280.
    std::uint32_t bytes = 2 * s->totalLength + 2 * rec + pend + 1;
    char* block = MemAllocPtr(kWindowTag, bytes);
    if (!block) return err::OUTOFMEMORY;
    // Only the value and record areas are blanked; the pending area is overwritten by the copy
    // below.
    std::memset(block, ' ', 2 * s->totalLength + 2 * rec);
    ScreenWindow w;
    w.screen = ScreenCurrentIndex();
    w.mainFile = mainFile;
    // Index number 0 is taken as 1.
    w.indexNumber = indexNumber ? indexNumber : 1;
    w.window = window;
    w.closed = window == 0;
    w.block = block;
    w.values = block;
    w.savedValues = block + s->totalLength;
    if (rec) {
        w.record = block + 2 * s->totalLength;
        w.savedRecord = w.record + rec;
        w.recordLength = rec;
    }
    if (pend) {
        w.pending = block + 2 * s->totalLength + 2 * rec;
        std::memcpy(w.pending, pendingInstruction.ptr, pend);
        w.pendingLen = pend;
    }
    // A section that starts after field 1 puts the window in separate-section mode.
    if (s->first && s->first > 1) w.mode = SWMODE_SEPARATE_SECTION;
    // The first editable field is the current one.
    for (std::uint16_t i = 1; i <= s->count; ++i)
        if (s->fields[i - 1].flags & fflag::EDITABLE) {
            // With no editable field, currentField keeps its default of 1.
            w.currentField = i;
            break;
        }
    // The use count raised here is dropped again by ScreenRelease in ScreenWindowClose.
    ScreenUse(w.screen);
    g_wins[slot] = w;
    g_used[slot] = true;
    g_current = slot;
    index = slot;
    return 0;
}

ErrCode ScreenWindowClose(std::int16_t index) {
    ScreenWindow* w = ScreenWindowAt(index);
    if (!w) return err::SCREENSTRUCTERR;
    // The screen index is read before the slot is cleared, because it is still needed afterwards.
    std::int16_t screen = w->screen;
    if (w->block) MemFree(kWindowTag, w->block);
    *w = ScreenWindow{};
    g_used[index] = false;
    if (Screen* s = ScreenAt(screen)) {
        // When this window is the screen's last user, the screen's saved key map is restored
        // before the screen is released.
        if (s->useCount <= 1) sysSet(SysVar::KEYMAP, s->prevKeymap);
        ScreenRelease(screen);
    }
    if (g_current == index) {
        // Cleared first so that no window is current when none is left. Otherwise the
        // highest-indexed remaining window is selected, which is not necessarily the one that was
        // current before.
        g_current = NO_SCREENWIN;
        for (std::int16_t i = SCREENWINS_MAX - 1; i >= 0; --i)
            if (g_used[i]) {
                ScreenWindowSelect(i);
                break;
            }
    }
    // Drops any margins that ScreenWindowGeometry set from SCREENSIZE$.
    LayoutOverrideClear();
    return 0;
}

std::int16_t ScreenWindowSelect(std::int16_t index) {
    ScreenWindow* to = ScreenWindowAt(index);
    // An unknown or free index changes nothing and returns the index that is already current.
    if (!to) return g_current;
    if (index != g_current) {
        ScreenWindow* from = ScreenWindowCurrent();
        // The window being left keeps a copy of what recordCopy returns for its main file, cut to
        // its record buffer's length. This is skipped when the window has no main file or record
        // buffer, or is flagged SWFLAG_PLAIN.
        if (from && from->mainFile && from->record && !(from->flags & SWFLAG_PLAIN)) {
            StrDesc r = recordCopy(from->mainFile, 1);
            if (!r.isError()) std::memcpy(from->record, r.ptr, r.len < from->recordLength ? r.len : from->recordLength);
        }
        g_current = index;
    }
    // Done even when index is already current, so reselecting reapplies the screen and its
    // KEYMAP%.
    ScreenSelect(to->screen);
    if (Screen* s = ScreenAt(to->screen)) sysSet(SysVar::KEYMAP, s->keymap);
    return g_current;
}

void ScreenWindowsReset() {
    for (std::int16_t i = 0; i < SCREENWINS_MAX; ++i)
        if (g_used[i]) ScreenWindowClose(i);
    g_current = NO_SCREENWIN;
    ScreensReset();
}

StrDesc WinFieldValue(const ScreenWindow& w, const ScreenField& f, bool saved) {
    const char* base = saved ? w.savedValues : w.values;
    // A window whose buffers are gone gives an empty value.
    if (!base) return StrDesc{"", 0};
    return StrDesc{base + f.valueOffset, f.storeLength};
}

void ScreenWindowGeometry(const Screen& s, std::uint16_t& columns, std::uint16_t& rows) {
    ScreenLayout layout = LayoutCurrent();
    // Width starts at 25 columns and grows to the rightmost end (column plus store length) of any
    // visible field. It is then capped at the layout's columns less its left margin, or at the
    // full columns when the margin is not smaller.
    std::uint32_t width = 25;
    for (std::uint16_t i = 0; i < s.count; ++i) {
        const ScreenField& f = s.fields[i];
        if (f.editMode == EDIT_HIDDEN) continue;
        std::uint32_t right = static_cast<std::uint32_t>(f.column) + f.storeLength;
        if (right > width) width = right;
    }
    std::uint32_t cap = layout.columns > layout.left ? layout.columns - layout.left : layout.columns;
    if (width > cap) width = cap;
    columns = static_cast<std::uint16_t>(width);
    // Rows is the row of the last field, or 1 for a screen without fields.
    rows = s.count ? s.fields[s.count - 1].row : 1;
    StrScope scope;
    StrDesc size = StrUnquote(StrTrim(ScreenOptionRaw(s.options, scrparam::SCREENSIZE)));
    // SCREENSIZE$ is the list cols,rows,left,top,extra,spacing. Columns and rows are accepted only
    // from 1 to 999 and are not capped. With three or more items, the margins (negatives taken as
    // 0) go into an override. For example, "100,30,2,1" gives 100 columns, 30 rows, left 2 and top
    // 1, with extra and spacing kept from the current layout.
    if (size.len) {
        std::uint16_t n = ListCount(size, ',');
        std::int32_t v[6] = {};
        for (std::uint16_t i = 0; i < 6 && i < n; ++i) v[i] = ListItemNumber(size, ',', static_cast<std::uint16_t>(i + 1));
        if (v[0] > 0 && v[0] < 1000) columns = static_cast<std::uint16_t>(v[0]);
        if (v[1] > 0 && v[1] < 1000) rows = static_cast<std::uint16_t>(v[1]);
        if (n > 2) {
            layout.left = static_cast<std::uint16_t>(v[2] >= 0 ? v[2] : 0);
            if (n > 3) layout.top = static_cast<std::uint16_t>(v[3] >= 0 ? v[3] : 0);
            if (n > 4) layout.extra = static_cast<std::uint16_t>(v[4] >= 0 ? v[4] : 0);
            if (n > 5) layout.spacing = static_cast<std::uint16_t>(v[5] >= 0 ? v[5] : 0);
            LayoutOverrideSet(layout);
        }
    }
}

ErrCode ScreenDrawLabels(ScreenWindow& w) {
    Screen* s = ScreenAt(w.screen);
    // Nothing is drawn without a screen or a window handle.
    if (!s || !w.window) return 0;
    platform::Size cell = CellSize();
    for (std::uint16_t i = 0; i < s->count; ++i) {
        const ScreenField& f = s->fields[i];
        StrDesc label = FieldLabel(s, f);
        if (f.editMode == EDIT_HIDDEN || label.len == 0) continue;
        platform::ControlSpec c;
        c.kind = platform::ControlKind::Label;
        // The identifier comes from the label's cell: with 80 columns, row 3 column 10 gives 4250.
        c.id = LABEL_ID_BASE + f.labelRow * w.columns + f.labelColumn;
        int x = CellX(f.labelColumn);
        // The box is as wide as the label's text in cells, with x clamped to 0.
        c.rect = {x > 0 ? x : 0, CellY(f.labelRow), label.len * cell.width, cell.height};
        c.text = label.str();
        c.style = platform::style::RightAlign;
        if (!ws().createControl(w.window, c)) return err::WINCONTROLERROR;
    }
    // The free texts of a screen file, left-aligned at their cell.
    StrDesc t = s->texts;
    // Each text entry is two row digits, two column digits, then the text up to the newline, and
    // at least five bytes must remain for another entry. For example, "0512Total" gives row 5,
    // column 12 and the text "Total".
    for (std::uint16_t at = 0; at + 5 <= t.len;) {
        std::uint16_t end = StrFindChar(t, at, '\n', true);
        if (end == STR_NPOS) end = t.len;
        int row = (t.ptr[at] - '0') * 10 + (t.ptr[at + 1] - '0');
        int col = (t.ptr[at + 2] - '0') * 10 + (t.ptr[at + 3] - '0');
        platform::ControlSpec c;
        c.kind = platform::ControlKind::Label;
        c.id = LABEL_ID_BASE + row * w.columns + col;
        c.text.assign(t.ptr + at + 4, end - at - 4u);
        int x = CellX(col);
        c.rect = {x > 0 ? x : 0, CellY(row), static_cast<int>(c.text.size()) * cell.width, cell.height};
        if (!ws().createControl(w.window, c)) return err::WINCONTROLERROR;
        // Steps past the newline; after the last entry this passes t.len and ends the loop.
        at = static_cast<std::uint16_t>(end + 1);
    }
    return 0;
}

platform::Rect InputRect(const ScreenField& f) {
    platform::Size cell = CellSize();
    // Starts a quarter cell left of the field's column, but never left of pixel 1.
    int x = CellX(f.column) - cell.width / 4;
    if (x < 1) x = 1;
    int w = f.width;
    // Widths under 5 characters gain half a cell, widths 5 to 14 keep w cells, and each further
    // ten characters take off another half cell. With 8-pixel cells, width 3 gives 28 pixels and
    // width 20 gives 156; the result is never under 15 pixels.
    int width = w * cell.width - ((w + 5) / 10 - 1) * (cell.width / 2);
    if (width < 15) width = 15;
    return {x, CellY(f.row), width, cell.height};
}

ErrCode ScreenSetWin(unsigned flags) {
    ScreenWindow* w = ScreenWindowCurrent();
    Screen* s = w ? ScreenAt(w->screen) : nullptr;
    if (!s) return err::SCREENSTRUCTERR;
    // Flag 1, or a window-less screen window, creates no controls and succeeds.
    if ((flags & 1) || !w->window) return 0;
    platform::Size cell = CellSize();
    bool boxes = sysTest(SysVar::AUXSTAT, kCheckBoxes);
    // A field longer than the window is wide (the window stops at the
    // layout's columns) gets a box that ends a cell inside the window's
    // right edge: its text scrolls within the box instead of running
    // under the edge where nobody can see or click it.
    const int rightEdge = w->columns ? LayoutClientSize(w->columns, 0).width - cell.width : 0;
    for (std::uint16_t n = 1; n <= s->count; ++n) {
        const ScreenField& f = s->fields[n - 1];
        // Fields inside the section first..last get no input here.
        if (s->first && n >= s->first && n <= s->last) continue;
        if (f.editMode == EDIT_HIDDEN) continue;
        platform::ControlSpec c;
        // Identifiers follow the 1-based field number, so field 1 is 2000.
        c.id = INPUT_ID_BASE + n;
        c.rect = InputRect(f);
        if (f.type == 'L' && boxes) {
            c.kind = platform::ControlKind::CheckBox;
            int bw = 4 * f.width;
            // A check box is 4 pixels per character wide, but at least one cell height.
            c.rect.width = bw > cell.height ? bw : cell.height;
        } else {
            c.kind = platform::ControlKind::Edit;
            c.limit = f.editLength;
            const int room = rightEdge - c.rect.x;
            // The edit is narrowed only when it runs past the edge and at least four cells of room
            // are left; otherwise the width from InputRect stays.
            if (rightEdge > 0 && c.rect.x + c.rect.width > rightEdge && room >= 4 * cell.width) c.rect.width = room;
            if (typeIsNumeric(f.type)) c.style |= platform::style::RightAlign;
            if (f.masked) c.style |= platform::style::Masked;
            // Read-only for edit mode 0 and for the screen's begin field.
            if (f.editMode == 0 || (s->beginField && n == s->beginField)) c.style |= platform::style::ReadOnly;
        }
        if (!ws().createControl(w->window, c)) return err::WINCONTROLERROR;
    }
    return 0;
}

ErrCode ScreenWindowFinish(ScreenWindow& w, std::uint16_t columns, std::uint16_t rows) {
    if (!w.window) return 0;
    const ScreenLayout& layout = LayoutCurrent();
    platform::Size cell = CellSize();
    platform::Size content = LayoutClientSize(columns, rows);
    platform::Size frame = ws().frameExtra(platform::WindowStyle::Dialog, false);
    platform::Rect work = ws().workArea();
    platform::Size client = content;
    // The client area is shrunk so that it fits the work area together with the frame, while the
    // content keeps its full size.
    if (client.width + frame.width > work.width) client.width = work.width - frame.width;
    if (client.height + frame.height > work.height) client.height = work.height - frame.height;
    ws().setClientSize(w.window, client);
    ws().setContentSize(w.window, content, {2, 2}, cell);
    // Placement uses the outer size: client plus frame.
    platform::Point at = WinPlace({client.width + frame.width, client.height + frame.height});
    ws().move(w.window, at);
    // The "Ok" button: 12 cells wide, its left edge 14 columns from the right edge.
    platform::ControlSpec ok;
    ok.kind = platform::ControlKind::Button;
    ok.id = OK_BUTTON_ID;
    ok.text = "Ok";
    // With 80 columns, left margin 2 and 8-pixel cells, this gives column 66, x 544 and a width of
    // 96 pixels. Screens of 14 columns or fewer put the button at column 0.
    int col = columns > 14 ? columns - 14 : 0;
    int x = (col + layout.left) * cell.width;
    // The button sits half a cell above the row after the last one plus the layout's extra rows,
    // clamped at 0.
    int y = CellY(rows + layout.extra) - cell.height / 2;
    ok.rect = {x, y > 0 ? y : 0, 12 * cell.width, cell.height};
    ok.style = platform::style::Default;
    if (!ws().createControl(w.window, ok)) return err::WINCONTROLERROR;
    return 0;
}

}  // namespace rt
