/*
 * Shows a report file in a read-only window. ReportShow first reads the whole file into memory;
 * during replay or without windows it writes the text to standard output instead. Otherwise it
 * opens a dialog with one row of caption buttons above a non-wrapping multiline text control. It
 * then runs the backend's event loop until reportProc marks the shared ReportWin done on Esc, a
 * button, a close or the window's destruction; reportProc reaches ReportWin through its context
 * pointer.
 */
#include "output/reportwin.h"

#include <algorithm>
#include <new>
#include <string>

#include "core/envstr.h"
#include "core/environ.h"
#include "core/errors.h"
#include "core/files.h"
#include "core/lists.h"
#include "core/messages.h"
#include "core/strfuncs.h"
#include "core/strstack.h"
#include "lang/sysvars.h"
#include "lang/varstore.h"
#include "platform/platform.h"
#include "shell/buttongrid.h"
#include "shell/replay.h"
#include "shell/winstack.h"

namespace rt {
namespace {

constexpr std::uint32_t CHUNK = 32768;
constexpr int DEFAULT_COLUMNS = 80;

// Shared by ReportShow and reportProc through the window's context pointer, so it must outlive the
// event loop.
struct ReportWin {
    platform::WinHandle window = 0;
    int buttons = 0;
    bool done = false;
};

bool reportProc(void* ctx, const platform::Event& ev) {
    ReportWin& r = *static_cast<ReportWin*>(ctx);
    switch (ev.kind) {
    case platform::EventKind::Key:
        if (LogicalKey(ev.key, ev.shift, ev.ctrl) != lkey::ESC) return false;
        r.done = true;
        return true;
    case platform::EventKind::Command:
        // Button ids run up from REPORT_FIRST_BUTTON, and the zero-based index goes to CUREDFLD,
        // so the third button stores 2.
        if (ev.id < REPORT_FIRST_BUTTON || ev.id >= REPORT_FIRST_BUTTON + r.buttons) return false;
        sysSet(SysVar::CUREDFLD, static_cast<std::int16_t>(ev.id - REPORT_FIRST_BUTTON));
        r.done = true;
        return true;
    case platform::EventKind::Close:
        r.done = true;
        return true;
    case platform::EventKind::Destroyed:
        // Returning false leaves the destruction to default handling; the zeroed handle stops
        // ReportShow from closing the window again.
        r.window = 0;
        r.done = true;
        return false;
    default:
        return false;
    }
}

// The whole file into `into`; 146 when it is too large or memory fails,
// 130 when it cannot be read.
ErrCode loadAll(StrDesc file, std::string& into) {
    const std::uint32_t size = FileSizeOf(file);
    // The size is checked before allocating, so an oversize file costs no memory.
    if (size > REPORT_MAX_BYTES) return ErrorDetail(err::STRINGTOOLONG, file);
    try {
        into.resize(size);
    } catch (const std::bad_alloc&) {
        return ErrorDetail(err::STRINGTOOLONG, file);
    }
    std::uint32_t at = 0;
    while (at < size) {
        const std::uint32_t want = std::min(CHUNK, size - at);
        const std::uint32_t got = FileLoadRange(file, at, want, into.data() + at, want);
        // A read that returns 65535 or 0 bytes ends the load as a disk error, which also keeps the
        // loop from spinning without progress.
        if (got == 65535 || got == 0) return ErrorDetail(err::DISKIO, file);
        at += got;
    }
    return 0;
}

// The button captions: the environment's labels, or message 0020. Pushed.
StrDesc captions() {
    StrMarkT mark = StrMark();
    StrDesc labels = EnvGet(envstr::BUTLABELS);
    if (!labels.isError() && StrTrim(labels).len > 0) return StrReturn(mark, labels);
    return StrReturn(mark, MsgText(StrView("0020")));
}

ErrCode toStandardOutput(const std::string& text) {
    if (text.empty()) return 0;
    const auto n = static_cast<std::uint32_t>(text.size());
    return FileWrite(1, FILE_NONE, text.data(), n) == n ? 0 : err::FILEIO;
}

}  // namespace

platform::Size ReportWindowSize(int width, int pageLength, platform::Rect work) {
    // Unset sizes fall back to 80 columns and the layout's rows. For example, width 132 and 66
    // lines give CellX(137) + 24 by CellY(66) + 48, each capped by the work area.
    const int columns = width > 0 ? width : DEFAULT_COLUMNS;
    const int rows = pageLength > 0 ? pageLength : LayoutCurrent().rows;
    return {std::min(work.width, CellX(columns + 5) + 24), std::min(work.height, CellY(rows) + 48)};
}

ErrCode ReportShow(StrDesc file) {
    if (file.isError()) return StrError(file);
    std::string text;
    if (ErrCode e = loadAll(file, text)) return e;
    platform::Backend& ui = platform::backend();
    if (ReplayActive() || !ui.windowsAvailable()) return toStandardOutput(text);

    StrMarkT mark = StrMark();
    ReportWin r;
    const platform::Size frame = ReportWindowSize(sysGet(SysVar::DEVWID), sysGet(SysVar::DEVHIG), ui.workArea());
    const platform::Size extra = ui.frameExtra(platform::WindowStyle::Dialog, false);
    WinOpenSpec spec;
    spec.kind = winkind::DIALOGX;
    spec.title = StrView("ReportWin");
    // The client size is the frame minus the dialog decorations, kept at one pixel or more.
    spec.client = {std::max(frame.width - extra.width, 1), std::max(frame.height - extra.height, 1)};
    spec.proc = reportProc;
    spec.ctx = &r;
    ErrCode e = WinCreate(spec, r.window);
    if (e) {
        StrRelease(mark);
        return e;
    }
    StrDesc labels = captions();
    r.buttons = ListCount(labels, ',');
    const platform::Size cell = CellSize();
    const int buttonHeight = cell.height * 3 / 2;
    int top = 0;
    if (r.buttons > 0) {
        // The grid layout is computed again to learn where the button row ends, and the text
        // starts half a vertical gap below it.
        const GridGeometry g = ButtonGridLayout(r.buttons, ListMaxItemLength(labels, ','), r.buttons, buttonHeight,
                                                gridflag::DEFAULT | gridflag::ONE_ROW, spec.client, cell,
                                                LayoutCurrent());
        e = ButtonGridIn(r.window, spec.client, labels, REPORT_FIRST_BUTTON, r.buttons, buttonHeight,
                         gridflag::DEFAULT | gridflag::ONE_ROW);
        top = g.first.y + g.height + g.gapY / 2;
    }
    platform::ControlSpec edit;
    edit.kind = platform::ControlKind::MultiText;
    edit.id = REPORT_TEXT_ID;
    edit.rect = {0, top, spec.client.width, std::max(spec.client.height - top, 1)};
    edit.text = std::move(text);
    edit.style = platform::style::ReadOnly | platform::style::NoWrap;
    // An error from the button grid skips the control, so the cleanup below handles both failures.
    if (!e && !ui.createControl(r.window, edit)) e = err::WINCONTROLERROR;
    if (!e) e = WinPush(r.window);
    StrRelease(mark);
    if (e) {
        WinClose(r.window);
        return e;
    }
    ui.setFocus(r.window, REPORT_TEXT_ID);
    // The handle is copied because a Destroyed event zeroes r.window; the window is closed after
    // the loop only if it is still open.
    const platform::WinHandle h = r.window;
    ui.showWindow(h, true);
    ui.runUntil([&r] { return r.done; });
    if (r.window) WinClose(h);
    return 0;
}

}  // namespace rt
