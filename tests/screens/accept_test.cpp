// ACCEPT screens on the console backend: replayed answers, results,
// remembered values, cancellation, OUTPUT lines, the tasks.
#include <gtest/gtest.h>

#include <fstream>

#include "core/strarea.h"
#include "core/textfile.h"
#include "tests/screens/screens_fixture.h"

using namespace rt;

namespace screentest {
namespace {

// Each accept call reads one replayed line, whose comma-separated items fill the screen's fields
// in order.
class AcceptTest : public ScreensTest {
protected:
    testsupport::TempDir dir;
    void replay(const std::string& lines) {
        std::string p = dir.write("input.txt", lines);
        ASSERT_EQ(ReplayOpen(StrView(p)), 0);
    }
    // Values and condition are left empty when the screen fails, so error cases compare against
    // "".
    struct Outcome {
        ErrCode code;
        std::string values, condition;
        int key;
    };
    Outcome accept(const std::string& spec) {
        StrScope scope;
        ScreenResult r = ScreenAccept(StrView("Test"), StrView(spec));
        return {r.code, r.code ? "" : r.values.str(), r.code ? "" : r.condition.str(), r.exitKey};
    }
};

// Each case runs one screen and checks one target variable. The values list pads or aligns each
// field to its declared format, so N3 "12" becomes ' 12', while the A10 variable holds the padded
// "Smith     ".
TEST_F(AcceptTest, ReplayFillsFieldsAssignsTargetsAndBuildsTheResult) {
    struct Case {
        const char* spec;
        const char* line;
        ErrCode code;
        const char* values;
        const char* condition;
        const char* check;   // a variable
        const char* expect;  // its value afterwards
    };
    // A field's "'Who:':'A10':WHO$" parts are label, format and target. An operator after the
    // target adds a condition term, and terms are joined with "&&". An empty field adds no term. A
    // text with a single quote is wrapped in double quotes, and one with both kinds of quote is
    // refused.
    const Case cases[] = {
        {"'Name:':'A10':NAME$,'Qty:':'N3':QTY#", "Smith,12", 0, "'Smith',' 12'", "", "NAME$", "Smith     "},
        {"'Name:':'A10':NAME$,'Qty:':'N3':QTY#", "Smith,12", 0, "'Smith',' 12'", "", "QTY#", "12"},
        {"'From:':'A10':CODE$>=,'To:':'A10':CODE$<=", "A,M", 0, "'A','M'",
         "CODE$>='A         '&&CODE$<='M         '", "CODE$", ""},
        {"'From:':'A10':CODE$>=,'To:':'A10':CODE$<=", "A,", 0, "'A',''", "CODE$>='A         '", "CODE$", ""},
        {"'Min:':'N4':QTY#>=", "7", 0, "'   7'", "QTY#>=7", "QTY#", ""},
        {"'Who:':'A10':WHO$", "O'Neil", 0, "\"O'Neil\"", "", "WHO$", "O'Neil    "},
        {"'Who:':'A10':WHO$", "a'b\"c", err::BADINPUTDATA, "", "", "WHO$", ""},
        {"'Name:':'A10':NAME$,'Other:':'A5':OTHER$:'dflt'", "Jones", 0, "'Jones','dflt'", "", "OTHER$", "dflt "},
        {"'Big:':'N3':BIG#", "12345", err::DATAOUTBOUND, "", "", "BIG#", ""},
        {"'N:':'A5':X$::Y$", "abc", 0, "'abc'", "", "Y$", "abc  "},
        {"'Ok:':'L1':OK#", "1", 0, "'1'", "", "OK#", "1"},
    };
    for (const Case& c : cases) {
        // Remembered values and all variables are reset so that no case sees what the one before
        // it entered.
        ScreenRememberedReset();
        varShutdown();
        ASSERT_EQ(varInit(), 0);
        replay(std::string(c.line) + "\r\n");
        Outcome o = accept(c.spec);
        EXPECT_EQ(o.code, c.code) << c.spec << " <- " << c.line;
        EXPECT_EQ(o.values, c.values) << c.spec << " <- " << c.line;
        EXPECT_EQ(o.condition, c.condition) << c.spec << " <- " << c.line;
        EXPECT_EQ(var(c.check), c.expect) << c.spec << " <- " << c.line;
        ReplayClose();
        // After each screen, whether it succeeds or fails, no window or screen stays open.
        EXPECT_EQ(ScreenWindowCount(), 0);
        EXPECT_EQ(ScreenCount(), 0);
    }
}

// With no replay open the screen is cancelled. ON_CANCEL$ still runs, and the target keeps its old
// value.
TEST_F(AcceptTest, WithoutReplayTheScreenIsCancelledAndTargetsStay) {
    eval("NAME$='kept'");
    eval("ON_CANCEL_RAN#=0");
    Outcome o = accept("'Name:':'A10':NAME$ /ON_CANCEL$=\"ON_CANCEL_RAN#=1\"");
    EXPECT_EQ(o.code, err::USERCANCELED);
    EXPECT_EQ(var("NAME$"), "kept");
    EXPECT_EQ(var("ON_CANCEL_RAN#"), "1");
    EXPECT_EQ(ScreenWindowCount(), 0);
}

TEST_F(AcceptTest, RememberedValuesComeBackForTheSameSpecOnly) {
    const std::string a = "'Name:':'A10':NAME$,'Town:':'A10':TOWN$";
    replay("Smith,Oslo\r\nBrown\r\n\r\n");
    ASSERT_EQ(accept(a).values, "'Smith','Oslo'");
    // The second line gives only field 1; field 2 shows what was entered last time.
    EXPECT_EQ(accept(a).values, "'Brown','Oslo'");
    // A different specification in between forgets the remembered values.
    EXPECT_EQ(accept("'Other:':'A3'").values, "''");
    ReplayClose();
    replay("Green\r\n");
    // After a different specification, the empty second field gives '' instead of Oslo.
    EXPECT_EQ(accept(a).values, "'Green',''");
}

// One confirmed screen writes two lines to OUTPUT: first every field value in its padded form
// ('Smith '), then the values list as the screen returns it.
TEST_F(AcceptTest, OutputGetsAllFieldValuesThenTheValuesList) {
    std::string out = (dir.path() / "out.txt").string();
    ASSERT_EQ(OutputOpen(StrView(out)), 0);
    replay("Smith,12\r\n");
    ASSERT_EQ(accept("'Name:':'A6':NAME$,'Qty:':'N3':QTY#").code, 0);
    // A cancelled screen writes nothing.
    EXPECT_EQ(accept("'Name:':'A6':NAME$").code, err::USERCANCELED);
    OutputClose();
    EXPECT_EQ(dir.read("out.txt"), "'Smith ',' 12'\r\n'Smith',' 12'\r\n");
}

// "_A#$" and "_B#$" name _S# as depending on them. When A or B is filled, _S# is recalculated from
// the third ASSIGN$ item: 3+4 = 7, shown right-aligned in N5.
TEST_F(AcceptTest, CalculatedFieldsFollowTheFieldsTheyDependOn) {
    replay("3,4\r\n");
    Outcome o = accept("'A:':'N4',' B:':'N4','Sum:':'N5' /FD$=\"_A#,_B#,_S#\":ASSIGN$=\",,_A#+_B#\":"
                       "_A#$=\"_S#\":_B#$=\"_S#\"");
    ASSERT_EQ(o.code, 0);
    EXPECT_EQ(o.values, "'   3','   4','    7'");
}

// SCRBACK=MEM$ in ON_CONFIRM$ copies the confirmed field values into MEM$, padded to the A4 width.
TEST_F(AcceptTest, ConfirmationActions) {
    replay("abc\r\n");
    Outcome o = accept("'N:':'A4':N$ /ON_CONFIRM$=\"SCRBACK=MEM$\"");
    ASSERT_EQ(o.code, 0);
    EXPECT_EQ(var("MEM$"), "abc ");
}

// Section 1 supplies the fields and NAME$ is assigned, yet the task ends with BADINPUTDATA because
// no routine number is given. Section 2 has no ACBOUND$ at all. In both cases the task stack is
// empty again afterwards.
TEST_F(AcceptTest, AcceptTaskRunsTheParameterSectionAndItsRoutine) {
    dir.write("acc.ppn",
              "01 ACBOUND$=\"'Name:':'A8':NAME$\"\n01 WINNAME$='Enter'\n02 WINNAME$='Empty'\n");
    replay("Ann\r\n");
    EXPECT_EQ(AcceptTask(StrView("acc.ppn,1"), 255), err::BADINPUTDATA);  // ACCEPT_PRC% 0
    EXPECT_EQ(var("NAME$"), "Ann     ");
    EXPECT_EQ(AreaCount(area::TASKSTACK), 0);
    EXPECT_EQ(AcceptTask(StrView("acc.ppn,2"), 255), err::BADINPUTDATA);  // no ACBOUND$
    // Cancelled (no replay line left): no routine is asked for.
    EXPECT_EQ(AcceptTask(StrView("acc.ppn,1"), 255), err::USERCANCELED);
    // The long form is a capture window: its screen file a.PAN is missing.
    EXPECT_EQ(AcceptRunTask(StrView("a,b,c,d,e,f,g")), err::FILENOTFOUND);
    EXPECT_EQ(AreaCount(area::TASKSTACK), 0);
}

// The answer receives the values list of the login fields, and the L1 answer "N" is returned as
// '0'.
TEST_F(AcceptTest, LoginScreenAnswersWithTheValuesList) {
    replay("dbhost,sales,ann,secret,N\r\n");
    StrScope scope;
    StrDesc answer{"", 0};
    ASSERT_EQ(LoginScreen(StrView("Database access"),
                          StrView("'Host:':'A30'::'localhost','Database:':'A30'::,'User:':'A30'::,"
                                  "'Password:':'P30'::,'Remember (Y/N):':'L1'"),
                          &answer),
              0);
    EXPECT_EQ(answer.str(), "'dbhost','sales','ann','secret','0'");
    // Replay over and no windows: the screen cannot be shown, so the login
    // keeps the server's refusal as its result.
    StrDesc none{"", 0};
    EXPECT_EQ(LoginScreen(StrView("x"), StrView("'Host:':'A30'"), &none), err::SCREENENVIRON);
}

// Kinds above 11 are refused before the backend is asked. A valid kind fails only because the
// console creates no windows.
TEST_F(AcceptTest, WindowKindsAboveElevenAreRefused) {
    WinOpenSpec s;
    s.kind = 12;
    platform::WinHandle h = 1;
    EXPECT_EQ(WinCreate(s, h), err::BADINPUTDATA);
    s.kind = winkind::DIALOGX;
    EXPECT_EQ(WinCreate(s, h), err::WINCONTROLERROR);  // the console has no windows
}

// Alternating two specifications makes every screen drop the remembered values of the previous
// one. After a thousand screens the highest used memory block must be where it started.
TEST_F(AcceptTest, AThousandScreensLeaveNoMemoryBlockHeld) {
    std::uint16_t before = MemHighestUsed();
    std::string lines;
    for (int i = 0; i < 1000; ++i) lines += std::to_string(i) + ",x\r\n";
    replay(lines);
    for (int i = 0; i < 1000; ++i) {
        Outcome o = accept(i % 2 ? "'A:':'N5':A#,'B:':'A3':B$" : "'A:':'N5':A#,'C:':'A3':C$ /FD$=\"_A#\"");
        ASSERT_EQ(o.code, 0) << i;
    }
    EXPECT_EQ(MemHighestUsed(), before);
    EXPECT_EQ(ScreenCount(), 0);
}

}  // namespace
}  // namespace screentest
