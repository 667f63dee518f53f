/*
 * Builds the status-line text from the title, today's date, the database name and the current
 * folder's name, and creates or updates message panels as backend controls.
 */
#include "shell/genwin.h"

#include "core/datetime.h"
#include "core/environ.h"
#include "core/lists.h"
#include "core/paths.h"
#include "core/strfuncs.h"
#include "core/strstack.h"
#include "lang/dates.h"
#include "platform/platform.h"

namespace rt {

namespace {

constexpr std::uint16_t STATUS_MAX = 1024;

// Today as the 8-digit date text (pushed).
StrDesc todayText() { return StrFormat(8, StrView("%08i"), today()); }

}  // namespace

StrDesc StatusText(StrDesc title) {
    StrMarkT m = StrMark();
    // An error title is passed through unchanged.
    if (title.isError()) return title;
    if (title.len == 0) title = EnvGet(envstr::APDESC);
    StrDesc date = dateFormat(todayText(), 1);
    StrDesc database = StrUnquote(StrTrim(ListItem(EnvGet(envstr::DATABASE), ',', 2)));
    StrDesc folder = PathPart(CurrentFolder(), pathpart::NAME);
    // The four %s fields take, in order, the title, date, database and folder.
    StrDesc format = StrConcatN({StrView(" %s  |  %s  |  %s %s |  "), StrView(MAKER_WEB_ADDRESS), StrView("  ")});
    // The result is capped at STATUS_MAX (1024) characters.
    return StrReturn(m, StrFormat(STATUS_MAX, format, title, date, database, folder));
}

ErrCode MessagePanel(platform::WinHandle parent, int id, platform::Rect rect, StrDesc text) {
    platform::ControlSpec spec;
    spec.kind = platform::ControlKind::Panel;
    spec.id = id;
    spec.rect = rect;
    spec.text = text.str();
    // A control the backend refuses gives WINCONTROLERROR.
    return platform::backend().createControl(parent, spec) ? 0 : err::WINCONTROLERROR;
}

bool MessagePanelSet(platform::WinHandle parent, int id, StrDesc text) {
    return platform::backend().setText(parent, id, text.view());
}

}  // namespace rt
