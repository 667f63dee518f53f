/*
 * Keeps one progress operation in the global `g`: ProgressOpen resets it and tries to open the
 * window, ProgressStep and ProgressTick move it through setRange and advance, and progressProc
 * only records cancellation or a destroyed window. ProgressStep reports a recorded cancel as
 * USERCANCELED. ProgressClose resets the state, then closes any window. Without a window the same
 * state keeps running.
 */
#include "shell/progress.h"

#include <algorithm>

#include "core/datetime.h"
#include "core/messages.h"
#include "core/strstack.h"
#include "platform/platform.h"
#include "shell/winstack.h"

namespace rt {

namespace {

// The range of a cycling bar (total 0), whose position wraps within 1..200.
constexpr std::uint32_t CYCLE = 200;
constexpr std::uint32_t BAR_MAX = 65535;
constexpr std::int32_t TICK_MS = 32;
constexpr int DEFAULT_WIDTH = 400;
// The client area the window's 90 pixels leave under its caption.
constexpr int CLIENT_HEIGHT = 70;

// `window` is 0 when no window exists; `clock` holds the time of the last tick.
struct Progress {
    ProgressInfo info;
    platform::WinHandle window = 0;
    std::int32_t clock = 0;
};
Progress g;

// Cancel, Esc and the close box set `cancelled` only; a Destroyed event for our window clears the
// handle so later steps stop updating it.
bool progressProc(void*, const platform::Event& ev) {
    switch (ev.kind) {
    case platform::EventKind::Command:
        if (ev.id != PROGRESS_CANCEL_ID) return false;
        g.info.cancelled = true;
        return true;
    case platform::EventKind::Key:
        if (ev.key != platform::vk::ESCAPE) return false;
        g.info.cancelled = true;
        return true;
    case platform::EventKind::Close:
        // The close box cancels like the button; the window stays until
        // the operation closes it.
        g.info.cancelled = true;
        return true;
    case platform::EventKind::Destroyed:
        if (ev.window == g.window) {
            g.window = 0;
            g.info.hasWindow = false;
        }
        return false;
    default:
        return false;
    }
}

// Halves the range until it fits the bar and counts the halvings in the divisor: 200000 gives
// 100000 (divisor 2), then 50000 (divisor 4).
void setRange(std::uint32_t total) {
    g.info.rangeSet = true;
    g.info.divisor = 1;
    g.info.cycling = total == 0;
    if (total == 0) total = CYCLE;
    while (total > BAR_MAX) {
        total /= 2;
        g.info.divisor *= 2;
    }
    g.info.range = total;
    if (g.window) platform::backend().setRange(g.window, PROGRESS_BAR_ID, static_cast<int>(total));
}

// Steps below the divisor wait in `pending`: with divisor 4, pending 3 plus count 2 gives 5, so 1
// moves and 1 stays. A cycling position of 201 wraps to 1, 400 to 200.
void advance(std::uint32_t count) {
    g.info.pending += count ? count : 1;
    const std::uint64_t moved = g.info.pending / g.info.divisor;
    g.info.pending %= g.info.divisor;
    std::uint64_t position = g.info.position + moved;
    if (g.info.cycling) {
        if (position > CYCLE) position = (position - 1) % CYCLE + 1;
    } else if (position > g.info.range) {
        position = g.info.range;
    }
    g.info.position = static_cast<std::uint32_t>(position);
    if (g.window) platform::backend().setValue(g.window, PROGRESS_BAR_ID, static_cast<int>(position));
}

// Creates the window and its controls; 179 without a window system.
ErrCode openWindow(int width, bool textMode) {
    platform::Backend& ws = platform::backend();
    StrMarkT m = StrMark();
    WinOpenSpec spec;
    spec.kind = winkind::PROGRESS;
    spec.title = MsgText(StrView("0016"));
    spec.client = {width + 40, CLIENT_HEIGHT};
    const platform::Rect work = ws.workArea();
    const platform::Size frame = ws.frameExtra(platform::WindowStyle::Dialog, false);
    // Centres the window in the work area, counting the frame around the client area.
    spec.position = {work.x + (work.width - spec.client.width - frame.width) / 2,
                     work.y + (work.height - spec.client.height - frame.height) / 2};
    spec.proc = progressProc;
    platform::WinHandle h = 0;
    ErrCode e = WinCreate(spec, h);
    if (e) {
        StrRelease(m);
        return e;
    }
    platform::ControlSpec bar;
    bar.kind = textMode ? platform::ControlKind::Label : platform::ControlKind::Progress;
    bar.id = PROGRESS_BAR_ID;
    bar.rect = {20, 10, width, 17};
    // Before any range is set, the bar uses the cycling range.
    bar.limit = static_cast<int>(g.info.rangeSet ? g.info.range : CYCLE);
    platform::ControlSpec cancel;
    cancel.kind = platform::ControlKind::Button;
    cancel.id = PROGRESS_CANCEL_ID;
    cancel.text = MsgText(StrView("0020")).str();
    // 70 x 20 at (width - 50, 35), grown to hold its caption in the window's
    // font (right edge kept under the bar's) so the caption never touches
    // the button's frame.
    const platform::Size cell = CellSize();
    // A caption of 6 characters in 8-pixel cells gives (6 + 2) * 8 + 8 = 72 pixels, kept between
    // 70 and the bar's width.
    const int fit = static_cast<int>(cancel.text.size() + 2) * cell.width + 8;
    const int cancelWidth = std::max(70, std::min(fit, width));
    const int cancelHeight = std::max(20, std::min(cell.height + 6, CLIENT_HEIGHT - 40));
    // The left edge is chosen so the right edge is at width + 20, the same as the bar's right
    // edge.
    cancel.rect = {width + 20 - cancelWidth, 35, cancelWidth, cancelHeight};
    StrRelease(m);
    if (!ws.createControl(h, bar) || !ws.createControl(h, cancel)) {
        WinClose(h);
        return err::COMMONCTLERROR;
    }
    if (!textMode) ws.setValue(h, PROGRESS_BAR_ID, static_cast<int>(g.info.position));
    g.window = h;
    g.info.hasWindow = true;
    (void)WinPush(h);
    ws.showWindow(h, true);
    ws.setFocus(h, PROGRESS_CANCEL_ID);
    return 0;
}

}  // namespace

ErrCode ProgressOpen(std::uint16_t width, std::uint32_t total, bool textMode) {
    if (g.info.open) return 0;
    g = Progress{};
    g.info.open = true;
    g.info.textMode = textMode;
    if (total > 0) setRange(total);
    const int w = (width == 0 || width == 65535) ? DEFAULT_WIDTH : width;
    ErrCode e = openWindow(w, textMode);
    // Only a failed control undoes the open; a window that cannot be created leaves the state open
    // and unseen.
    if (e == err::COMMONCTLERROR) {
        g = Progress{};
        return e;
    }
    // No window system (or no window to be had): the state runs unseen.
    return 0;
}

ErrCode ProgressStep(std::uint32_t total, std::uint32_t count, StrDesc text) {
    const bool withText = !text.isError() && text.len > 0;
    if (!g.info.open) {
        // Opened on demand with no range, so the first total below sets it.
        if (ErrCode e = ProgressOpen(withText ? DEFAULT_WIDTH : 0, 0, withText)) return e;
    }
    if (withText) {
        if (g.window) platform::backend().setText(g.window, PROGRESS_BAR_ID, text.view());
    } else {
        // The range is set once; totals passed in later calls are ignored.
        if (!g.info.rangeSet) setRange(total);
        advance(count);
    }
    // Lets progressProc see a pending Cancel before the result is chosen.
    platform::backend().pumpEvents();
    return g.info.cancelled ? err::USERCANCELED : 0;
}

void ProgressTick(int phase) {
    const std::int32_t now = timeNow();
    if (phase == 0) {
        g.clock = now;
        return;
    }
    if (phase != 2 || !g.info.open) return;
    // A clock that went back passed midnight: start again from now.
    if (now >= g.clock && now - g.clock < TICK_MS) return;
    g.clock = now;
    if (!g.info.textMode) {
        // A tick with no range yet makes the bar cycle.
        if (!g.info.rangeSet) setRange(0);
        advance(1);
    }
    platform::backend().pumpEvents();
}

void ProgressClose() {
    platform::WinHandle h = g.window;
    // Resets the state before closing, using the saved handle.
    g = Progress{};
    if (h) WinClose(h);
}

ProgressInfo ProgressState() { return g.info; }

}  // namespace rt
