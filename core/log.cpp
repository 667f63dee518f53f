/*
 * Writes the trace log, dated log entries and plain line appends, and handles failed assertions.
 * Every write goes through appendParts, which joins its parts on the string stack and appends them
 * with one open, write and close, so each line or entry lands in a single write. When no file name
 * is given, the path comes from LogPath on every call: it reads the StringArea work table and
 * falls back to the application prefix plus "log.txt". LogRestart stores a new path there and
 * deletes that file. The trace flags live in g_trace until TraceFlagsBind routes them to external
 * accessors.
 */
#include "core/log.h"

#include <cstdio>
#include <cstdlib>

#include "core/envstr.h"
#include "core/datetime.h"
#include "core/errors.h"
#include "core/files.h"
#include "core/lists.h"
#include "core/messages.h"
#include "core/strarea.h"
#include "core/strfuncs.h"
#include "core/strstack.h"

namespace rt {
namespace {

std::uint16_t g_trace = 1;  // _TRACE while the variable store is not bound
// TraceFlagsBind sets both accessors or clears both, so TraceFlags and TraceFlagsSet always read
// and write the same place.
TraceGetFn g_traceGet = nullptr;
TraceSetFn g_traceSet = nullptr;

void defaultExit(int code) {
    // std::_Exit skips stream flushing and atexit handlers, so every open C stream is flushed
    // first.
    std::fflush(nullptr);
    std::_Exit(code);
}
// AssertSetExit never stores null here, so Assert can call g_exit without a check.
void (*g_exit)(int) = defaultExit;

constexpr StrDesc kCrLf{"\r\n", 2};

// Appends the concatenated parts to a file in one write, creating the file
// when missing (for its owner only with `ownerOnly`); false when it cannot be
// opened or written. Not recorded.
bool appendParts(StrDesc name, std::initializer_list<StrDesc> parts, bool ownerOnly = false) {
    // The mark drops the joined copy on every path, whether or not the open or write succeeds.
    StrMarkT m = StrMark();
    StrDesc all = StrConcatN(parts);
    bool ok = false;
    if (!all.isError()) {
        std::uint16_t flags = fileflag::APPEND | fileflag::QUIET | (ownerOnly ? fileflag::PRIVATE : 0);
        std::uint16_t h = FileOpen(name, flags);
        // FileOpen reports failure with a handle at or above FILE_HANDLES.
        if (h < FILE_HANDLES) {
            // An empty join counts as success without a write call; otherwise a short write is a
            // failure. The handle is closed in both cases.
            ok = all.len == 0 || FileWrite(h, FILE_NONE, all.ptr, all.len) == all.len;
            FileClose(h);
        }
    }
    StrRelease(m);
    return ok;
}

// "Error #" and the code for an error value, else the text itself (pushed or a view).
StrDesc printable(StrDesc text) {
    if (!text.isError()) return text;
    // For example, an error value carrying code 164 becomes the pushed text "Error #164".
    return StrFormat(32, StrView("Error #%u"), static_cast<unsigned>(StrError(text)));
}

}  // namespace

std::uint16_t TraceFlags() { return g_traceGet ? g_traceGet() : g_trace; }

void TraceFlagsSet(std::uint16_t flags) {
    if (g_traceSet) g_traceSet(flags);
    else g_trace = flags;
}

// A null for either accessor resets both and sets the local value back to 1, so later calls use
// g_trace again.
void TraceFlagsBind(TraceGetFn get, TraceSetFn set) {
    if (get && set) {
        g_traceGet = get;
        g_traceSet = set;
    } else {
        g_traceGet = nullptr;
        g_traceSet = nullptr;
        g_trace = 1;
    }
}

StrDesc LogPath() {
    StrMarkT m = StrMark();
    // Before the StringArea is ready, both lookups fall back to "", and the path is just
    // "log.txt".
    StrDesc set = AreaReady() ? AreaGet(area::WORK, area::WORK_LOGPATH) : StrDesc{"", 0};
    if (!set.isError() && set.len) return StrReturn(m, set);
    StrDesc id = AreaReady() ? ListItem(AreaGet(area::ENV, envstr::APNAME), ':', 1) : StrDesc{"", 0};
    if (id.isError()) id = StrDesc{"", 0};
    // Only the first two characters of the first ':' item are kept: an id item "ABCD" gives
    // "ABlog.txt".
    return StrReturn(m, StrConcat(StrMid(id, 0, 2), StrView("log.txt")));
}

ErrCode LogRestart(StrDesc path) {
    if (path.isError()) return StrError(path);
    // The path is stored before the delete, so LogPath below yields the new path. A failed store
    // returns early and leaves the old log untouched.
    ErrCode e = AreaSet(area::WORK, area::WORK_LOGPATH, path);
    if (e) return e;
    StrMarkT m = StrMark();
    // The delete's result is not used, so a log that does not exist yet still gives OK.
    FileDelete(LogPath());
    StrRelease(m);
    return err::OK;
}

ErrCode LogLine(StrDesc text, std::uint16_t flags) {
    // The filter is a bit overlap: flags 2 against trace flags 1 writes nothing and returns OK,
    // while flags 3 writes.
    if (!(flags & TraceFlags())) return err::OK;
    StrMarkT m = StrMark();
    StrDesc line = printable(text);
    StrDesc path = LogPath();
    // The trace holds every SQL statement with its values: its owner's only.
    ErrCode e = (!line.isError() && appendParts(path, {line, kCrLf}, true)) ? err::OK : err::FILENOTFOUND;
    StrRelease(m);
    return e;
}

ErrCode LogEntry(StrDesc text, StrDesc file) {
    if (file.isError()) return StrError(file);
    StrMarkT m = StrMark();
    // An empty name means the trace log. It is also the only case whose file is created for its
    // owner only, through the `trace` argument.
    const bool trace = file.len == 0;
    if (trace) file = LogPath();
    // MM-DD-YYYY (day first in the languages that write it first) and HH:MM.
    std::int32_t date = today(), ms = timeNow();
    // today() packs the date as year*10000 + month*100 + day. ms is milliseconds since midnight:
    // 45000000 gives hour 12 and minute 30.
    int day = date % 100, month = date / 100 % 100, year = date / 10000;
    bool dayFirst = dateDayFirst();
    StrDesc header =
        StrFormat(384, StrView("*****************************\r\n Date:%02i-%02i-%04i - Time:%02i:%02i - User:%s\r\n"),
                  dayFirst ? day : month, dayFirst ? month : day, year, ms / 3600000 % 24, ms / 60000 % 60, "0");
    StrDesc body = printable(text);
    bool ok = !header.isError() && !body.isError() &&
              appendParts(file, {header, body, StrView("\r\n**********************\r\n\r\n")}, trace);
    // On failure the file name becomes the error detail.
    ErrCode e = ok ? err::OK : ErrorDetail(err::FILENOTFOUND, file);
    StrRelease(m);
    return e;
}

ErrCode AppendLine(StrDesc path, StrDesc text) {
    if (path.isError()) return StrError(path);
    if (text.isError()) return StrError(text);
    // Unlike the trace log, a file created here is not restricted to its owner, and no trace flags
    // filter the write.
    if (appendParts(path, {text, kCrLf})) return err::OK;
    return ErrorDetail(err::FILENOTFOUND, path);
}

bool Assert(bool condition, StrDesc check) {
    if (condition) return true;
    StrMarkT m = StrMark();
    // The box comes before the log entry, so the user sees the failure even when the entry cannot
    // be written.
    MsgBox(check, StrView("Assertion Fail"), MSGBOX_ERROR);
    LogEntry(check, StrView("assertions.log"));
    StrRelease(m);
    // With the default exit the process ends inside this call; false is returned only when a
    // replacement exit returns.
    g_exit(3);
    return false;
}

void AssertSetExit(void (*exitFn)(int)) { g_exit = exitFn ? exitFn : defaultExit; }

}  // namespace rt
