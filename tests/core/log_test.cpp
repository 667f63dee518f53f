/*
 * Exercises the trace log and the entry log: where the trace file lives, which trace bits let a
 * line through, file modes, the dated entry header and the assertion path. Each test works in a
 * temporary folder through the runtime fixture. The Logs fixture saves and restores the
 * process-wide trace flags. LogLine writes to the trace file whose name comes from environment
 * entry 2. LogEntry wraps text in a star-bordered header and appends it to a named file or to the
 * trace log. Assert combines a message box, an entry in assertions.log and a replaceable exit
 * hook.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <regex>
#include <string>

#include "core/errors.h"
#include "core/log.h"
#include "core/strarea.h"
#include "core/strfuncs.h"
#include "core/strstack.h"
#include "tests/core/fake_backend.h"
#include "lang/dates.h"
#include "lang/varstore.h"
#include "tests/support/runtime_fixture.h"

using namespace rt;
using testsupport::show;

namespace {

// Builds a runtime string from a C string, so each call below reads like its literal.
StrDesc S(const char* s) { return StrFromTerminated(s); }

// Sets environment entry 2 to an id whose leading characters give the "TR" prefix of the default
// trace file name.
class Logs : public testsupport::RuntimeTest {
protected:
    void SetUp() override {
        RuntimeTest::SetUp();
        // Trace flags are process-wide, so they are saved here and put back in TearDown; otherwise
        // a test that raises them would change what later tests write.
        savedTrace_ = TraceFlags();
        AreaSet(area::ENV, 2, S("TRW01Q:Trendor"));
    }
    void TearDown() override {
        TraceFlagsSet(savedTrace_);
        RuntimeTest::TearDown();
    }
    testsupport::TempDir dir;
    std::uint16_t savedTrace_ = 1;
};

TEST_F(Logs, PathIsThePrefixedNameUntilRestarted) {
    // Before any restart the path is derived from the id prefix plus "log.txt".
    EXPECT_EQ(show(LogPath()), "TRlog.txt");
    dir.write("other.log", "old");
    // Restarting onto a name that already exists removes that file, and the new name is also
    // stored in the work area's log-path entry.
    EXPECT_EQ(LogRestart(S("other.log")), 0);
    EXPECT_EQ(show(LogPath()), "other.log");
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "other.log"));
    EXPECT_EQ(show(AreaGet(area::WORK, area::WORK_LOGPATH)), "other.log");
}

TEST_F(Logs, PrefixIsTheFirstTwoCharactersOfTheId) {
    // The prefix stops at the colon, so "X:Product" gives only "X"; an empty id gives no prefix at
    // all.
    AreaSet(area::ENV, 2, S("X:Product"));
    EXPECT_EQ(show(LogPath()), "Xlog.txt");
    AreaSet(area::ENV, 2, S(""));
    EXPECT_EQ(show(LogPath()), "log.txt");
}

TEST_F(Logs, LinesAreWrittenOnlyForMatchingTraceBits) {
    TraceFlagsSet(1);
    // A line is written only when its level shares a bit with the trace flags; a skipped line
    // still returns 0.
    EXPECT_EQ(LogLine(S("level four"), 4), 0);
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "TRlog.txt"));  // the default 1 writes no level 4
    EXPECT_EQ(LogLine(S("first"), 1), 0);
    TraceFlagsSet(1 | 4);
    LogLine(S("level four"), 4);
    LogLine(S("level six"), 6);
    LogLine(S("level eight"), 8);
    LogLine(StrErrorValue(164), 1);
    // With flags 1|4 = 5, level 6 passes because 6 & 5 = 4, while level 8 is dropped because 8 & 5
    // = 0. An error value is written as "Error #" and its number, and every line ends in CR LF.
    EXPECT_EQ(dir.read("TRlog.txt"), "first\r\nlevel four\r\nlevel six\r\nError #164\r\n");
}

TEST_F(Logs, TheTraceLogIsCreatedForItsOwnerOnly) {
    // The trace holds SQL statements and their values; other files written
    // here keep the usual mode.
    const mode_t old = umask(022);
    ASSERT_EQ(LogLine(S("SELECT secret"), 1), 0);
    ASSERT_EQ(LogRestart(S("restarted.log")), 0);
    ASSERT_EQ(LogEntry(S("entry"), S("")), 0);
    ASSERT_EQ(LogEntry(S("entry"), S("entries.log")), 0);
    umask(old);
    // Returns only the permission bits of a file in the temporary folder; a failed stat is
    // reported with the file's name.
    auto mode = [&](const char* name) {
        struct stat st {};
        EXPECT_EQ(stat((dir.path() / name).c_str(), &st), 0) << name;
        return st.st_mode & 0777;
    };
    EXPECT_EQ(mode("TRlog.txt"), 0600u);
    // The restarted trace log keeps the owner-only mode, and the empty-name entry went into it; an
    // entry file given by name gets the usual 0644.
    EXPECT_EQ(mode("restarted.log"), 0600u);
    EXPECT_EQ(mode("entries.log"), 0644u);
    EXPECT_EQ(dir.read("TRlog.txt"), "SELECT secret\r\n");
}

TEST_F(Logs, AFailingLogLineReportsWithoutRecording) {
    // Points the trace log into a folder that does not exist, so the next write must fail.
    LogRestart(S("no_such_folder\\x.log"));
    EXPECT_EQ(LogLine(S("x"), 1), err::FILENOTFOUND);
    // The failure comes back only as the return value; nothing is put in the error record.
    EXPECT_EQ(ErrorRecordCode(), 0);
}

TEST_F(Logs, EntryHasTheDateTimeHeader) {
    EXPECT_EQ(LogEntry(S("Something broke"), S("entries.log")), 0);
    EXPECT_EQ(LogEntry(S("Again"), S("entries.log")), 0);
    std::string text = dir.read("entries.log");
    // Each entry opens with 29 stars and a line giving date, time and user, and closes with 22
    // stars and a blank line; the second entry is appended after the first.
    const std::string head = R"(\*{29}\r\n Date:\d\d-\d\d-\d{4} - Time:\d\d:\d\d - User:0\r\n)";
    const std::string tail = R"(\r\n\*{22}\r\n\r\n)";
    EXPECT_TRUE(std::regex_match(text, std::regex(head + "Something broke" + tail + head + "Again" + tail))) << text;
    // An empty file name means the trace log.
    EXPECT_EQ(LogEntry(S("to the log"), S("")), 0);
    EXPECT_NE(dir.read("TRlog.txt").find("to the log"), std::string::npos);
}

TEST_F(Logs, HeaderDateIsMonthFirstUnlessTheLanguageIsDayFirst) {
    // Pins the clock to a fixed day and to 41707000 ms after midnight, which is 11:35:07; the
    // header shows hours and minutes only.
    dateClockPin(20240517, (11 * 3600 + 35 * 60 + 7) * 1000);
    struct Case { const char* lang; const char* date; } cases[] = {
        {"EN", "05-17-2024"}, {"", "05-17-2024"}, {"DE", "05-17-2024"},
        {"ES", "17-05-2024"}, {"FR", "17-05-2024"}, {"IT", "17-05-2024"},
    };
    for (auto& c : cases) {
        // Environment entry 4 holds the language; only the day-first codes change the order, and
        // an empty or other code keeps month first.
        AreaSet(area::ENV, 4, S(c.lang));
        // The file is removed before each case so the comparison sees exactly one entry.
        std::filesystem::remove(dir.path() / "stamp.log");
        ASSERT_EQ(LogEntry(S("x"), S("stamp.log")), 0);
        EXPECT_EQ(dir.read("stamp.log"), std::string("*****************************\r\n Date:") + c.date +
                                             " - Time:11:35 - User:0\r\nx\r\n**********************\r\n\r\n")
            << c.lang;
    }
    // Unpins the clock so later tests see real time again.
    dateClockPin(0, 0);
}

TEST_F(Logs, TraceFlagsFollowTheVariableStoreOnceBound) {
    TraceFlagsSet(4);
    // Once the variable store exists, the trace flags are read from its _TRACE variable instead of
    // the module's own value.
    ASSERT_EQ(varInit(), 0);
    EXPECT_EQ(TraceFlags(), 1);  // _TRACE starts at 1
    LogLine(S("not traced"), 4);  // the module's own 4 no longer counts
    // Setting _TRACE to 6 lets level 4 through, since 6 & 4 = 4.
    sysSet(SysVar::TRACE, 6);
    EXPECT_EQ(TraceFlags(), 6);
    LogLine(S("level four"), 4);
    // While the store is bound, setting the flags writes through to _TRACE.
    TraceFlagsSet(8);
    EXPECT_EQ(sysGet(SysVar::TRACE), 8);
    varShutdown();
    EXPECT_EQ(TraceFlags(), 1);  // unbound again: the module's own default
    EXPECT_EQ(dir.read("TRlog.txt"), "level four\r\n");
}

TEST_F(Logs, EntryIntoAnUnwritableFileGives164WithTheName) {
    // A failed entry returns FILENOTFOUND and leaves the file name as the error detail.
    EXPECT_EQ(LogEntry(S("x"), S("missing_folder\\a.log")), err::FILENOTFOUND);
    EXPECT_EQ(show(ErrorDetailGet()), "missing_folder\\a.log");
}

TEST_F(Logs, AppendLineAddsCrLfAndFollowsBackslashNames) {
    dir.write("sub/keep.txt", "");
    // Backslashes in the name act as folder separators, so "sub\\out.txt" lands in the sub folder;
    // each call appends one line ending in CR LF.
    EXPECT_EQ(AppendLine(S("sub\\out.txt"), S("one")), 0);
    EXPECT_EQ(AppendLine(S("sub\\out.txt"), S("two")), 0);
    EXPECT_EQ(dir.read("sub/out.txt"), "one\r\ntwo\r\n");
    EXPECT_EQ(AppendLine(S("nowhere\\out.txt"), S("x")), err::FILENOTFOUND);
    // When the text is itself an error value, AppendLine returns that error (OUTOFMEMORY here).
    EXPECT_EQ(AppendLine(S("x.txt"), StrErrorValue(145)), err::OUTOFMEMORY);
}

// The exit code seen by the hook; -1 means the hook was not called.
int g_exitCode = -1;
void recordExit(int code) { g_exitCode = code; }

TEST_F(Logs, AssertShowsABoxLogsAndEnds) {
    testsupport::FakeBackendScope ui;
    // Replaces the process exit so a failing Assert can be observed inside the test; the hook is
    // reset to nullptr before the checks.
    AssertSetExit(recordExit);
    g_exitCode = -1;
    // A true condition returns true and shows no box and calls no exit.
    EXPECT_TRUE(Assert(true, S("DataFileCtrl")));
    EXPECT_TRUE(ui->boxes.empty());
    EXPECT_EQ(g_exitCode, -1);
    EXPECT_FALSE(Assert(false, S("DataFileCtrl")));
    AssertSetExit(nullptr);
    ASSERT_EQ(ui->boxes.size(), 1u);
    EXPECT_EQ(ui->boxes[0].text, "DataFileCtrl");
    EXPECT_EQ(ui->boxes[0].title, "Assertion Fail");
    // 0x10 is the same style that MsgBox gives kind 3.
    EXPECT_EQ(ui->boxes[0].style, 0x10u);
    EXPECT_EQ(g_exitCode, 3);
    std::string log = dir.read("assertions.log");
    // assertions.log starts with an entry header and holds the assertion text as the entry body.
    EXPECT_EQ(log.rfind("*****************************\r\n Date:", 0), 0u);
    EXPECT_NE(log.find("User:0\r\nDataFileCtrl\r\n**********************\r\n\r\n"), std::string::npos);
}

TEST_F(Logs, AssertEndsTheProcessWithCode3) {
    // The threadsafe style re-runs the test binary for the death test. With no exit hook set,
    // Assert ends that child with code 3, and its stderr must contain "Assertion Fail".
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(Assert(false, S("Out of Memory")), ::testing::ExitedWithCode(3), "Assertion Fail");
}

}  // namespace
