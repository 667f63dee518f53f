/*
 * Writes a menu text on the fly into a new temporary menu file. First comes the caller's own text,
 * then one line per dictionary table if requested, then the requested message sections in
 * kSections order. Every write goes through put, and the ok flag chained through each step makes
 * the first failure stop all later writing. selectTable separately lets the user pick a table by
 * name from a list choice.
 */
#include "reports/menugen.h"

#include "core/files.h"
#include "core/lists.h"
#include "core/messages.h"
#include "core/paths.h"
#include "core/strfuncs.h"
#include "core/strstack.h"
#include "data/dictionary.h"
#include "shell/listchoose.h"

namespace rt {
namespace {

// The menu file extension (item 9 of the file-kind extension list).
constexpr const char* MENU_EXTENSION = "PMT";

// A message section: its flag bit in generateMenu's flags, the catalogue message holding its comma
// items, and the task name that replaces "[$]".
struct Section {
    std::uint16_t flag;
    const char* message;
    const char* task;
};
// The message sections after the file maintenance, in writing order.
constexpr Section kSections[] = {
    {menugen::REPORTS, "0110", "Report"},
    {menugen::TRANSFERS, "0111", "FileTrans"},
    {menugen::REORG, "0119", "Reorg"},
    {menugen::HELP, "0120", "Help"},
};

// Writes a value; false after a failure (nothing more is written then).
bool put(std::uint16_t h, StrDesc v) {
    // An error value counts as a failed write. An empty value writes nothing and succeeds, and any
    // other value must be written in full.
    if (v.isError()) return false;
    return v.len == 0 || FileWrite(h, FILE_NONE, v.ptr, v.len) == v.len;
}

bool writeTables(std::uint16_t h) {
    StrMarkT m = StrMark();
    // The heading is the first comma item of message 0022.
    bool ok = put(h, StrConcat(ListItem(MsgText(StrView("0022")), ',', 1), StrView("\r\n")));
    for (std::uint16_t n = 1; n <= tableCount() && ok; ++n) {
        StrMarkT lm = StrMark();
        // Each table gets a tab-indented entry with its number, e.g. table 3 named CUSTOMER gives
        // "\tCUSTOMER,MantAuto 3,1".
        ok = put(h, StrFormat(1024, StrView("\t%s,MantAuto %i,1\r\n"), tableName(n), n));
        StrRelease(lm);
    }
    StrRelease(m);
    return ok;
}

bool writeSection(std::uint16_t h, const Section& s) {
    StrMarkT m = StrMark();
    StrDesc text = MsgText(StrView(s.message));
    StrDesc task = StrConcat(StrView(s.task), StrView(" "));
    std::uint16_t count = ListCount(text, ',');
    bool ok = !task.isError();
    for (std::uint16_t i = 1; i <= count && ok; ++i) {
        StrMarkT im = StrMark();
        // For the Report section "[$]" becomes "Report " (the task and a blank).
        StrDesc line = StrReplaceAll(StrCleanValue(ListItem(text, ',', i)), StrView("[$]"), task, true);
        ok = put(h, line) && put(h, StrView("\r\n"));
        StrRelease(im);
    }
    StrRelease(m);
    return ok;
}

}  // namespace

StrDesc generateMenu(std::uint16_t flags, StrDesc text) {
    StrMarkT m = StrMark();
    StrDesc path = TempFileName(StrView(MENU_EXTENSION));
    if (path.isError()) return StrReturn(m, path);
    std::uint16_t h = FileOpen(path, fileflag::WRITE);
    // A file that cannot be opened still yields its path. The menu reader then finds no menu
    // there.
    if (h >= FILE_HANDLES) return StrReturn(m, path);
    // An error text is skipped rather than treated as a failure.
    bool ok = text.isError() || put(h, text);
    if (ok && (flags & menugen::FILES)) ok = writeTables(h);
    for (const Section& s : kSections)
        if (ok && (flags & s.flag)) ok = writeSection(h, s);
    FileClose(h);
    return StrReturn(m, path);
}

std::uint16_t selectTable() {
    StrMarkT m = StrMark();
    std::uint16_t n = ListChoose(MsgText(StrView("0085")), tableNameList(), listflag::OWN_WINDOW | listflag::LIST_BOX,
                                 platform::Point{-1, -1});
    StrRelease(m);
    // A result beyond the table count, such as a cancelled choice, becomes 0.
    return n <= tableCount() ? n : 0;
}

}  // namespace rt
