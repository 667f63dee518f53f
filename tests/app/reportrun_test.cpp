// The report runner: definition files and their directives, the PDF page
// picture of a report, the Report task line's forms, and runs against the
// server (one document per record, copies, start conditions).
#include "app/reportrun.h"

#include <cctype>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/environ.h"
#include "core/envstr.h"
#include "core/paths.h"
#include "core/errors.h"
#include "core/errtext.h"
#include "core/textfile.h"
#include "lang/numbers.h"
#include "lang/sysvars.h"
#include "lang/varstore.h"
#include "output/pdf.h"
#include "script/script.h"
#include "shell/replay.h"
#include "tests/core/fake_backend.h"
#include "tests/datafile/df_fixture.h"
#include "tests/support/argv_record.h"

using namespace rt;
using namespace dftest;
using testsupport::show;

namespace {

class ReportRunner : public DataFileTest {
protected:
    testsupport::TempDir dir;
    testsupport::FakeBackendScope boxes;

    void SetUp() override {
        DataFileTest::SetUp();
        numLocaleInit();
        ReportRunnerRegister();
    }
    void TearDown() override {
        ReplayClose();
        DataFileTest::TearDown();
    }
    void file(const std::string& name, const std::vector<std::string>& lines) {
        std::string text;
        for (const std::string& l : lines) text += l + "\r\n";
        dir.write(name, text);
    }
    std::vector<std::string> table(std::uint16_t first, std::uint16_t end) {
        std::vector<std::string> out;
        for (std::uint16_t i = first; i < end; ++i) out.push_back(show(AreaGet(area::SHARED, i)));
        return out;
    }
    std::string lastBox() { return boxes->boxes.empty() ? "" : boxes->boxes.back().text; }
};

// --- Definition files -------------------------------------------------------------------

TEST_F(ReportRunner, DefinitionLinesWithNestedIncludesAndDynamicLines) {
    file("main.def", {" 1  1Title", " 2  1:INCLUDE 'head.def'", " 9  1Foot"});
    file("head.def", {" 3  1Head", " 0  0:INCLUDE 'sub'+'.def'", " 4  1:DYNAMIC_LINE 'dyn.txt'"});
    file("sub.def", {" 5  1Sub"});
    file("dyn.txt", {"A#>1\tone", "\ttwo"});
    ASSERT_EQ(AreaPush(area::SHARED, StrView("older entry")), 0);
    std::uint16_t first = 0, end = 0;
    ASSERT_EQ(reportDefinitionLoad(StrView("main.def"), first, end), 0);
    EXPECT_EQ(first, 1);
    EXPECT_EQ(table(first, end), (std::vector<std::string>{" 1  1Title", " 3  1Head", " 5  1Sub", "    1A#>1\tone",
                                                            "    1\ttwo", " 9  1Foot"}));
}

struct MissingCase {
    const char* name;
    std::vector<std::string> main;
};
class DefinitionMissing : public ReportRunner, public ::testing::WithParamInterface<MissingCase> {};
TEST_P(DefinitionMissing, GivesFileNotFoundAndLeavesTheTable) {
    file("main.def", GetParam().main);
    std::uint16_t first = 0, end = 0;
    EXPECT_EQ(reportDefinitionLoad(StrView(GetParam().name), first, end), err::FILENOTFOUND);
    EXPECT_EQ(AreaCount(area::SHARED), 0);
    EXPECT_EQ(end, first);
}
INSTANTIATE_TEST_SUITE_P(Table, DefinitionMissing,
                         ::testing::Values(MissingCase{"nothere.def", {}},
                                           MissingCase{"main.def", {" 1  1a", " 2  1:INCLUDE 'gone.def'"}},
                                           MissingCase{"main.def", {" 2  1:DYNAMIC_LINE 'gone.txt'"}}));

TEST_F(ReportRunner, AnIncludeOfItselfStopsInsteadOfRecursing) {
    file("loop.def", {" 1  1x", " 2  1:INCLUDE 'loop.def'"});
    std::uint16_t first = 0, end = 0;
    EXPECT_EQ(reportDefinitionLoad(StrView("loop.def"), first, end), err::LOOPFAILURE);
    EXPECT_EQ(AreaCount(area::SHARED), 0);
}

// --- The PDF page picture ------------------------------------------------------------------

struct PictureCase {
    std::vector<const char*> files;  // in the application folder
    const char* definition;
    const char* want;                // file name chosen ("" none)
};
class PdfPicture : public ReportRunner, public ::testing::WithParamInterface<PictureCase> {};
TEST_P(PdfPicture, FirstExistingCandidate) {
    const PictureCase& c = GetParam();
    std::filesystem::create_directories(dir.path() / "app");
    for (const char* f : c.files) std::ofstream(dir.path() / "app" / f) << "png";
    ASSERT_EQ(EnvSet(envstr::DOCPATH, S((dir.path() / "app").string())), 0);
    ASSERT_EQ(EnvSet(envstr::DATABASE, StrView("host,sales,me,pw")), 0);
    ASSERT_EQ(PdfSetPagePicture(StrView("stale.png")), 0);
    ASSERT_EQ(reportPdfHeader(StrView(c.definition)), 0);
    std::string chosen = show(PdfPagePicture());
    std::string name = chosen.substr(chosen.find_last_of("\\/") == std::string::npos ? 0 : chosen.find_last_of("\\/") + 1);
    EXPECT_EQ(name, c.want) << chosen;
}
INSTANTIATE_TEST_SUITE_P(
    Table, PdfPicture,
    ::testing::Values(PictureCase{{"pdf_sales_inv.png", "pdf_inv.png"}, "..\\defs\\inv.def", "pdf_sales_inv.png"},
                      PictureCase{{"pdf_inv.png", "pdf_in@.png"}, "inv.def", "pdf_inv.png"},
                      PictureCase{{"pdf_other.png", "pdf_in@@x.png", "pdf_i@v.png"}, "inv.def", "pdf_i@v.png"},
                      PictureCase{{"pdf_other.png"}, "inv.def", ""}));

// --- Task lines ------------------------------------------------------------------------------

TEST_F(ReportRunner, TaskLineWithANumberAsSecondItemIsASyntaxError) {
    EXPECT_EQ(reportTaskLine(StrView("LPT1,3")), err::SINTAXERROR);
}

TEST_F(ReportRunner, TheScriptOfTheConditionListIsLoadedForTheTask) {
    file("rep.ppn", {"01 DEVICE$=\"out.txt\"", "01 DOCNAME$=\"none.def\"", "01 DOCSETS$=\",,,;calc.prc\""});
    // A missing script stops the task before anything else.
    EXPECT_EQ(reportTaskLine(StrView("rep.ppn,1")), err::FILENOTFOUND);
    EXPECT_NE(show(ErrorDetailGet()).find("calc.prc"), std::string::npos) << show(ErrorDetailGet());
    EXPECT_EQ(scriptCount(), 0);
    // A script that loads: the task goes on (to the missing definition) and
    // unloads it afterwards.
    file("calc.prc", {"A#=1"});
    EXPECT_EQ(reportTaskLine(StrView("rep.ppn,1")), err::FILENOTFOUND);
    EXPECT_NE(show(ErrorDetailGet()).find("none.def"), std::string::npos) << show(ErrorDetailGet());
    EXPECT_EQ(scriptCount(), 0);
    // The section was dropped again.
    EXPECT_EQ(AreaCount(area::TASKSTACK), 0);
}

// --- Runs against the server ---------------------------------------------------------------------

class ReportRuns : public ReportRunner {
protected:
    std::uint16_t lines = 0;
    void SetUp() override {
        ReportRunner::SetUp();
        // A database per test: the tests of this suite run side by side.
        std::string db = "reportrun_";
        for (char c : std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()))
            db += std::isalnum(static_cast<unsigned char>(c)) ? static_cast<char>(std::tolower(c)) : '_';
        db = db.substr(0, 60);
        REQUIRE_DATABASE(info, db);
        Admin admin(info);
        admin.exec("CREATE TABLE docs (\"CODE\" varchar(6) PRIMARY KEY, \"AMT\" integer)");
        admin.exec("INSERT INTO docs SELECT lpad(i::text, 6, '0'), i * 10 FROM generate_series(1, 9) AS i");
        admin.exec("CREATE TABLE lines (\"CODE\" varchar(6) PRIMARY KEY, \"N_LINE\" integer)");
        admin.exec("INSERT INTO lines SELECT lpad(i::text, 6, '0'), i FROM generate_series(1, 9) AS i");
        admin.exec("CREATE TABLE codes (\"CODE\" varchar(4) PRIMARY KEY, \"N_LINE\" integer)");
        admin.exec("INSERT INTO codes VALUES ('099', 1), ('100', 2), ('150', 3), ('199', 4), ('1995', 5), ('200', 6)");
        ASSERT_EQ(connectTo(db), 0);
        define("docs", {{"CODE", 6, 'A'}, {"AMT", 5, 'N'}}, {{{0, 6}}});
        define("lines", {{"CODE", 6, 'A'}, {"N_LINE", 3, 'N'}}, {{{0, 6}}});
        define("codes", {{"CODE", 4, 'A'}, {"N_LINE", 3, 'N'}}, {{{0, 4}}});
    }
    ErrCode report(const std::vector<std::string>& keys) {
        std::vector<std::string> all = {"01 DEVICE$=\"out.txt,LP:0\"", "01 DOCNAME$=\"one.def\""};
        all.insert(all.end(), keys.begin(), keys.end());
        file("rep.ppn", all);
        return reportTaskLine(StrView("rep.ppn,1"));
    }
};

