#include "shell/replay.h"

#include <cstdio>

#include "core/errors.h"
#include "core/files.h"
#include "core/messages.h"
#include "core/strstack.h"
#include "lang/sysvars.h"
#include "lang/varstore.h"

namespace rt {

namespace {

std::uint16_t g_input = 0;   // handle of the INPUT file, 0 when none
std::uint16_t g_output = 0;  // handle of the OUTPUT file, 0 when none

// A handle FileOpen gave, or 0 for its failure codes (handles are 3-39).
std::uint16_t handleOf(std::uint16_t h) { return (h >= 3 && h < FILE_HANDLES) ? h : 0; }

// Message boxes while INPUT is replayed: questions take their line, boxes
// that only inform go to standard error.
bool replayAnswer(unsigned style, StrDesc text, StrDesc title, platform::Answer& answer) {
    if (!ReplayActive()) return false;
    platform::Buttons b = platform::buttonsOfStyle(style);
    if (b == platform::Buttons::YesNo || b == platform::Buttons::YesNoCancel) {
        int yes = ReplayYesNo();
        answer = yes == 0 ? platform::Answer::No : platform::Answer::Yes;
        return true;
    }
    std::fprintf(stderr, "%.*s: %.*s\n", static_cast<int>(title.len), title.ptr ? title.ptr : "",
                 static_cast<int>(text.len), text.ptr ? text.ptr : "");
    answer = b == platform::Buttons::RetryCancel ? platform::Answer::Retry : platform::Answer::Ok;
    if (b == platform::Buttons::AbortRetryIgnore) answer = platform::Answer::Abort;
    return true;
}

}  // namespace

ErrCode ReplayOpen(StrDesc path) {
    ReplayClose();
    std::uint16_t h = FileOpen(path, fileflag::READ | fileflag::READONLY);
    g_input = handleOf(h);
    if (!g_input) return h < 3 ? err::FILENOTFOUND : h;
    sysSet(SysVar::INHND, static_cast<std::int16_t>(g_input));
    return err::OK;
}

void ReplayClose() {
    if (g_input) FileClose(g_input);
    g_input = 0;
    sysSet(SysVar::INHND, 0);
}

bool ReplayActive() {
    // The end of the file ends the replay before the next question is asked.
    if (g_input && FileAtEnd(g_input)) ReplayClose();
    return g_input != 0;
}

ErrCode ReplayLine(StrDesc& out) {
    out = StrDesc{"", 0};
    if (!g_input) return 2;
    if (FileAtEnd(g_input)) {
        ReplayClose();
        return 2;
    }
    StrDesc line = FileReadValue(g_input, FILE_NONE, FILE_NONE);
    if (line.isError()) {
        // The end of the file, or a line that cannot be read: replay ends.
        ReplayClose();
        return 2;
    }
    out = line;
    return err::OK;
}

int ReplayYesNo() {
    if (!g_input) return -1;
    StrMarkT m = StrMark();
    StrDesc line;
    int answer = -1;
    if (ReplayLine(line) == err::OK && line.len) {
        char c = line.ptr[0];
        if (c == 'Y' || c == 'y') answer = 1;
        else if (c == 'N' || c == 'n') answer = 0;
    }
    StrRelease(m);
    return answer;
}

ErrCode OutputOpen(StrDesc path) {
    OutputClose();
    std::uint16_t h = FileOpen(path, fileflag::APPEND);
    g_output = handleOf(h);
    if (!g_output) return err::FILEIO;
    sysSet(SysVar::OUTHND, 1);
    return err::OK;
}

void OutputClose() {
    if (g_output) FileClose(g_output);
    g_output = 0;
    sysSet(SysVar::OUTHND, 0);
}

bool OutputActive() { return g_output != 0; }

ErrCode OutputLine(StrDesc line) {
    if (!g_output) return err::OK;
    if (line.isError()) return StrError(line);
    if (FileWrite(g_output, FILE_NONE, line.ptr, line.len) == FILE_NONE && line.len) return err::FILEIO;
    if (FileWrite(g_output, FILE_NONE, "\r\n", 2) == FILE_NONE) return err::FILEIO;
    return err::OK;
}

void ReplayMessagesInstall() { MsgAnswererSet(&replayAnswer); }

}  // namespace rt
