// Data capture windows without a window system: the task runs through the
// INPUT replay (the line fills the fields and confirms). The routine chosen
// from the screen's options, the short form, nobody to answer; over a table
// of the test server the opening read: INDEX% and the IK$(1) key prefix
// with its pass-over rule, a NEW read and SET$ item 2 on an empty table,
// SET$ item 1 with SCRBACK=, OPEN$ with the main file added and restored.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/errors.h"
#include "core/strarea.h"
#include "data/dictionary.h"
#include "data/record.h"
#include "data/sqlconn.h"
#include "data/sqlmulti.h"
#include "datafile/datafile.h"
#include "datafile/dfbind.h"
#include "screens/capture.h"
#include "shell/tasks.h"
#include "tests/screens/screens_fixture.h"
#include "tests/support/pg_test.h"

using namespace rt;

namespace {

// What a confirmation routine saw.
struct Call {
    int routine;
    std::uint16_t action;
    std::string values, saved, ier;
};
std::vector<Call> g_calls;

template <int N>
ErrCode recorder(std::uint16_t action, StrDesc values, StrDesc, ErrCode) {
    StrScope scope;
    StrDesc saved = ScreenValues(StrView("1"), 2);
    g_calls.push_back({N, action, values.str(), saved.isError() ? "<error>" : saved.str(),
                       std::to_string(sysGet(SysVar::IER))});
    return 24;  // close
}

class CaptureTest : public screentest::ScreensTest {
protected:
    testsupport::TempDir dir;
    void SetUp() override {
        ScreensTest::SetUp();
        g_calls.clear();
        ConfirmRoutineSet(4, recorder<4>);
        ConfirmRoutineSet(5, recorder<5>);
        ConfirmRoutineSet(6, recorder<6>);
        ConfirmRoutineSet(7, recorder<7>);
        ConfirmRoutineSet(9, recorder<9>);
    }
    void TearDown() override {
        for (std::uint16_t n : {4, 5, 6, 7, 9}) ConfirmRoutineSet(n, nullptr);
        ScreensTest::TearDown();
    }
    void replay(const std::string& lines) {
        ReplayClose();
        std::string p = dir.write("input.txt", lines);
        ASSERT_EQ(ReplayOpen(StrView(p)), 0);
    }
    ErrCode capture(const std::string& args, std::uint16_t routine = 255) {
        StrScope scope;
        ErrCode e = CaptureTask(StrView(args), 0, routine);
        EXPECT_EQ(ScreenWindowCount(), 0) << args;
        EXPECT_EQ(ScreenCount(), 0) << args;
        return e;
    }
};

TEST_F(CaptureTest, TheRoutineComesFromTheScreensOptions) {
    dir.write("cap.PAN", " 0110110000008A\r\n");
    struct Case {
        const char* options;
        std::uint16_t given;
        ErrCode code;
        int routine;
    } cases[] = {
        {"ACCEPT_PRC%=9\r\nSTEPS$='x'\r\n", 255, 0, 9},
        {"STEPS$='x'\r\nPRCNAME$='p'\r\nDOCNAME$='d'\r\nPARM_FILE$='f'\r\n", 255, 0, 7},
        {"PRCNAME$='p'\r\nDOCNAME$='d'\r\n", 255, 0, 6},
        {"DOCNAME$='d'\r\nPARM_FILE$='f'\r\n", 255, 0, 5},
        {"PARM_FILE$='missing.dat'\r\n", 255, 0, 4},  // a missing PARM_FILE$ is no error
        {"DOCNAME$='d'\r\n", 9, 0, 9},                // a given number is used as is
        {"", 255, err::BADINPUTDATA, 0},              // none: no routine
        {"ACCEPT_PRC%=12\r\n", 255, err::BADINPUTDATA, 0},  // nothing registered under 12
    };
    for (const Case& c : cases) {
        dir.write("cap.PPN", c.options);
        replay("hello\r\n");
        g_calls.clear();
        ErrorRecordClear();
        EXPECT_EQ(capture("cap,1,40,3,0,0,0", c.given), c.code) << c.options;
        if (c.routine) {
            ASSERT_EQ(g_calls.size(), 1u) << c.options;
            EXPECT_EQ(g_calls[0].routine, c.routine) << c.options;
            EXPECT_EQ(g_calls[0].action, 25) << c.options;
            EXPECT_EQ(g_calls[0].values, "hello   ") << c.options;
        } else {
            EXPECT_TRUE(g_calls.empty()) << c.options;
            StrScope scope;
            EXPECT_EQ(ErrorDetailGet().str(), "ACCEPT_PRC%") << c.options;
        }
    }
}

TEST_F(CaptureTest, ParmFileIsEvaluatedBeforeRoutine4AndItsErrorStops) {
    dir.write("cap.PAN", " 0110110000008A\r\n");
    dir.write("cap.PPN", "PARM_FILE$='parms.dat'\r\n");
    dir.write("parms.dat", "P$='read'\r\n");
    replay("x\r\n");
    EXPECT_EQ(capture("cap,1,40,3,0,0,0"), 0);
    EXPECT_EQ(var("P$"), "read");
    ASSERT_EQ(g_calls.size(), 1u);
    dir.write("parms.dat", "P$=(1+\r\n");
    replay("x\r\n");
    EXPECT_GE(capture("cap,1,40,3,0,0,0"), 128);
    EXPECT_EQ(g_calls.size(), 1u);  // the routine was not reached
}

TEST_F(CaptureTest, ShortFormsAndNobodyToAnswer) {
    dir.write("acc.ppn", "01 ACBOUND$=\"'Name:':'A8':NAME$\"\r\n01 ACCEPT_PRC%=9\r\n");
    // Item 7 equal to 8: the data-entry screen of a parameter section.
    replay("Ann\r\n");
    EXPECT_EQ(capture("acc.ppn,1,0,0,0,0,8"), 24);  // the routine's answer
    EXPECT_EQ(var("NAME$"), "Ann     ");
    ASSERT_EQ(g_calls.size(), 1u);
    EXPECT_EQ(g_calls[0].routine, 9);
    // No replay and no windows: cancelled, no routine, nothing left open.
    ReplayClose();
    dir.write("cap.PAN", " 0110110000008A\r\n");
    dir.write("cap.PPN", "ACCEPT_PRC%=9\r\n");
    EXPECT_EQ(capture("cap,1,40,3,0,0,0"), err::USERCANCELED);
    EXPECT_EQ(g_calls.size(), 1u);
    // A missing screen file.
    EXPECT_EQ(capture("nothere,1,40,3,0,0,0"), err::FILENOTFOUND);
}

// Over a table of the test server: code (key 1) and grp, with key 2 (grp,
// code). Item 7 gives the flags 86: files opened, the record read (4).
class CaptureDbTest : public CaptureTest {
protected:
    std::unique_ptr<testsupport::PgAdmin> admin;
    std::string db;  // one database per test
    void SetUp() override {
        CaptureTest::SetUp();
        ASSERT_EQ(dictionaryReset(), 0);
        sqlMultiInit();
        dataFileBind();
        db = testsupport::testDatabaseName("capture_console");
        std::string info = testsupport::freshDatabase(db);
        if (info.empty()) return;
        admin = std::make_unique<testsupport::PgAdmin>(info);
        admin->exec("CREATE TABLE parts (code character(3) NOT NULL, grp character(2) NOT NULL, PRIMARY KEY (code))");
        using testsupport::envOr;
        ASSERT_EQ(connect(StrView(envOr("PGHOST")), StrView(db), StrView(envOr("PGUSER")),
                          StrView(envOr("PGPASSWORD")), 0),
                  0);
        ASSERT_EQ(defineTable(0, StrView("parts"), StrView("")), 0);
        ASSERT_EQ(addField(StrView("code"), 3, 'A'), 0);
        ASSERT_EQ(addField(StrView("grp"), 2, 'A'), 0);
        KeySegment k1[] = {{0, 3}};
        KeySegment k2[] = {{3, 2}, {0, 3}};
        ASSERT_EQ(defineKey(1, 1, k1), 0);
        ASSERT_EQ(defineKey(1, 2, k2), 0);
        // Field 1 code, field 2 grp, both of file 1.
        dir.write("parts.PAN", " 0110110010103A\r\n 0110210010202A\r\n");
    }
    void TearDown() override {
        dataFilesShutdown();
        sqlMultiShutdown();
        SqlShutdown();
        admin.reset();
        CaptureTest::TearDown();
    }
    void fill() {
        admin->exec("INSERT INTO parts VALUES ('01 ','01'),('07 ','05'),('02 ','09'),('072','03')");
    }
};

TEST_F(CaptureDbTest, TheKeyPrefixPassesOverRecordsInTheIndexOrder) {
    if (!admin) return;
    fill();
    struct Case {
        const char* options;
        const char* values;  // the fields when the routine is called
        const char* ier;
    } cases[] = {
        // Key 2 order: 01/01, 03/072, 05/07, 09/02: the first whose code begins with 07.
        {"ACCEPT_PRC%=9\r\nINDEX%=2\r\nIK$(1)=\"'0','7'\"\r\n", "07203", "0"},
        // No prefix: the first record of key 2.
        {"ACCEPT_PRC%=9\r\nINDEX%=2\r\n", "01 01", "0"},
        // Key 1 order, prefix 09 matches nothing: the reading stops at the end, the record cleared.
        {"ACCEPT_PRC%=9\r\nIK$(1)=\"'09'\"\r\n", "     ", "2"},
        // Key 2 order, nothing matches: read to the end of the file.
        {"ACCEPT_PRC%=9\r\nINDEX%=2\r\nIK$(1)=\"'9'\"\r\n", "     ", "2"},
    };
    for (const Case& c : cases) {
        dir.write("parts.PPN", c.options);
        replay("\r\n");  // an empty line keeps the values read
        g_calls.clear();
        EXPECT_EQ(capture("parts,1,40,3,1,0,86", 255), 0) << c.options;
        ASSERT_EQ(g_calls.size(), 1u) << c.options;
        EXPECT_EQ(g_calls[0].values, c.values) << c.options;
        EXPECT_EQ(g_calls[0].ier, c.ier) << c.options;
    }
}

TEST_F(CaptureDbTest, SetItemsAtTheOpeningAndAfterANewRead) {
    if (!admin) return;
    dir.write("parts.PPN", "ACCEPT_PRC%=9\r\nSET$=\"A$='open',B$='new'\"\r\n");
    // An empty table: the opening read is NEW and SET$ item 2 runs.
    replay("\r\n");
    eval("A$='' ; B$=''");
    EXPECT_EQ(capture("parts,1,40,3,1,0,86"), 0);
    EXPECT_EQ(var("A$"), "open");
    EXPECT_EQ(var("B$"), "new");
    EXPECT_EQ(g_calls.back().ier, "3");
    // With records: TOP, and item 2 does not run.
    fill();
    replay("\r\n");
    eval("A$='' ; B$=''");
    EXPECT_EQ(capture("parts,1,40,3,1,0,86"), 0);
    EXPECT_EQ(var("A$"), "open");
    EXPECT_EQ(var("B$"), "");
    EXPECT_EQ(g_calls.back().values, "01 01");
    // SCRBACK=MEM$ loads the saved values.
    dir.write("parts.PPN", "ACCEPT_PRC%=9\r\nSET$=\"SCRBACK=MEM$\"\r\n");
    eval("MEM$='xyz'");
    replay("\r\n");
    EXPECT_EQ(capture("parts,1,40,3,1,0,86"), 0);
    EXPECT_EQ(g_calls.back().saved, "xyz");
}

TEST_F(CaptureDbTest, OpenAddsTheMainFileAndTheSetIsRestoredAfterwards) {
    if (!admin) return;
    fill();
    dir.write("parts.PPN", "ACCEPT_PRC%=9\r\n");
    std::uint16_t sets = AreaCount(area::FILESETS);
    replay("\r\n");
    EXPECT_EQ(capture("parts,1,40,3,1,0,86"), 0);
    EXPECT_EQ(g_calls.back().values, "01 01");
    EXPECT_EQ(AreaCount(area::FILESETS), sets);
    // A table of OPEN$ that does not exist fails the window: no routine.
    dir.write("parts.PPN", "ACCEPT_PRC%=9\r\nOPEN$=\"nosuch;0\"\r\n");
    replay("\r\n");
    g_calls.clear();
    EXPECT_EQ(capture("parts,1,40,3,1,0,86"), err::FILENOTFOUND);
    EXPECT_TRUE(g_calls.empty());
    EXPECT_EQ(AreaCount(area::FILESETS), sets);
}

}  // namespace