struct RunCase {
    const char* name;
    std::vector<std::string> keys;
    std::vector<std::string> definition;
    ErrCode code;
    const char* out;
};
class RunTable : public ReportRuns, public ::testing::WithParamInterface<RunCase> {};
TEST_P(RunTable, PrintsTheDocuments) {
    if (testsupport::databaseUnavailable()) return;
    if (!GetParam().definition.empty()) file("one.def", GetParam().definition);
    file("aux.ppn", {"01 COUNTER$=\"1\"", "02 COUNTER$=\"2\""});
    EXPECT_EQ(report(GetParam().keys), GetParam().code) << show(ErrorDetailGet());
    EXPECT_EQ(dir.read("out.txt"), GetParam().out);
    EXPECT_EQ(currentFile(), 0);  // the file set was undone
    EXPECT_EQ(AreaCount(area::TASKSTACK), 0);  // and the parameter sets dropped
}
const std::vector<std::string> kCodeLine = {" 1  1\\\\\\\\\\\\|#####\x17" "CODE{},AMT{}"};
INSTANTIATE_TEST_SUITE_P(
    Table, RunTable,
    ::testing::Values(
        // Without a repeat condition and without an N_LINE field: the first document only.
        RunCase{"first_only", {"01 OPEN$=\"docs\"", "01 LIMITS$=\"'000002','000005'\""}, kCodeLine, 0, "000002    20\r\n"},
        // A file with N_LINE repeats while records remain up to the upper limit.
        RunCase{"n_line", {"01 OPEN$=\"lines\"", "01 LIMITS$=\"'000002','000004'\""},
                {" 1  1\\\\\\\\\\\\|###\x17" "CODE{},N_LINE{}"}, 0, "000002   2\r\n000003   3\r\n000004   4\r\n"},
        // COUNTER$: each document twice, each copy from cleared totals.
        RunCase{"copies", {"01 OPEN$=\"lines\"", "01 LIMITS$=\"'000002','000003'\"", "01 COUNTER$=\"1\""},
                {" 1  1\\\\\\\\\\\\|###|###\x17" "CODE{},N_LINE{},_#(5) /TOTALBASE%=4"}, 0,
                "000002   2   2\r\n000002   2   2\r\n000003   3   3\r\n000003   3   3\r\n"},
        // AUXLOAD$ pushes section 1 of aux.ppn for the run: its COUNTER$ asks for a copy.
        RunCase{"auxload", {"01 OPEN$=\"docs\"", "01 LIMITS$=\"'000003','000003'\"", "01 AUXLOAD$=\"aux.ppn;1\""},
                kCodeLine, 0, "000003    30\r\n000003    30\r\n"},
        // The record condition of COND$ and the key limits together.
        RunCase{"cond", {"01 OPEN$=\"docs\"", "01 LIMITS$=\"'000001','000009'\"", "01 COND$=\"AMT{}>50\""},
                kCodeLine, 0, "000006    60\r\n"},
        // A false start condition prints nothing.
        RunCase{"start_false", {"01 OPEN$=\"docs\"", "01 DOCSETS$=\"1==2\""}, kCodeLine, err::OUTOFDATA, ""},
        // A definition file that is not there.
        RunCase{"no_definition", {"01 OPEN$=\"docs\""}, {}, err::FILENOTFOUND, ""}),
    [](const ::testing::TestParamInfo<RunCase>& i) { return std::string(i.param.name); });

