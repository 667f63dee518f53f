// The progress window: one at a time, a bar (or a line of text) with a
// Cancel button, for long operations. Without a window system the state
// still runs (range and position are kept), nothing is shown.
#pragma once
#include <cstdint>

#include "core/errcode.h"
#include "core/strdesc.h"

namespace rt {

constexpr int PROGRESS_CANCEL_ID = 1110;
constexpr int PROGRESS_BAR_ID = 1111;

// Opens the progress window unless one is open: width 0 or 65535 means
// 400; a total above 0 sets the range now (otherwise the first step does).
// 170 when the bar or text control cannot be made; without a window system
// 0 (the state runs without a window).
ErrCode ProgressOpen(std::uint16_t width, std::uint32_t total, bool textMode);
// Opens the window when needed, then either shows `text` (when not empty:
// text mode, width 400) or advances the bar by `count` steps (count 0: by
// one step); the range is set once, from the first total: 0 means 200 and
// cycling; while above 65535 it is halved and the divisor doubled. Then
// handles pending window events. 122 once Cancel (or Esc) was pressed, until
// the window is closed; 170 as ProgressOpen.
ErrCode ProgressStep(std::uint32_t total, std::uint32_t count, StrDesc text);
// For long-running queries: phase 0 restarts a millisecond clock; phase 2
// advances an open progress by one step when 32 ms or more have passed
// since, and restarts the clock.
void ProgressTick(int phase);
// Destroys the window and resets the state.
void ProgressClose();

// The state, for tests and diagnostics.
struct ProgressInfo {
    bool open = false;
    bool hasWindow = false;
    bool textMode = false;
    bool cycling = false;
    bool cancelled = false;
    bool rangeSet = false;
    std::uint32_t range = 0;    // the bar's maximum
    std::uint32_t divisor = 1;
    std::uint64_t pending = 0;  // steps not yet shown (below the divisor)
    std::uint32_t position = 0;
};
ProgressInfo ProgressState();

}  // namespace rt
