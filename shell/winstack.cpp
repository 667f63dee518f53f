/*
 * Keeps two pieces of shared state: a table of every window WinCreate made, keyed by handle and
 * holding its procedure, context and style, and a fixed stack of at most WINSTACK_MAX open
 * top-level windows whose last entry is the top window. A window is created first and then put on
 * the stack; creating it with WinCreate and pushing it with WinPush are separate calls.
 * WinDispatch, installed as the backend's event sink by WinLayerInit, routes each event through
 * the table to the window's procedure. It also keeps the table and stack in step when the backend
 * reports a destroyed window. The layout functions turn cell rows and columns into pixels from
 * CellSize and the layout record in force.
 */
#include "shell/winstack.h"

#include <algorithm>
#include <unordered_map>
#include <vector>

#include "platform/platform.h"

namespace rt {

namespace {

// The class-name items of the kinds (item kind + 1); empty: the application's.
constexpr const char* kKindClasses[WIN_KINDS] = {"",     "LnMant",   "Mant", "MantDlg", "Grid", "Dialogx",
                                                 "DevSel", "Progress", "",     "",        "",     ""};
// The class name used by every kind whose item in kKindClasses is empty, which covers kinds 0 and
// 8 to 11.
constexpr const char* kAppClass = "AppWindow";

// What WinCreate records for a window. WinDispatch calls proc with ctx, and WinPush reads style to
// decide whether the window below gets disabled.
struct Registered {
    WinProc proc = nullptr;
    void* ctx = nullptr;
    platform::WindowStyle style = platform::WindowStyle::Main;
};

// One stack slot. A disabled value of 0 means this window disabled nothing, so WinPop has nothing
// to enable again.
struct Entry {
    platform::WinHandle handle = 0;
    int screenWindow = -1;
    platform::WinHandle disabled = 0;  // the window below, disabled by a modal frame
};

// Holds windows from their creation until they are closed or their Destroyed event arrives,
// whether or not they are on the stack.
std::unordered_map<platform::WinHandle, Registered> g_windows;
// Only g_stack[0] to g_stack[g_count - 1] are valid; the entry at g_count - 1 is the top window.
Entry g_stack[WINSTACK_MAX];
int g_count = 0;
// Used in place of the display settings' geometry while g_hasOverride is set; WinLayerReset clears
// the flag.
ScreenLayout g_override;
bool g_hasOverride = false;

int indexOf(platform::WinHandle h) {
    for (int i = 0; i < g_count; ++i)
        if (g_stack[i].handle == h) return i;
    return -1;
}

// The right and bottom edges are clamped before the left and top ones, so a frame larger than the
// area keeps its top-left corner inside. Example: area x 0, width 800, frame width 1000 and p.x 50
// give 800 - 1000 = -200, then max(-200, 0) = 0.
platform::Point clampInto(platform::Point p, platform::Size frame, const platform::Rect& area) {
    if (p.x + frame.width > area.x + area.width) p.x = area.x + area.width - frame.width;
    if (p.y + frame.height > area.y + area.height) p.y = area.y + area.height - frame.height;
    p.x = std::max(p.x, area.x);
    p.y = std::max(p.y, area.y);
    return p;
}

}  // namespace

// Kinds 0, 1, 2 and 8 are main windows, kind 11 is plain, and kinds 3 to 7, 9 and 10 get the
// dialog style. The dialog style is the one WinPush treats as a modal frame.
bool WinKindStyle(int kind, const char*& className, platform::WindowStyle& style) {
    if (kind < 0 || kind >= WIN_KINDS) return false;
    className = kKindClasses[kind][0] ? kKindClasses[kind] : kAppClass;
    switch (kind) {
        case 0: case 1: case 2: case 8: style = platform::WindowStyle::Main; break;
        case 11: style = platform::WindowStyle::Plain; break;
        default: style = platform::WindowStyle::Dialog; break;
    }
    return true;
}

// Leaves the spec's font fields as they were when FontCurrent finds no current font.
void WinFontOf(platform::WindowSpec& spec) {
    FontEntry e;
    if (FontCurrent(e)) {
        platform::FontSpec f = FontCreateSpec(e);
        spec.fontFace = f.face;
        spec.fontHeight = f.height;
        spec.fontWidth = f.width;
        spec.fontWeight = f.weight;
    }
}

// A font set entry with a zero or negative width or height does not count. Example: a system font
// cell of 7 x 13 gives an 8 x 16 cell.
platform::Size CellSize() {
    FontEntry e;
    if (FontCurrent(e) && e.width > 0 && e.height > 0) return {e.width, e.height};
    platform::FontMetrics m = platform::backend().systemFontMetrics();
    return {m.cellWidth + 1, m.cellHeight + 3};
}

// out is cleared first, so every failure leaves it 0. The owner is whatever window is on top at
// the time of the call. The window is entered in the table only after the backend has given a
// handle.
ErrCode WinCreate(const WinOpenSpec& open, platform::WinHandle& out) {
    out = 0;
    platform::WindowSpec spec;
    const char* className = nullptr;
    if (!WinKindStyle(open.kind, className, spec.style)) return err::BADINPUTDATA;
    platform::Backend& ui = platform::backend();
    if (!ui.windowsAvailable()) return err::WINCONTROLERROR;
    spec.className = className;
    // A title that is an error value leaves the spec's title as the backend spec has it.
    if (!open.title.isError()) spec.title.assign(open.title.ptr, open.title.len);
    spec.owner = WinTop();
    spec.client = open.client;
    WinFontOf(spec);
    // Both coordinates must be zero or more; a single negative one sends the window to WinPlace.
    // WinPlace is given the frame size, which is the client size plus the frame extras of the
    // style.
    if (open.position.x >= 0 && open.position.y >= 0) {
        spec.position = open.position;
    } else {
        platform::Size extra = ui.frameExtra(spec.style, false);
        spec.position = WinPlace({open.client.width + extra.width, open.client.height + extra.height},
                                 open.focusPlacing);
    }
    platform::WinHandle h = ui.createWindow(spec);
    if (!h) return err::WINCONTROLERROR;
    // A handle the backend gives again replaces the earlier record.
    g_windows[h] = Registered{open.proc, open.ctx, spec.style};
    out = h;
    return err::OK;
}

// A window already on the stack keeps its disabled window and is only moved to the top. Its screen
// window changes only when a value of 0 or more is passed. The WINSTACK_MAX check applies only to
// new entries.
ErrCode WinPush(platform::WinHandle h, int screenWindow) {
    if (!h) return err::WINCONTROLERROR;
    int i = indexOf(h);
    if (i >= 0) {
        Entry e = g_stack[i];
        if (screenWindow >= 0) e.screenWindow = screenWindow;
        // Shifts the entries above i down by one. Example: stack A, B, C with A pushed again
        // becomes B, C, A.
        std::copy(g_stack + i + 1, g_stack + g_count, g_stack + i);
        g_stack[g_count - 1] = e;
        return err::OK;
    }
    if (g_count >= WINSTACK_MAX) return err::DATAOUTBOUND;
    Entry e;
    e.handle = h;
    e.screenWindow = screenWindow;
    auto it = g_windows.find(h);
    // Only a dialog-style window disables anything, and only when a window lies below it. The
    // window disabled is the one on top before the push.
    if (it != g_windows.end() && it->second.style == platform::WindowStyle::Dialog && g_count > 0) {
        e.disabled = g_stack[g_count - 1].handle;
        platform::backend().setEnabled(e.disabled, false);
    }
    g_stack[g_count++] = e;
    return err::OK;
}

// The disabled window is enabled again only if it is still on the stack. The new top is activated
// only when the removed window was the top, because after the decrement i == g_count holds just in
// that case.
void WinPop(platform::WinHandle h) {
    int i = indexOf(h);
    if (i < 0) return;
    Entry e = g_stack[i];
    std::copy(g_stack + i + 1, g_stack + g_count, g_stack + i);
    --g_count;
    platform::Backend& ui = platform::backend();
    if (e.disabled && indexOf(e.disabled) >= 0) ui.setEnabled(e.disabled, true);
    // The window system does not give the activation back to the window
    // that opened a closed modal one: the new top is activated here.
    if (i == g_count && g_count > 0) ui.activate(g_stack[g_count - 1].handle);
}

platform::WinHandle WinTop() { return g_count ? g_stack[g_count - 1].handle : 0; }

int WinCount() { return g_count; }

int WinScreenWindow(platform::WinHandle h) {
    int i = indexOf(h);
    return i < 0 ? -1 : g_stack[i].screenWindow;
}

void WinSetScreenWindow(platform::WinHandle h, int screenWindow) {
    int i = indexOf(h);
    if (i >= 0) g_stack[i].screenWindow = screenWindow;
}

// The window is taken off the stack even when the table does not know it. It is erased from the
// table before it is destroyed, so the Destroyed event the backend sends finds no entry and
// WinDispatch leaves it alone.
void WinClose(platform::WinHandle h) {
    if (!h) return;
    WinPop(h);
    bool known = g_windows.erase(h) > 0;
    if (known) platform::backend().destroyWindow(h);
}

// Each pass removes the current top, because WinPop always finds the top handle; the loop
// therefore ends with an empty stack.
void WinCloseAll() {
    while (g_count) WinClose(g_stack[g_count - 1].handle);
}

// A window that is not on the stack is neither shown nor waited for. The loop ends when h is
// closed, when another window is pushed above it, or when the stack empties.
void WinModalRun(platform::WinHandle h) {
    platform::Backend& ui = platform::backend();
    if (indexOf(h) < 0) return;
    ui.showWindow(h, true);
    ui.runUntil([h] { return g_count == 0 || WinTop() != h; });
}

// Example: with no window open, a work area of 0, 0, 1024 x 768 and a frame of 400 x 300 give
// (312, 234). A focused control identifier of 0 keeps the top window's frame rectangle as the
// base.
platform::Point WinPlace(platform::Size frame, bool nearFocus) {
    platform::Backend& ui = platform::backend();
    platform::Rect area = ui.workArea();
    if (g_count == 0)
        return clampInto({area.x + (area.width - frame.width) / 2, area.y + (area.height - frame.height) / 2},
                         frame, area);
    platform::WinHandle top = WinTop();
    platform::Rect r = ui.frameRect(top);
    if (nearFocus) {
        int id = ui.focusedControl(top);
        if (id) r = ui.controlScreenRect(top, id);
    }
    return clampInto({r.x + 100, r.y + 60}, frame, area);
}

// Events of unknown windows, Destroyed events and events of windows without a procedure all answer
// false. The record is copied before the call because the procedure may close or create windows,
// which can erase or move the map entry.
bool WinDispatch(const platform::Event& ev) {
    auto it = g_windows.find(ev.window);
    if (it == g_windows.end()) return false;
    if (ev.kind == platform::EventKind::Destroyed) {
        WinPop(ev.window);
        g_windows.erase(it);
        return false;
    }
    Registered r = it->second;
    if (!r.proc) {
        if (ev.kind == platform::EventKind::Close) WinClose(ev.window);
        return false;
    }
    return r.proc(r.ctx, ev);
}

void WinLayerInit() { platform::backend().setEventSink(&WinDispatch); }

// Stacked windows are closed top first. Windows that were created but never pushed remain in the
// table and are destroyed afterwards.
void WinLayerReset() {
    WinCloseAll();
    // Destroying a window sends its Destroyed event at once, which erases it
    // from the table: take the handles first.
    std::vector<platform::WinHandle> left;
    for (const auto& entry : g_windows) left.push_back(entry.first);
    // The table is emptied before destroying, so the Destroyed events find nothing to pop or
    // erase.
    g_windows.clear();
    for (platform::WinHandle h : left) platform::backend().destroyWindow(h);
    g_count = 0;
    g_hasOverride = false;
}

const ScreenLayout& LayoutCurrent() { return g_hasOverride ? g_override : ScreenGeometryGet(); }

void LayoutOverrideSet(const ScreenLayout& layout) {
    g_override = layout;
    g_hasOverride = true;
}

void LayoutOverrideClear() { g_hasOverride = false; }

// Example: column 1 with a layout left of 1 and a cell width of 8 gives (1 + 1 - 1) * 8 + 1 = 9.
int CellX(int column) {
    const ScreenLayout& l = LayoutCurrent();
    return (column + l.left - 1) * CellSize().width + 1;
}

// spacing is a percentage added to the row height, and the division comes after the
// multiplication. Example: row 2, top 0, height 16 and spacing 25 give 1 * 16 * 125 / 100 + 1 =
// 21.
int CellY(int row) {
    const ScreenLayout& l = LayoutCurrent();
    return (row + l.top - 1) * CellSize().height * (100 + l.spacing) / 100 + 1;
}

// Example: 80 columns with left 1 and width 8 give 648. 25 rows with top 0, extra 1, height 16 and
// spacing 0 give 26 * 16 = 416.
platform::Size LayoutClientSize(int columns, int rows) {
    const ScreenLayout& l = LayoutCurrent();
    platform::Size cell = CellSize();
    return {(columns + l.left) * cell.width, (rows + l.top + l.extra) * cell.height * (100 + l.spacing) / 100};
}

// The checks run in this order so that Tab depends on shift and End counts only with ctrl; End
// without ctrl falls through to OTHER.
int LogicalKey(int key, bool shift, bool ctrl) {
    namespace vk = platform::vk;
    if (key == vk::TAB) return shift ? lkey::BACKTAB : lkey::TAB;
    if (key == vk::END && ctrl) return lkey::CTRL_END;
    // F1 to F11 map one to one onto logical 11 to 21.
    if (key >= vk::F1 && key <= vk::F1 + 10) return lkey::F1 + (key - vk::F1);
    switch (key) {
        case vk::RETURN: return lkey::ENTER;
        case vk::ESCAPE: return lkey::ESC;
        case vk::UP: return lkey::UP;
        case vk::PRIOR: return lkey::PGUP;
        case vk::DOWN: return lkey::DOWN;
        case vk::NEXT: return lkey::PGDN;
        case 0xEF: return lkey::SPECIAL;
        default: return lkey::OTHER;
    }
}

// Example: id 1705 gives code 15 with sub-code 5, that is 0x050F. Identifiers from 1950 to 2999
// and from 3021 to 3599 give 0, apart from 3100 and 3101.
std::uint16_t ActionOfCommand(int id) {
    auto code = [](int c, int sub) { return static_cast<std::uint16_t>(((sub & 0xFF) << 8) | c); };
    if (id >= 1500 && id <= 1699) return code(16, id - 1500);
    if (id >= 1700 && id <= 1949) return code(15, (id - 1700) % 256);
    if (id >= 3000 && id <= 3020) return code(25, id - 3000);
    if (id == 3100) return code(25, 100);
    if (id == 3101) return code(25, 101);
    if (id >= 3600 && id <= 3649) return code(43, id - 3600);
    // The range has no upper end, so the sub-code repeats every 256 identifiers. Example: 3910
    // gives sub-code (3910 - 3650) % 256 = 4.
    if (id >= 3650) return code(44, (id - 3650) % 256);
    return 0;
}

}  // namespace rt