TEST_F(ReportRuns, NoRecordBetweenTheLimitsShowsOutOfData) {
    if (testsupport::databaseUnavailable()) return;
    file("one.def", kCodeLine);
    EXPECT_EQ(report({"01 OPEN$=\"docs\"", "01 LIMITS$=\"'000100','000200'\""}), err::OUTOFDATA);
    EXPECT_EQ(lastBox(), "Out of Data");
}

TEST_F(ReportRuns, LimitsFromTheReplayedScreenThenCancelledEndsWithSuccess) {
    if (testsupport::databaseUnavailable()) return;
    file("one.def", kCodeLine);
    dir.write("in.txt", "000007,000008\r\n");
    ASSERT_EQ(ReplayOpen(S((dir.path() / "in.txt").string())), 0);
    EXPECT_EQ(report({"01 OPEN$=\"docs\"", "01 ACBOUND$=\"'CODE{docs}':'A6':CODE{docs}>=,'CODE{docs}':'A6':CODE{docs}<=\""}),
              0);
    EXPECT_EQ(dir.read("out.txt"), "000007    70\r\n");
}

TEST_F(ReportRuns, WithoutADeviceTheDeviceQuestionTakesTheReplayedLine) {
    if (testsupport::databaseUnavailable()) return;
    file("one.def", kCodeLine);
    file("rep.ppn", {"01 DOCNAME$=\"one.def\"", "01 OPEN$=\"docs\"", "01 LIMITS$=\"'000003','000003'\""});
    dir.write("in.txt", "asked.txt /LP:0\r\n");
    ASSERT_EQ(ReplayOpen(S((dir.path() / "in.txt").string())), 0);
    EXPECT_EQ(reportTaskLine(StrView("rep.ppn,1")), 0);
    EXPECT_EQ(dir.read("asked.txt"), "000003    30\r\n");
}

