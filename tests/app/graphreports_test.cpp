// Trendor's graphic reports answered through the INPUT replay: the wizard's
// screens, table choice, limit fields and flags; the editing screen and the
// section it writes back; the report list; report runs with bad definitions
// (each shown, the program going on) and a run against the server that
// fills the store arrays.
#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/graphreports.h"
#include "core/environ.h"
#include "core/errors.h"
#include "lang/numbers.h"
#include "reports/reportgen.h"
#include "screens/accept.h"
#include "screens/fieldstore.h"
#include "screens/screenwin.h"
#include "shell/display.h"
#include "shell/replay.h"
#include "shell/winstack.h"
#include "tests/core/fake_backend.h"
#include "tests/datafile/df_fixture.h"

using namespace rt;
using namespace dftest;
using testsupport::show;

namespace {

// Reads in binary, so the CR LF line ends stay in the text the tests compare exactly.
std::string slurp(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// boxes records every message box shown through the fake backend; the tests read what was shown
// from it. sales is the definition number of the table made in SetUp.
class GraphReports : public DataFileTest {
protected:
    testsupport::TempDir dir;
    testsupport::FakeBackendScope boxes;
    std::filesystem::path data;
    std::uint16_t sales = 0;

    // The screen geometry and remembered screen values are reset so earlier tests leave nothing
    // behind. The field hook is installed so the screens read their answers from the replay.
    void SetUp() override {
        DataFileTest::SetUp();
        numLocaleInit();
        ScreenGeometryReset();
        ScreenRememberedReset();
        hookSet(hook::FIELDS, ScreenFieldHook);
        ASSERT_EQ(EnvSet(envstr::APNAME, StrView("TRW01Q:Trendor")), 0);
        // The data folder is "..\data" from the documents folder.
        std::filesystem::create_directories(dir.path() / "docs");
        std::filesystem::create_directories(dir.path() / "data");
        data = dir.path() / "data";
        // The report file is looked up in the data folder beside docs; every test reads and writes
        // data/TRreport.ppn.
        ASSERT_EQ(EnvSet(envstr::DOCS, S((dir.path() / "docs").string())), 0);
        // sales: ID N6 (key 1), MON N2 (key 2: MON, ID), REG A1, AMT 2 8.
        sales = define("sales", {{"ID", 6, 'N'}, {"MON", 2, 'N'}, {"REG", 1, 'A'}, {"AMT", 8, '2'}},
                       {{{0, 6}}, {{6, 2}, {0, 6}}});
    }
    // The replay is closed first, so unused answers do not reach the next test. Screen windows and
    // the window layer are cleared before the data files are torn down.
    void TearDown() override {
        ReplayClose();
        ScreenWindowsReset();
        WinLayerReset();
        DataFileTest::TearDown();
    }
    // Replays `lines` (CR LF added to each).
    void replay(std::initializer_list<const char*> lines) {
        std::string text;
        for (const char* l : lines) text += std::string(l) + "\r\n";
        // Each call writes input.txt again, so one test can run replay only once before ReplayOpen
        // reads the file.
        std::string p = dir.write("input.txt", text);
        ASSERT_EQ(ReplayOpen(S(p)), 0);
    }
    std::string reportFile() { return slurp(data / "TRreport.ppn"); }
    std::string reportPath() { return (data / "TRreport.ppn").string(); }
    void writeReports(const std::string& text) { std::ofstream(data / "TRreport.ppn", std::ios::binary) << text; }
    std::string lastBox() { return boxes->boxes.empty() ? "" : boxes->boxes.back().text; }
};

// Two wizard runs append to one file. The third item Y of the second run's first answer makes the
// title hidden, and section 0 lists both titles. MON, the first limit field of the first run,
// makes INDEX% 2, and ID makes INDEX% 1 in the second run.
TEST_F(GraphReports, TheWizardWritesTitleTableLimitFieldsAndStatistics) {
    replay({
        "Monthly,0,0",                                   // title, Multiline, Avoid in Menu
        "1",                                             // the table: sales
        ",l,s,",                                         // ID -, MON from/to, REG equal, AMT -
        "MON{},AMT{},\"TOT#(12);'a,b'\",REG{}<>'X',TOT#",  // group, values, reset, condition, store
        "Secret,0,Y",
        "1",
        "S,,,",
        "ID{},1,\"CNT#(9);'x'\",,CNT#",
    });
    EXPECT_EQ(GraphReportCreate(), 0);
    EXPECT_EQ(GraphReportCreate(), 0);
    // No message box means neither run met a problem.
    EXPECT_TRUE(boxes->boxes.empty()) << lastBox();
    EXPECT_EQ(reportFile(),
              " 0 FD$=\"'Monthly','Secret'\"\r\n"
              " 0 HIDDEN$=\"'Secret'\"\r\n"
              " 1 FD$=\"Monthly\"\r\n"
              " 1 ACBOUND$=\"'MON (From):':'N2':MON{}>=,'MON (To)  :':'N2':MON{}<=,'REG :':'A1':REG{}==\"\r\n"
              " 1 OPEN$=\"sales\"\r\n"
              " 1 INDEX%=\"2\"\r\n"
              " 1 RESET$=\"TOT#(12);'a,b'\"\r\n"
              " 1 RD_EXP$=\"_n_=MON{};TOT#(_n_)=TOT#(_n_)+AMT{}\"\r\n"
              " 1 RD_COND$=\"REG{}<>'X'\"\r\n"
              " 1 ASSIGN$=\"TOT#\"\r\n"
              " 2 FD$=\"Secret\"\r\n"
              " 2 ACBOUND$=\"'ID :':'N6':ID{}==\"\r\n"
              " 2 OPEN$=\"sales\"\r\n"
              " 2 INDEX%=\"1\"\r\n"
              " 2 RESET$=\"CNT#(9);'x'\"\r\n"
              " 2 RD_EXP$=\"_n_=ID{};CNT#(_n_)=CNT#(_n_)+1\"\r\n"
              " 2 RD_COND$=\"\"\r\n"
              " 2 ASSIGN$=\"CNT#\"\r\n");
}

// A letter's case does not matter and only the first letter of an answer counts ("Label" acts as
// L). An unknown letter such as x gives no spec. key receives the number of the first limited
// field (ID 1, REG 3, AMT 4), or 0 for no limits. It starts at 99 so that 0 has to be written.
TEST_F(GraphReports, LimitFieldAnswersAreUpperCasedAndTheFirstIsTheKeyField) {
    struct Case {
        const char* answers;
        const char* spec;
        std::uint16_t key;
    } cases[] = {
        {"", "", 0},
        {"x,,,", "", 0},
        {",,,l", "'AMT (From):':'28':AMT{}>=,'AMT (To)  :':'28':AMT{}<=", 4},
        {"'s',L", "'ID :':'N6':ID{}==,'MON (From):':'N2':MON{}>=,'MON (To)  :':'N2':MON{}<=", 1},
        {",,Label,Swap", "'REG (From):':'A1':REG{}>=,'REG (To)  :':'A1':REG{}<=,'AMT :':'28':AMT{}==", 3},
    };
    for (const Case& c : cases) {
        // Releases the strings each case pushes.
        StrScope scope;
        std::uint16_t key = 99;
        EXPECT_EQ(show(GraphReportLimitSpec(sales, StrView(c.answers), key)), c.spec) << c.answers;
        EXPECT_EQ(key, c.key) << c.answers;
    }
}

// The second item 1 of the first answer asks for titles to merge. West does not exist, so one box
// names it and the question comes again. The second answer's titles become LOAD$ section numbers
// in answer order (South 2, North 1) in the new section 3.
TEST_F(GraphReports, AMergedReportAsksAgainWhileATitleDoesNotExist) {
    writeReports(" 0 FD$=\"'North','South'\"\r\n 1 FD$=\"North\"\r\n 1 ASSIGN$=\"N#\"\r\n"
                 " 2 FD$=\"South\"\r\n 2 ASSIGN$=\"S#\"\r\n");
    replay({"Both,1,0", "1", ",,,", "\"North,West\"", "\"South,North\""});
    EXPECT_EQ(GraphReportCreate(), 0);
    ASSERT_EQ(boxes->boxes.size(), 1u);
    EXPECT_NE(lastBox().find("West"), std::string::npos) << lastBox();
    std::string t = reportFile();
    EXPECT_NE(t.find(" 0 FD$=\"'North','South','Both'\"\r\n"), std::string::npos) << t;
    EXPECT_NE(t.find(" 3 LOAD$=\"2,1\"\r\n 3 FILEDEF$=\"sales\"\r\n 3 ASSIGN$=\"S#,N#\"\r\n"), std::string::npos) << t;
}

// Each run stops at a different wizard step for lack of answers. The report file must never be
// created, and the run still returns 0.
TEST_F(GraphReports, CancellingAnyWizardStepWritesNothing) {
    const std::vector<std::vector<const char*>> runs = {
        {},                                   // no answer: the first screen is cancelled
        {"T,0,0", ""},                        // no table chosen
        {"T,0,0", "1"},                       // limit fields cancelled
        {"T,0,0", "1", ",,,"},                // statistics cancelled
    };
    for (const auto& lines : runs) {
        std::string text;
        for (const char* l : lines) text += std::string(l) + "\r\n";
        // Reopens the replay for every run, because ReplayClose ends each one.
        ASSERT_EQ(ReplayOpen(S(dir.write("in.txt", text))), 0);
        EXPECT_EQ(GraphReportCreate(), 0);
        ReplayClose();
        EXPECT_FALSE(std::filesystem::exists(data / "TRreport.ppn")) << lines.size();
    }
}

// The title already in the file is reported with a box, and the file stays byte for byte
// unchanged.
TEST_F(GraphReports, ADuplicateTitleIsShownAndTheWizardEnds) {
    writeReports(" 0 FD$=\"'Monthly'\"\r\n 1 FD$=\"Monthly\"\r\n");
    replay({"Monthly,0,0", "1", ",,,", "A{},B{},,,C#"});
    EXPECT_EQ(GraphReportCreate(), 0);
    EXPECT_NE(lastBox().find("File Exist"), std::string::npos) << lastBox();
    EXPECT_EQ(reportFile(), " 0 FD$=\"'Monthly'\"\r\n 1 FD$=\"Monthly\"\r\n");
}

// The first edit keeps every default and changes nothing. The second renames the report with an
// apostrophe, empties TITLE$, which is then dropped, and sets INDEX% to 3. Sections 0 and 2 stay
// untouched.
TEST_F(GraphReports, TheEditingScreenShowsTheKeysAndWritesChangesBack) {
    writeReports(" 0 FD$=\"'Sales'\"\r\n"
                 " 1 FD$=\"Sales\"\r\n 1 TITLE$=abc\r\n 1 INDEX%=\"2\"\r\n 1 TOT#=5\r\n 1 ASSIGN$=\"TOT#\"\r\n"
                 " 2 FD$=\"Other\"\r\n");
    // A shorter line keeps the defaults of the other fields: nothing changes.
    replay({"Sales", "\"Sales it's\",,3"});
    StrScope scope;
    EXPECT_EQ(GraphReportEdit(S(reportPath() + ",1")), 0);
    std::string before = reportFile();
    EXPECT_NE(before.find(" 1 TITLE$=abc\r\n 1 INDEX%=\"2\"\r\n"), std::string::npos) << before;
    // FD$ gets an apostrophe (double quotes), TITLE$ is removed, INDEX% is a number.
    EXPECT_EQ(GraphReportEdit(S(reportPath() + ",1")), 0);
    EXPECT_TRUE(boxes->boxes.empty()) << lastBox();
    EXPECT_EQ(reportFile(),
              " 0 FD$=\"'Sales'\"\r\n"
              " 1 FD$=\"Sales it's\"\r\n 1 INDEX%=3\r\n 1 TOT#=5\r\n 1 ASSIGN$=\"TOT#\"\r\n"
              " 2 FD$=\"Other\"\r\n");
}

TEST_F(GraphReports, TheEditingFieldsAndTheirDefaults) {
    writeReports(" 1 FD$=\"Sales\"\r\n 1 TITLE$=abc\r\n 1 N#=1\r\n 1 K%='7'\r\n");
    replay({"Sales"});
    StrScope scope;
    // The single answer "Sales" leaves the screen's defaults in place for reading back.
    EXPECT_EQ(GraphReportEdit(S(reportPath() + ",1")), 0);
    // The remembered specification is the screen's: labels, pictures, defaults.
    // An unquoted value reads upper-cased, as every parameter does.
    EXPECT_EQ(show(AreaGet(area::WORK, area::WORK_DIALOG)), "'Sales','ABC','7" + std::string(31, ' ') + "'");
}

// Each bad definition is shown in exactly one box with the matching return code, and no error is
// left recorded. Section 7 is missing because the file has only sections 1 to 5. A missing section
// number and two section numbers are both syntax errors.
TEST_F(GraphReports, BadDefinitionsAreShownAndTheRunEnds) {
    define("other", {{"X", 2, 'N'}}, {});
    writeReports(" 0 FD$=\"'a','b','c','d','e','f'\"\r\n"
                 " 1 FD$=\"bad reset\"\r\n 1 LOAD$=\"2\"\r\n 1 FILEDEF$=\"sales\"\r\n 1 RESET$=\"(1+\"\r\n"
                 " 2 FD$=\"missing load\"\r\n 2 LOAD$=\"9\"\r\n 2 FILEDEF$=\"sales\"\r\n 2 RESET$=\"'x'\"\r\n"
                 " 3 FD$=\"dropped\"\r\n 3 LOAD$=\"2\"\r\n 3 FILEDEF$=\"gone\"\r\n"
                 " 4 FD$=\"open missing\"\r\n 4 OPEN$=\"gone\"\r\n"
                 " 5 FD$=\"braces\"\r\n 5 ACBOUND$=\"'A:':'N2':A{}>=\"\r\n");
    struct Case {
        const char* args;
        ErrCode code;
        const char* shown;
    } cases[] = {
        {",1", err::LOOPFAILURE, "(1+"},
        {",2", err::FILENOTFOUND, "TRreport.ppn,9"},
        {",3", err::FILENOTFOUND, "gone"},
        {",4", err::FILENOTFOUND, "gone"},
        {",5", err::BADINPUTDATA, "No file has been defined and accept use {}. Use FILEDEF$"},
        {",7", err::FILENOTFOUND, "TRreport.ppn,7"},
        {"", err::SINTAXERROR, "TRreport.ppn"},
        {",1,2", err::SINTAXERROR, "TRreport.ppn,1,2"},
    };
    for (const Case& c : cases) {
        boxes->boxes.clear();
        // No file stays current from the previous case; section 5 fails exactly because no file is
        // defined.
        sysSet(SysVar::CURFIL, 0);
        StrScope scope;
        EXPECT_EQ(GraphReportRun(S(reportPath() + c.args)), c.code) << c.args;
        ASSERT_EQ(boxes->boxes.size(), 1u) << c.args;
        EXPECT_NE(lastBox().find(c.shown), std::string::npos) << c.args << ": " << lastBox();
        EXPECT_EQ(ErrorRecordCode(), 0) << c.args;
    }
    StrScope scope;
    // These calls check only the returned code, not the boxes.
    EXPECT_EQ(GraphReportRun(StrView("x.txt,1")), err::SINTAXERROR);
    EXPECT_EQ(GraphReportTask(StrView("a,b,c")), err::BADINPUTDATA);
}

// Title B is hidden, so the list shows A and C and the second entry runs report 3. That run fails
// on FILEDEF$ gamma3, and both boxes name it.
TEST_F(GraphReports, TheListShowsVisibleTitlesAndRunsTheChosenReportByItsNumber) {
    writeReports(" 0 FD$=\"'A','B','C'\"\r\n 0 HIDDEN$=\"'B'\"\r\n"
                 " 1 FD$=\"A\"\r\n 1 LOAD$=\"1\"\r\n 1 FILEDEF$=\"gamma1\"\r\n"
                 " 2 FD$=\"B\"\r\n 2 LOAD$=\"1\"\r\n 2 FILEDEF$=\"gamma2\"\r\n"
                 " 3 FD$=\"C\"\r\n 3 LOAD$=\"1\"\r\n 3 FILEDEF$=\"gamma3\"\r\n");
    // View: the second visible title is report 3; the list comes back after
    // the failure and is cancelled.
    replay({"2", "C", "", "2", "0", "%APNAME%report.ppn"});
    EXPECT_EQ(GraphReportTask(StrView("%APNAME%report.ppn")), 0);
    ASSERT_EQ(boxes->boxes.size(), 2u);
    EXPECT_NE(boxes->boxes[0].text.find("gamma3"), std::string::npos) << boxes->boxes[0].text;
    EXPECT_NE(boxes->boxes[1].text.find("gamma3"), std::string::npos) << boxes->boxes[1].text;
    // Edit lists every title: the second is B.
    boxes->boxes.clear();
    EXPECT_EQ(GraphReportTask(StrView("%APNAME%report.ppn,Edit")), 0);
    EXPECT_TRUE(boxes->boxes.empty()) << lastBox();  // the edit screen went unanswered: cancelled
    // A file that does not exist: message 0007.
    ReplayClose();
    EXPECT_EQ(GraphReportTask(StrView("nothere.ppn")), 0);
    ASSERT_EQ(boxes->boxes.size(), 1u);
    EXPECT_EQ(boxes->boxes[0].text, "No data Found");
}

// Needs a database server. 2000 rows spread over months 1 to 12, regions N and S and amounts 0 to
// 49. The answer "3,10,S" limits MON to 3..10 and REG to S, and RD_COND$ adds AMT > 10.
TEST_F(GraphReports, ARunScansTheTableIntoTheStoreArrays) {
    REQUIRE_DATABASE(info, "graphreports_run");
    Admin admin(info);
    admin.exec("CREATE TABLE sales (\"ID\" integer PRIMARY KEY, \"MON\" integer, \"REG\" varchar(1), \"AMT\" numeric(8,2))");
    admin.exec("INSERT INTO sales SELECT i, 1 + i % 12, (ARRAY['N','S'])[1 + i % 2], i % 50 FROM generate_series(1, 2000) AS i");
    ASSERT_EQ(connectTo("graphreports_run"), 0);
    writeReports(" 0 FD$=\"'Monthly'\"\r\n"
                 " 1 FD$=\"Monthly,Amounts\"\r\n"
                 " 1 ACBOUND$=\"'MON (From):':'N2':MON{}>=,'MON (To)  :':'N2':MON{}<=,'REG :':'A1':REG{}==\"\r\n"
                 " 1 OPEN$=\"sales\"\r\n 1 INDEX%=\"2\"\r\n"
                 " 1 RESET$=\"TOT#(12);'1,2,3,4,5,6,7,8,9,10,11,12'\"\r\n"
                 " 1 RD_EXP$=\"_n_=MON{};TOT#(_n_)=TOT#(_n_)+AMT{}\"\r\n"
                 " 1 RD_COND$=\"AMT{}>10\"\r\n 1 ASSIGN$=\"TOT#\"\r\n");
    replay({"3,10,S"});
    StrScope scope;
    // Only the store array and the file state are checked afterwards, not the returned code.
    GraphReportRun(S(reportPath() + ",1"));
    for (int mon = 1; mon <= 12; ++mon) {
        // The same limits and condition in SQL give the expected sum for each month. Months
        // outside 3..10 come out as 0.
        std::string want = admin.one("SELECT COALESCE(SUM(\"AMT\"), 0)::integer FROM sales WHERE \"MON\" = " +
                                     std::to_string(mon) +
                                     " AND \"MON\" BETWEEN 3 AND 10 AND \"REG\" = 'S' AND \"AMT\" > 10");
        EXPECT_EQ(eval("TOT#(" + std::to_string(mon) + ")"), want == "0" ? "" : want) << mon;  // 0 reads as ""
    }
    // The file set of OPEN$ was undone.
    EXPECT_EQ(currentFile(), 0);
    EXPECT_EQ(ErrorRecordCode(), 0);
}

}  // namespace
