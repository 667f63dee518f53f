/*
 * Connects Trendor to the runtime. TrendorInitRecord builds the start record, and its callback,
 * TrendorCallback, disconnects at shutdown. At the configured phase the callback starts the
 * application database, sets the UPSTAT bit and stores the help path and application name. AppTask
 * routes task codes to the graph report task or the help display and ignores any other code.
 */
#include "app/trendor_app.h"

#include "app/graphreports.h"

#include "core/strfuncs.h"
#include "data/sqlconn.h"
#include "core/strstack.h"
#include "lang/varstore.h"
#include "core/environ.h"
#include "reports/help.h"

namespace rt {
namespace {

constexpr std::uint16_t UPSTAT_SAVE_EXISTING_KEY = 64;
constexpr std::uint32_t TASK_REPORT = 11;
constexpr std::uint32_t TASK_HELP = 15;

// A Help task line: the help pages, or the About box with an argument.
ErrCode helpShow(StrDesc args) {
    showHelp(args);
    return err::OK;
}

ErrCode configured() {
    ErrCode result = AppDatabaseStart();
    sysFlag(SysVar::UPSTAT, UPSTAT_SAVE_EXISTING_KEY, true);
    StrMarkT m = StrMark();
    StrDesc folder = FolderPath(folder::RUNPATH);
    FmtArg lang(StrLower(EnvGet(envstr::LANGMODULE)));
    // The help path is built from the run folder and the lower-cased language module, in a string
    // at most 16 characters longer than the folder.
    StrDesc help = StrFormatV(static_cast<std::uint16_t>(folder.len + 16), folder, &lang, 1);
    ErrCode e = help.isError() ? StrError(help) : EnvSet(envstr::HELPPATH, help);
    if (!e) e = EnvSet(envstr::APNAME, StrView(TRENDOR_IDENTITY));
    StrRelease(m);
    // A database start error outranks a help-path or name error; the strings are released first
    // either way.
    return result ? result : e;
}

}  // namespace

ErrCode TrendorCallback(std::uint32_t code, StrDesc args) {
    (void)args;
    if (code == APPCB_SHUTDOWN) {
        disconnect();
        return err::OK;
    }
    // Phase codes are below 65536, with the phase in the low four bits.
    if (code < 65536 && (code & 15) == APPCB_PHASE_CONFIGURED) return configured();
    return err::OK;
}

ErrCode AppTask(std::uint32_t code, StrDesc args) {
    // The task number is in the upper 16 bits, so code 11 << 16 = 720896 runs the graph report.
    switch (code >> 16) {
    case TASK_REPORT: return GraphReportTask(args);
    case TASK_HELP: return helpShow(args);
    default: return err::OK;
    }
}

InitRecord TrendorInitRecord(int argc, const char* const* argv) {
    InitRecord r;
    r.argc = static_cast<std::uint16_t>(argc);
    r.argv = argv;
    r.appDesc = StrView(TRENDOR_DESCRIPTION);
    r.flags = TRENDOR_FLAGS;
    r.callback = &TrendorCallback;
    r.startMenu = StrView(TRENDOR_START_MENU);
    return r;
}

}  // namespace rt