TEST_F(ReportRuns, ACancelledDeviceQuestionPrintsNothing) {
    if (testsupport::databaseUnavailable()) return;
    file("one.def", kCodeLine);
    file("rep.ppn", {"01 DOCNAME$=\"one.def\"", "01 OPEN$=\"docs\"", "01 LIMITS$=\"'000003','000003'\""});
    // No replay and no windows: the question is cancelled, which is no failure.
    EXPECT_EQ(reportTaskLine(StrView("rep.ppn,1")), 0);
    EXPECT_EQ(currentFile(), 0);
}

// Limits 100 and 199 from the last dialog: the keys from 100 up to 199, and
// the keys beginning with 199.
TEST_F(ReportRuns, EmptyLimitsTakeTheLastDialogsValues) {
    if (testsupport::databaseUnavailable()) return;
    file("one.def", {" 1  1\\\\\\\\|##\x17" "CODE{},N_LINE{}"});
    ASSERT_EQ(AreaSet(area::WORK, area::WORK_DIALOG, StrView("'100','199'")), 0);
    EXPECT_EQ(report({"01 OPEN$=\"codes\""}), 0);
    EXPECT_EQ(dir.read("out.txt"), "100   2\r\n150   3\r\n199   4\r\n1995  5\r\n");
}

// The short form: device and definition, the file set after FILE.
TEST_F(ReportRuns, TaskLineWithDeviceDefinitionAndFile) {
    if (testsupport::databaseUnavailable()) return;
    file("one.def", kCodeLine);
    EXPECT_EQ(reportTaskLine(StrView("out.txt,one.def:FILE=docs")), 0);
    // One document (no repeat condition) at the top of a 72-line page, which it ends.
    std::string want = "000001    10";
    for (int i = 0; i < 72; ++i) want += "\r\n";
    EXPECT_EQ(dir.read("out.txt"), want);
    EXPECT_EQ(currentFile(), 0);
}

// A PDF device with /VW: the written document is opened with the PDF viewer
// (the stand-in that records its arguments); without /VW nothing is started.
TEST_F(ReportRuns, ViewedPdfDeviceOpensTheDocumentWithThePdfViewer) {
    if (testsupport::databaseUnavailable()) return;
    file("one.def", kCodeLine);
    const char* src = std::getenv("TRENDOR_TEST_SOURCE");
    std::filesystem::copy_file(std::filesystem::path(src ? src : ".") / "demo" / "pdf_header.png",
                               dir.path() / "pdf_header.png");
    ASSERT_EQ(EnvSet(envstr::DOCPATH, S(dir.path().string())), 0);
    ASSERT_EQ(varAssignText(StrView("VIEWER3$"), StrView(ARGV_RECORDER), true), 0);
    struct Case {
        const char* device;
        bool viewed;
    } cases[] = {{"out1.pdf,LP:20,VW:Y", true}, {"out2.pdf,LP:20", false}, {"out3.pdf,LP:20,VW:N", false}};
    for (const Case& c : cases) {
        std::string record = (dir.path() / (std::string(c.device).substr(0, 4) + ".argv")).string();
        setenv("ARGV_RECORD", record.c_str(), 1);
        file("rep.ppn", {std::string("01 DEVICE$=\"") + c.device + "\"", "01 DOCNAME$=\"one.def\"", "01 OPEN$=\"docs\"",
                         "01 LIMITS$=\"'000002','000002'\""});
        EXPECT_EQ(reportTaskLine(StrView("rep.ppn,1")), 0) << c.device << " " << show(ErrorDetailGet());
        std::string pdf = std::string(c.device).substr(0, 8);
        EXPECT_EQ(dir.read(pdf).substr(0, 5), "%PDF-") << c.device;
        testsupport::ArgvRecord r =
            testsupport::waitForArgvRecord(record, std::chrono::milliseconds(c.viewed ? 10000 : 1000));
        ASSERT_EQ(r.found, c.viewed) << c.device;
        if (!c.viewed) continue;
        ASSERT_EQ(r.argv.size(), 2u);
        EXPECT_EQ(r.argv[0], ARGV_RECORDER);
        EXPECT_TRUE(std::filesystem::equivalent(r.argv[1], dir.path() / pdf)) << r.argv[1];
    }
    unsetenv("ARGV_RECORD");
}

