/*
 * Lets the user pick one item of a ","-list, either in a modal window of buttons or a list box
 * (ListChoose) or in a popup menu (ChoiceMenu). Both take a replay line first, mapped by
 * ChoiceOfAnswer, and show nothing without a window system. ListChoose sizes the window from the
 * item and title lengths, fills it, pushes it on the window stack and runs the event loop until
 * chooserProc marks the shared Chooser done. ListChoose's answer travels through the STAT system
 * variable. Choices are 1-based, and 0 means cancelled.
 */
#include "shell/listchoose.h"

#include <algorithm>
#include <string>
#include <vector>

#include "core/lists.h"
#include "core/strfuncs.h"
#include "core/strstack.h"
#include "lang/varstore.h"
#include "platform/platform.h"
#include "shell/buttongrid.h"
#include "shell/replay.h"
#include "shell/winstack.h"

namespace rt {

namespace {

constexpr int ROW_CELLS = 3;
constexpr int LIST_MIN_WIDTH = 15;
constexpr int GAP = 6;
constexpr int SCROLL_BAR = 20;
constexpr int CAPTION_CHAR_PX = 9;     // a caption character, bold
constexpr int CAPTION_EXTRA_PX = 120;  // the caption bar's icon and three buttons

// Shared through the window's ctx by ListChoose and chooserProc; it lives on ListChoose's stack
// for the length of the event loop.
struct Chooser {
    platform::WinHandle window = 0;
    bool listBox = false;
    int count = 0;
    int highlighted = 0;  // 0-based button
    int listId = 0;
    bool done = false;
};

// STAT carries the choice, and ListChoose returns it after the loop.
void finish(Chooser& c, int choice) {
    sysSet(SysVar::STAT, static_cast<std::int16_t>(choice));
    c.done = true;
}

void highlight(Chooser& c, int next) {
    platform::Backend& ui = platform::backend();
    // The old button is unhighlighted before the index moves, so only one stays highlighted.
    ui.setHighlighted(c.window, LIST_FIRST_BUTTON + c.highlighted, false);
    c.highlighted = next;
    ui.setHighlighted(c.window, LIST_FIRST_BUTTON + c.highlighted, true);
    ui.setFocus(c.window, LIST_FIRST_BUTTON + c.highlighted);
}

bool chooserProc(void* ctx, const platform::Event& ev) {
    Chooser& c = *static_cast<Chooser*>(ctx);
    platform::Backend& ui = platform::backend();
    switch (ev.kind) {
    case platform::EventKind::Key: {
        const int key = LogicalKey(ev.key, ev.shift, ev.ctrl);
        if (key == lkey::ESC) {
            finish(c, 0);
            return true;
        }
        if (key == lkey::ENTER) {
            // In a list box this is the selection plus 1. A result of 0 or less is stored but
            // leaves the window open.
            const int n = c.listBox ? ui.selection(c.window, c.listId) + 1 : c.highlighted + 1;
            sysSet(SysVar::STAT, static_cast<std::int16_t>(n));
            if (n > 0) c.done = true;
            return true;
        }
        if (!c.listBox && (key == lkey::UP || key == lkey::DOWN)) {
            // Adding count-1 steps back with wrap-around: with 5 buttons, UP from 0 gives (0+4)%5
            // = 4.
            const int step = key == lkey::DOWN ? 1 : c.count - 1;
            highlight(c, (c.highlighted + step) % c.count);
            return true;
        }
        return false;
    }
    case platform::EventKind::Command:
        // Buttons use ids LIST_FIRST_BUTTON to LIST_FIRST_BUTTON+199, and the offset plus 1 is the
        // choice.
        if (c.listBox || ev.id < LIST_FIRST_BUTTON || ev.id >= LIST_FIRST_BUTTON + 200) return false;
        finish(c, ev.id - LIST_FIRST_BUTTON + 1);
        return true;
    case platform::EventKind::DoubleClick:
        if (!c.listBox || ev.id != c.listId) return false;
        finish(c, ui.selection(c.window, c.listId) + 1);
        return true;
    case platform::EventKind::Close:
        finish(c, 0);
        return true;
    case platform::EventKind::Destroyed:
        // The handle is cleared so ListChoose does not close a window that is already gone.
        c.window = 0;
        c.done = true;
        return false;
    default:
        return false;
    }
}

bool allDigits(StrDesc s) {
    if (s.len == 0) return false;
    for (std::uint16_t i = 0; i < s.len; ++i)
        if (s[i] < '0' || s[i] > '9') return false;
    return true;
}

// The unquoted items as the window system's texts.
std::vector<std::string> itemTexts(StrDesc items) {
    std::vector<std::string> out;
    const std::uint16_t n = ListCount(items, ',');
    out.reserve(n);
    for (std::uint16_t i = 1; i <= n; ++i) out.push_back(StrUnquote(StrTrim(ListItem(items, ',', i))).str());
    return out;
}

// The answer of a replay line, or -1 when no replay is active (or the file
// has just ended).
int replayed(StrDesc items) {
    if (!ReplayActive()) return -1;
    StrMarkT m = StrMark();
    StrDesc line;
    if (ReplayLine(line) != 0) {
        StrRelease(m);
        return -1;
    }
    // The line is popped with the mark, and only the number survives.
    const int n = ChoiceOfAnswer(line, items);
    StrRelease(m);
    return n;
}

// Creates the controls; false when the window system refuses one.
bool fill(Chooser& c, StrDesc items, const std::vector<std::string>& texts, platform::Size client) {
    platform::Backend& ui = platform::backend();
    if (c.listBox) {
        platform::ControlSpec list;
        list.kind = platform::ControlKind::ListBox;
        list.id = c.listId;
        list.rect = {0, 0, client.width, client.height};
        list.items = texts;
        // The item height matches the row height ListChoose used to size the window.
        list.itemHeight = CellSize().height - 3;
        if (!ui.createControl(c.window, list)) return false;
        ui.setSelection(c.window, c.listId, 0);
        ui.setFocus(c.window, c.listId);
        return true;
    }
    ListGrid grid = ListChooseGrid(c.count, LayoutCurrent().rows);
    if (ButtonGridIn(c.window, client, items, LIST_FIRST_BUTTON, grid.columns, 0, gridflag::DEFAULT) != 0)
        return false;
    ui.setHighlighted(c.window, LIST_FIRST_BUTTON, true);
    ui.setFocus(c.window, LIST_FIRST_BUTTON);
    return true;
}

}  // namespace

// An all-digit answer from 1 to count is taken as a number, and "0" cancels. Otherwise the
// unquoted text is matched against each trimmed, unquoted item. With "Red,Blue", "2" and "Blue"
// both give 2, while "7" matches nothing and gives 0.
std::uint16_t ChoiceOfAnswer(StrDesc line, StrDesc items) {
    if (line.isError() || items.isError()) return 0;
    StrDesc answer = StrTrim(line);
    if (answer.len == 0) return 0;
    const std::uint16_t count = ListCount(items, ',');
    if (allDigits(answer)) {
        const std::int32_t n = StrToInt(answer);
        if (n == 0) return 0;
        if (n <= count) return static_cast<std::uint16_t>(n);
    }
    StrDesc text = StrUnquote(answer);
    for (std::uint16_t i = 1; i <= count; ++i)
        if (StrUnquote(StrTrim(ListItem(items, ',', i))).view() == text.view()) return i;
    return 0;
}

ListGrid ListChooseGrid(int count, int screenRows) {
    ListGrid g{1, std::max(count, 0)};
    // Columns double and rows halve, rounding up, until rows of three cells fit. 20 items on 25
    // rows go to 2x10 (30 cells, too tall), then 4x5 (15 cells).
    while (g.rows > 1 && g.rows * ROW_CELLS > screenRows) {
        g.columns *= 2;
        g.rows = (g.rows + 1) / 2;
    }
    return g;
}

std::uint16_t ListChoose(StrDesc title, StrDesc items, std::uint16_t flags, platform::Point position) {
    // Without a title the call answers 65535 and leaves STAT untouched.
    if (title.isError() || title.len == 0) return 65535;
    sysSet(SysVar::STAT, 0);
    if (items.isError()) return 0;
    const int answer = replayed(items);
    if (answer >= 0) {
        sysSet(SysVar::STAT, static_cast<std::int16_t>(answer));
        return static_cast<std::uint16_t>(answer);
    }
    platform::Backend& ui = platform::backend();
    const std::vector<std::string> texts = itemTexts(items);
    // An empty list or no window system answers 0.
    if (!ui.windowsAvailable() || texts.empty()) return 0;

    Chooser c;
    c.listBox = (flags & listflag::LIST_BOX) != 0;
    c.count = static_cast<int>(texts.size());
    // The list box id lies past the count.
    c.listId = LIST_BOX_ID + c.count;
    const platform::Size cell = CellSize();
    // The width is in cells: the longest item plus five, and never narrower than the title.
    int itemWidth = std::max<int>(ListMaxItemLength(items, ',') + 5, title.len);
    if (c.listBox) itemWidth = std::max(itemWidth, LIST_MIN_WIDTH);

    WinOpenSpec spec;
    spec.kind = winkind::DIALOGX;
    spec.title = title;
    if (c.listBox) {
        // List box rows are capped by the layout's rows, at least 1.
        const int rows = std::min<int>(c.count, std::max<int>(LayoutCurrent().rows, 1));
        spec.client = {itemWidth * cell.width + SCROLL_BAR, rows * (cell.height - 3) + GAP};
    } else {
        ListGrid grid = ListChooseGrid(c.count, LayoutCurrent().rows);
        // Buttons two cells high, a gap below each (the grid starts half a gap in).
        spec.client = {grid.columns * (itemWidth * cell.width + GAP), grid.rows * (2 * cell.height + GAP)};
    }
    // The caption must stay readable beside the window's icon and buttons
    // (drawn by the window manager in its own font: an estimate in pixels).
    spec.client.width = std::max(spec.client.width, title.len * CAPTION_CHAR_PX + CAPTION_EXTRA_PX);
    // A position is used only with OWN_WINDOW and non-negative coordinates.
    if ((flags & listflag::OWN_WINDOW) && position.x >= 0 && position.y >= 0) spec.position = position;
    // Placing near the focus applies only when the top window has a focused control.
    spec.focusPlacing = (flags & listflag::NEAR_FOCUS) != 0 && WinTop() && ui.focusedControl(WinTop()) != 0;
    spec.proc = chooserProc;
    spec.ctx = &c;
    if (WinCreate(spec, c.window) != 0) return 0;
    // If a control or the push fails, the window is closed and 0 is returned.
    if (!fill(c, items, texts, spec.client) || WinPush(c.window) != 0) {
        WinClose(c.window);
        return 0;
    }
    const platform::WinHandle h = c.window;
    ui.showWindow(h, true);
    ui.runUntil([&c] { return c.done; });
    if (c.window) WinClose(h);
    if (!c.done) sysSet(SysVar::STAT, 0);  // the loop ended without a choice (no window left)
    return static_cast<std::uint16_t>(sysGet(SysVar::STAT));
}

std::uint16_t ChoiceMenu(StrDesc items, platform::Point at) {
    if (items.isError()) return 0;
    const int answer = replayed(items);
    if (answer >= 0) return static_cast<std::uint16_t>(answer);
    platform::Backend& ui = platform::backend();
    const std::vector<std::string> texts = itemTexts(items);
    if (texts.empty()) return 0;
    // Negative coordinates place the menu at the cursor.
    if (at.x < 0 || at.y < 0) at = ui.cursorPosition();
    const int chosen = ui.popupMenu(texts, at);
    // The backend's index is 0-based; anything outside the list is read as cancelled. STAT is not
    // touched.
    return chosen < 0 || chosen >= static_cast<int>(texts.size()) ? 0 : static_cast<std::uint16_t>(chosen + 1);
}

}  // namespace rt
