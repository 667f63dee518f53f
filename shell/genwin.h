// The general windows shared by the whole runtime: the progress window, the
// status-line text, the list choice and the choice menu, the file and
// folder dialogs, the message panel. The button grid they use is
// shell/buttongrid.h.
#pragma once
#include <cstdint>

#include "core/errcode.h"
#include "core/strdesc.h"
#include "platform/ui.h"
#include "shell/filedialog.h"
#include "shell/listchoose.h"
#include "shell/progress.h"

namespace rt {

// The maker's web address at the end of the status line.
constexpr const char* MAKER_WEB_ADDRESS = "www.trendor.example";

// The status-line text (pushed): " title  |  date  |  database folder |  "
// + the maker's web address + two blanks, with the application description
// when the title is empty, today's date (format 1), the database name
// (item 2 of the database settings, unquoted) and the name part of the
// current folder.
StrDesc StatusText(StrDesc title);

// A message panel: control `id` of `parent` showing `text` centred in
// white on grey (lines split at CR LF). 179 when it cannot be made.
ErrCode MessagePanel(platform::WinHandle parent, int id, platform::Rect rect, StrDesc text);
// Replaces the panel's text; false when there is no such panel.
bool MessagePanelSet(platform::WinHandle parent, int id, StrDesc text);

}  // namespace rt