// Devices that cannot take the report: the run stops with the device's error,
// which is recorded for the user; nothing passes as a success.
struct BadDeviceCase {
    const char* name;
    const char* device;
    ErrCode code;
    const char* shown;  // the message the user is shown for the code
};
class BadDevice : public ReportRuns, public ::testing::WithParamInterface<BadDeviceCase> {};
TEST_P(BadDevice, StopsTheReportWithTheDevicesError) {
    if (testsupport::databaseUnavailable()) return;
    const BadDeviceCase& c = GetParam();
    file("one.def", {" 1  1\\\\\\\\\\\\|###\x17" "CODE{},N_LINE{}"});
    // A file that fills the disk: the report's lines reach it through a link.
    std::filesystem::create_symlink("/dev/full", dir.path() / "full.log");
    // No page picture anywhere for the PDF device.
    ASSERT_EQ(EnvSet(envstr::DOCPATH, S((dir.path() / "nopictures").string())), 0);
    file("rep.ppn", {std::string("01 DEVICE$=\"") + c.device + "\"", "01 DOCNAME$=\"one.def\"", "01 OPEN$=\"lines\"",
                     "01 LIMITS$=\"'000001','000009'\""});
    ErrorRecordClear();
    ErrCode code = reportTaskLine(StrView("rep.ppn,1"));
    EXPECT_EQ(code, c.code) << show(ErrorDetailGet());
    EXPECT_EQ(show(ErrorText(code)), c.shown);
    EXPECT_EQ(currentFile(), 0);
    EXPECT_EQ(AreaCount(area::TASKSTACK), 0);
}
INSTANTIATE_TEST_SUITE_P(
    Table, BadDevice,
    ::testing::Values(BadDeviceCase{"full_disk", "full.log", 0xFFFF, "Error Disk I/O(Streams): full.log"},
                      BadDeviceCase{"pdf_without_page_picture", "out.pdf", err::FILENOTFOUND,
                                    "Error File Not Found: pdf_header.png"},
                      BadDeviceCase{"serial_without_settings", "COM1:", 0xFFFF, "Error Undefined: COM1:"}),
    [](const ::testing::TestParamInfo<BadDeviceCase>& i) { return std::string(i.param.name); });

// Without the limits step (_UPSTAT bit 4) a list line without ATEND$ moves
// the data file on itself: every record from the first to the last.
TEST_F(ReportRuns, ListWithoutLimitsMovesOnByStatMove) {
    if (testsupport::databaseUnavailable()) return;
    file("list.def", {" 1  1Docs", " 2  1\\\\\\\\\\\\|#####\x19" "CODE{},AMT{}"});
    file("rep.ppn", {"01 DEVICE$=\"out.txt,LP:0\"", "01 DOCNAME$=\"list.def\"", "01 OPEN$=\"docs\""});
    sysFlag(SysVar::UPSTAT, 4, true);
    ErrCode e = reportTaskLine(StrView("rep.ppn,1"));
    sysFlag(SysVar::UPSTAT, 4, false);
    EXPECT_EQ(e, 0) << show(ErrorDetailGet());
    std::string want = "Docs\r\n";
    for (int i = 1; i <= 9; ++i) want += "00000" + std::to_string(i) + "    " + std::to_string(i * 10) + "\r\n";
    EXPECT_EQ(dir.read("out.txt"), want);
}

}  // namespace
