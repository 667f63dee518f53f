// The report generator's file: the index and the sections written by a
// new report, duplicate and hidden titles, merged reports, the print
// layout's widths, section rewrites, title look-ups, the per-record
// expression and the runner's results.
#include <filesystem>
#include <fstream>
#include <sstream>

#include "core/environ.h"
#include "core/errors.h"
#include "core/textfile.h"
#include "reports/reportgen.h"
#include "tests/core/fake_backend.h"
#include "tests/datafile/df_fixture.h"

using namespace rt;
using namespace dftest;
using testsupport::show;

namespace {

// Reads the whole file as one string in binary mode, so the expected texts below can match the
// "\r\n" line ends byte for byte. A file that cannot be opened gives an empty string.
std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Each test gets its own temporary folder for the report file, a fake backend whose message boxes
// can be inspected, and the "sales" table defined afresh in SetUp.
class ReportGen : public DataFileTest {
protected:
    testsupport::TempDir dir;
    testsupport::FakeBackendScope boxes;
    std::string file;
    // The table number returned by define, which each ReportSpec needs in its table field.
    std::uint16_t sales = 0;

    void SetUp() override {
        DataFileTest::SetUp();
        // Putting the report file inside the per-test folder means every test starts with no
        // report file at all.
        file = (dir.path() / "TRreport.ppn").string();
        // sales: MONTH N2 (key 1), REGION A10, AMOUNT 28 (key 2: REGION).
        sales = define("sales", {{"MONTH", 2, 'N'}, {"REGION", 10, 'A'}, {"AMOUNT", 8, '2'}}, {{{0, 2}}, {{2, 10}}});
    }
    // Builds a plain report over "sales" that uses key 2 and the REGION limits screen. The answers
    // list is what createReport turns into section entries; kMonthly below shows how each item
    // maps.
    ReportSpec single(const char* title, const char* answers, std::uint16_t flags = 3) {
        ReportSpec s;
        s.title = StrView(title);
        s.flags = flags;
        s.table = sales;
        s.limits = StrView("'REGION :':'A10':REGION{}==");
        s.keyField = 2;
        s.answers = StrView(answers);
        return s;
    }
    // The StrScope releases the strings made by S() once createReport returns. An empty doc or
    // layout is passed on as an empty string.
    ErrCode create(const ReportSpec& s, const std::string& doc = "", const std::string& layout = "") {
        StrScope scope;
        return createReport(S(file), s, S(doc), S(layout));
    }
    // Returns the titles list of the report file, filtered by one of the reporttitles selectors,
    // as printable text.
    std::string titles(std::uint16_t which) {
        StrScope scope;
        return show(reportTitles(S(file), which));
    }
    std::string text() { return slurp(file); }
};

// Five answers, traced in the first test. The group MONTH{} and the values AMOUNT{} become
// RD_EXP$. Item 3 becomes RESET$ with its doubled quotes kept, item 4 becomes RD_COND$, and item 5
// is the store variable written as ASSIGN$.
constexpr const char* kMonthly = "'MONTH{}','AMOUNT{}','TOT#(12);''1,2,3''','REGION{}<>''X''','TOT#'";

TEST_F(ReportGen, FirstReportOfAnEmptyApplicationWritesIndexAndSection1) {
    // In a missing file the first report becomes section 1. Section 0 is the index, whose FD$
    // holds the quoted titles.
    ASSERT_EQ(create(single("Monthly", kMonthly)), 0);
    EXPECT_EQ(text(),
              " 0 FD$=\"'Monthly'\"\r\n"
              " 1 FD$=\"Monthly\"\r\n"
              " 1 ACBOUND$=\"'REGION :':'A10':REGION{}==\"\r\n"
              " 1 OPEN$=\"sales\"\r\n"
              " 1 INDEX%=\"2\"\r\n"
              " 1 RESET$=\"TOT#(12);''1,2,3''\"\r\n"
              " 1 RD_EXP$=\"_n_=MONTH{};TOT#(_n_)=TOT#(_n_)+AMOUNT{}\"\r\n"
              " 1 RD_COND$=\"REGION{}<>''X''\"\r\n"
              " 1 ASSIGN$=\"TOT#\"\r\n");
    // After a successful write the temporary ".new" file used while rewriting is no longer there.
    EXPECT_FALSE(std::filesystem::exists(file + ".new"));
    // A second report goes to section 2; the index lists both titles.
    ASSERT_EQ(create(single("By region", kMonthly)), 0);
    EXPECT_EQ(titles(reporttitles::ALL), "'Monthly','By region'");
    EXPECT_NE(text().find(" 2 FD$=\"By region\"\r\n"), std::string::npos);
    // The index stays at offset 0 and is rewritten to list both titles in creation order.
    EXPECT_EQ(text().find(" 0 FD$=\"'Monthly','By region'\"\r\n"), 0u);
}

TEST_F(ReportGen, ATitleThatExistsFailsWith165AndWritesNothing) {
    ASSERT_EQ(create(single("Monthly", kMonthly)), 0);
    std::string before = text();
    // The duplicate fails before anything is written, and the error is also shown to the user as a
    // message box.
    EXPECT_EQ(create(single("Monthly", kMonthly)), err::FILEEXIST);
    EXPECT_EQ(text(), before);
    ASSERT_FALSE(boxes->boxes.empty());
    EXPECT_NE(boxes->boxes.back().text.find("File Exist"), std::string::npos) << boxes->boxes.back().text;
    // The same words in another case are another title.
    EXPECT_EQ(create(single("MONTHLY", kMonthly)), 0);
}

// A hidden title goes into both FD$ and HIDDEN$ of section 0. The VISIBLE selector gives FD$
// without the hidden titles, and creation order is kept in every list.
TEST_F(ReportGen, HiddenTitlesAreIndexedButNotListedForViewing) {
    ASSERT_EQ(create(single("Visible", kMonthly)), 0);
    ASSERT_EQ(create(single("Secret", kMonthly, 3 | reportflag::HIDDEN)), 0);
    ASSERT_EQ(create(single("Also shown", kMonthly)), 0);
    ASSERT_EQ(create(single("Quiet", kMonthly, 3 | reportflag::HIDDEN)), 0);
    // The first hidden title starts the list without a comma.
    EXPECT_NE(text().find(" 0 HIDDEN$=\"'Secret','Quiet'\"\r\n"), std::string::npos) << text();
    EXPECT_EQ(titles(reporttitles::ALL), "'Visible','Secret','Also shown','Quiet'");
    EXPECT_EQ(titles(reporttitles::HIDDEN), "'Secret','Quiet'");
    EXPECT_EQ(titles(reporttitles::VISIBLE), "'Visible','Also shown'");
}

// With no file, and with a file that has no section 0, every selector gives an empty list rather
// than an error.
TEST_F(ReportGen, TitlesOfAMissingFileOrIndexAreEmpty) {
    EXPECT_EQ(titles(reporttitles::ALL), "");
    dir.write("TRreport.ppn", " 1 FD$=\"x\"\r\n");
    EXPECT_EQ(titles(reporttitles::VISIBLE), "");
}

// North becomes section 1 and South section 2. The merged report lists its sections in the order
// its answers name them ("2,1"), uses FILEDEF$ instead of OPEN$, and takes each series' store
// variable in that same order.
TEST_F(ReportGen, AMergedReportNamesTheNumbersAndStoreVariablesOfItsSeries) {
    ASSERT_EQ(create(single("North", "'MONTH{}','AMOUNT{}','''a,b''','','N#'")), 0);
    ASSERT_EQ(create(single("South", "'MONTH{}','AMOUNT{}','''a,b''','','S#'")), 0);
    ReportSpec m = single("Both", "\"'South','North'\"", 3 | reportflag::MULTI);
    ASSERT_EQ(create(m), 0);
    std::string t = text();
    EXPECT_NE(t.find(" 3 FD$=\"Both\"\r\n 3 ACBOUND$=\"'REGION :':'A10':REGION{}==\"\r\n"
                     " 3 LOAD$=\"2,1\"\r\n 3 FILEDEF$=\"sales\"\r\n 3 ASSIGN$=\"S#,N#\"\r\n"),
              std::string::npos)
        << t;
    EXPECT_EQ(t.find(" 3 OPEN$"), std::string::npos);
    // A title to merge that does not exist: 163, nothing written.
    ReportSpec bad = single("Bad", "\"'North','West'\"", 3 | reportflag::MULTI);
    // A title that is not in the index (West) fails the whole report, and the file keeps the bytes
    // it had after the merge.
    EXPECT_EQ(create(bad), err::BADINPUTDATA);
    EXPECT_EQ(text(), t);
}

// reportNumbers maps each title to its 1-based position in the quoted list. Spaces around unquoted
// titles are dropped, an empty request gives an empty result, and matching is case-sensitive. A
// quoted "A,B" is one title, not two.
TEST_F(ReportGen, ReportNumbersOfTitlesAndTheirErrors) {
    struct Case {
        const char* titles;
        const char* result;
        const char* detail;  // first line of the detail on failure
    } cases[] = {
        {"B", "2", ""},
        {"'C','A'", "3,1", ""},
        {" B , C ", "2,3", ""},
        {"", "", ""},
        {"A,D", "<error 163>", "D"},
        {"b", "<error 163>", "b"},
        {"'A,B'", "<error 163>", "A,B"},
    };
    for (const Case& c : cases) {
        StrScope scope;
        // Clearing the record keeps an earlier case's detail from satisfying this case's check.
        ErrorRecordClear();
        std::string got = show(reportNumbers(StrView("'A','B','C'"), StrView(c.titles)));
        EXPECT_EQ(got, c.result) << c.titles;
        if (*c.detail) {
            // On failure the detail holds the first unknown title, then "\r\n", then the whole
            // list that was searched.
            EXPECT_EQ(show(ErrorDetailGet()), std::string(c.detail) + "\r\n'A','B','C'") << c.titles;
        }
    }
}

// reportExpression puts "_n_=" before the group unless the group already assigns, and trims spaces
// around all three parts. A values expression containing an assignment is kept as written;
// otherwise it becomes "store(_n_)=store(_n_)+...". With a leading "store()", the rest is added
// instead.
TEST_F(ReportGen, PerRecordExpressionFromGroupValuesAndStore) {
    struct Case {
        const char* group;
        const char* values;
        const char* store;
        const char* expected;
    } cases[] = {
        // A values expression without "=" or "()" accumulates into its group.
        {"MONTH", "AMOUNT{3}", "TOT#", "_n_=MONTH;TOT#(_n_)=TOT#(_n_)+AMOUNT{3}"},
        {"MONTH{}", "1", "CNT#", "_n_=MONTH{};CNT#(_n_)=CNT#(_n_)+1"},
        // "()" names the group's element: the values expression is the new value.
        {"MONTH", "TOT#()+AMOUNT{3}", "TOT#", "_n_=MONTH;TOT#(_n_)=TOT#(_n_)+AMOUNT{3}"},
        {"MONTH", "MAX#()", "MAX#", "_n_=MONTH;MAX#(_n_)=MAX#(_n_)"},
        // Assignments are kept as written.
        {"_n_=MONTH-1", "A#(_n_)=A#(_n_)+2", "A#", "_n_=MONTH-1;A#(_n_)=A#(_n_)+2"},
        {"MONTH", "A#()=A#()+1", "A#", "_n_=MONTH;A#()=A#()+1"},
        // A quoted "=" is not an assignment.
        {"FN$MIDS('a=b';1;1)", "V{}", "X#", "_n_=FN$MIDS('a=b';1;1);X#(_n_)=X#(_n_)+V{}"},
        {" MONTH ", " AMOUNT ", " T# ", "_n_=MONTH;T#(_n_)=T#(_n_)+AMOUNT"},
    };
    for (const Case& c : cases) {
        StrScope scope;
        EXPECT_EQ(show(reportExpression(StrView(c.group), StrView(c.values), StrView(c.store))), c.expected)
            << c.group << " / " << c.values;
    }
}

// Traced from the cases: the line width is the field widths plus one separator between fields, so
// A and B give 20+24+1=45. That line gets page 80, and margin (80-45)/2 = 17 after rounding down.
// An empty list keeps page 40 with margin 20.
TEST_F(ReportGen, LayoutWidthsChooseThePageAndCentreTheLine) {
    define("wide", {{"A", 20, 'A'}, {"B", 24, 'A'}, {"C", 131, 'A'}, {"D", 232, 'A'}, {"E", 3, 'N'}}, {});
    struct Case {
        const char* fields;
        std::uint16_t line, page, margin;
    } cases[] = {
        {"", 0, 40, 20},
        {"A{wide},B{wide}", 45, 80, 17},
        {"E{wide}", 3, 40, 18},
        {"A{wide},E{wide}", 24, 40, 8},
        {"C{wide}", 131, 132, 0},
        {"D{wide}", 232, 233, 0},
        {"D{wide},E{wide}", 236, 236, 0},
    };
    for (const Case& c : cases) {
        ReportLayout L;
        // The "wide" table is named inside each field reference, so no other table has to be open.
        ASSERT_EQ(reportLayout(StrView(c.fields), L), 0) << c.fields;
        EXPECT_EQ(L.lineWidth, c.line) << c.fields;
        EXPECT_EQ(L.pageWidth, c.page) << c.fields;
        EXPECT_EQ(L.margin, c.margin) << c.fields;
    }
    ReportLayout L;
    // A field the table does not have fails with DATAOUTBOUND, and the layout is not checked
    // further.
    EXPECT_EQ(reportLayout(StrView("NOPE{wide}"), L), err::DATAOUTBOUND);
}

// An existing document keeps its old lines and the print layout is appended after them. The field
// lines start at the margin column, which shows as "11" for margin 10.
TEST_F(ReportGen, ThePrintLayoutIsAppendedToTheDocument) {
    std::string doc = (dir.path() / "doc.prn").string();
    dir.write("doc.prn", "old\r\n");
    // REGION A10 ("\        \"), AMOUNT 2 8 ("#####.##"): L = 19, page 40, margin 10.
    ASSERT_EQ(create(single("Sales", kMonthly), doc, "REGION{sales},AMOUNT{sales}"), 0);
    EXPECT_EQ(slurp(doc),
              "old\r\n"
              " 1  1Pg.\\  \\\x17 FN$TRIM(_DEVPAG)\r\n"
              " 3  1                 Sales\r\n"
              " 6 11REGION       AMOUNT\r\n"
              " 7 11---------- --------\r\n"
              " 8 11\\\\\\\\\\\\\\\\\\\\|#####.##          \x19REGION{sales},AMOUNT{sales}\r\n");
    // Without layout fields only the page and title lines.
    std::string doc2 = (dir.path() / "doc2.prn").string();
    // A document that does not exist yet is created. A 20-character title in a 40-column page is
    // centred after (40-20)/2 = 10 spaces.
    ASSERT_EQ(create(single("A title of 20 chars.", kMonthly), doc2, ""), 0);
    EXPECT_EQ(slurp(doc2), " 1  1Pg.\\  \\\x17 FN$TRIM(_DEVPAG)\r\n 3  1          A title of 20 chars.\r\n");
}

// writeSection replaces every line of one section with the statements of the colon-separated text.
// A colon inside quotes, as in 'a:b', does not split a statement. The other sections keep their
// place, and their LF-only lines come out with "\r\n".
TEST_F(ReportGen, RewritingASectionKeepsTheOthersInPlace) {
    dir.write("TRreport.ppn",
              " 0 FD$=\"'a','b','c'\"\r\n"
              " 1 FD$=\"a\"\r\n 1 X$=\"1\"\r\n"
              " 2 FD$=\"b\"\r\n 2 X$=\"2\"\r\n 2 Y$=\"2\"\r\n"
              " 3 FD$=\"c\"\n 3 X$=\"3\"\n");
    {
        StrScope scope;
        ASSERT_EQ(writeSection(S(file), 2, StrView("FD$=\"b\":Z$='a:b'")), 0);
    }
    EXPECT_EQ(text(),
              " 0 FD$=\"'a','b','c'\"\r\n"
              " 1 FD$=\"a\"\r\n 1 X$=\"1\"\r\n"
              " 2 FD$=\"b\"\r\n 2 Z$='a:b'\r\n"
              " 3 FD$=\"c\"\r\n 3 X$=\"3\"\r\n");
    // A section beyond the last goes to the end; section 0 to the front.
    {
        StrScope scope;
        ASSERT_EQ(writeSection(S(file), 5, StrView("FD$=\"e\"")), 0);
        ASSERT_EQ(writeSection(S(file), 0, StrView("FD$=\"'a'\"")), 0);
        // An empty text for section 4, which does not exist, adds nothing. The ordering check
        // below has no line for 4.
        ASSERT_EQ(writeSection(S(file), 4, StrView("")), 0);
    }
    EXPECT_EQ(text(),
              " 0 FD$=\"'a'\"\r\n"
              " 1 FD$=\"a\"\r\n 1 X$=\"1\"\r\n"
              " 2 FD$=\"b\"\r\n 2 Z$='a:b'\r\n"
              " 3 FD$=\"c\"\r\n 3 X$=\"3\"\r\n"
              " 5 FD$=\"e\"\r\n");
    // The parameter loader reads the rewritten section back.
    StrScope scope;
    // Reads section 2 back through the parameter loader to check the written Z$ keeps its quoted
    // colon. ParamDrop then releases what was loaded.
    ASSERT_NE(ParamLoad(S(file), 1, 2), 65535);
    EXPECT_EQ(show(ParamGet(StrView("Z$"))), "a:b");
    ParamDrop();
}

// A non-empty folder named like the temporary ".new" file keeps it from being created. Both
// writeSection and createReport then fail with FILEIO and leave the report file as it was.
TEST_F(ReportGen, AReportFileThatCannotBeWrittenGives131AndStaysAsItWas) {
    dir.write("TRreport.ppn", " 0 FD$=\"'a'\"\r\n");
    // The new file cannot be made beside the old one.
    std::filesystem::create_directory(file + ".new");
    dir.write("TRreport.ppn.new/keep", "x");
    {
        StrScope scope;
        EXPECT_EQ(writeSection(S(file), 1, StrView("FD$=\"x\"")), err::FILEIO);
        EXPECT_EQ(create(single("Other", kMonthly)), err::FILEIO);
    }
    EXPECT_EQ(text(), " 0 FD$=\"'a'\"\r\n");
}

// The fake runner records the argument text it was given and returns whatever result the current
// case sets.
ErrCode g_runnerResult = 0;
std::string g_runnerArgs;
ErrCode fakeRunner(StrDesc args) {
    g_runnerArgs = args.str();
    return g_runnerResult;
}

// runReport passes the file and section number to the runner as "path,number". Runner results 0,
// 122 and 2 are reported as 0. Only 127 raises a message box, while 128 and 164 come back
// unchanged and silently.
TEST_F(ReportGen, RunReportPassesFileAndNumberAndShowsOnly127) {
    struct Case {
        ErrCode runner, result;
        bool shown;
    } cases[] = {{0, 0, false}, {122, 0, false}, {2, 0, false}, {127, 127, true}, {128, 128, false}, {164, 164, false}};
    for (const Case& c : cases) {
        // Clearing the boxes for each case makes the count below refer to this call alone.
        boxes->boxes.clear();
        g_runnerResult = c.runner;
        StrScope scope;
        EXPECT_EQ(runReport(StrView("x\\TRreport.ppn"), 3, fakeRunner), c.result) << c.runner;
        EXPECT_EQ(g_runnerArgs, "x\\TRreport.ppn,3");
        EXPECT_EQ(boxes->boxes.size(), c.shown ? 1u : 0u) << c.runner;
    }
}

// After APNAME is set, the report file path ends in "TRreport.ppn"; only the name's ending is
// checked, not the folder.
TEST_F(ReportGen, TheReportFileIsNamedByThePrefixInTheDataFolder) {
    ASSERT_EQ(EnvSet(envstr::APNAME, StrView("TRW01Q:Trendor")), 0);
    StrScope scope;
    std::string path = show(reportFilePath());
    ASSERT_GE(path.size(), 12u);
    EXPECT_EQ(path.substr(path.size() - 12), "TRreport.ppn");
}

}  // namespace
