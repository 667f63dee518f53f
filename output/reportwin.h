// The report window: what a report printed to the console device, shown
// read-only in a modal window under a row of buttons.
#pragma once
#include <cstdint>

#include "core/errcode.h"
#include "core/strdesc.h"
#include "platform/ui.h"

namespace rt {

// First command identifier of the report window's buttons.
constexpr int REPORT_FIRST_BUTTON = 3000;
// The text control's identifier.
constexpr int REPORT_TEXT_ID = 3999;
// The largest console file the window shows.
constexpr std::uint32_t REPORT_MAX_BYTES = 64u * 1024u * 1024u;

// The window's frame size for a device of `width` columns and `pageLength`
// lines (0: 80 columns, the layout's rows) within the work area `work`.
platform::Size ReportWindowSize(int width, int pageLength, platform::Rect work);

// Shows the console output in `file` and waits until the window is closed:
// button k (identifier 3000 + k) stores k in _CUREDFLD, Esc and the close
// box leave it. The buttons' captions are the environment's report-button
// labels, or message "0020" when there are none. During INPUT replay or
// without windows nothing waits: the text goes to standard output. 146 when
// the file is larger than 64 MB or cannot be read into memory; 179 when the
// window cannot be made.
ErrCode ReportShow(StrDesc file);

}  // namespace rt
