// The document printer: definition lines printed to a text file device and
// compared byte for byte. Lists are driven by their ATEND$ condition (a
// counter variable), so no data file is needed here; lists over the
// records of a table run in the report program tests.
#include "output/docprint.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/files.h"
#include "core/strarea.h"
#include "core/strstack.h"
#include "lang/eval.h"
#include "lang/params.h"
#include "lang/sysvars.h"
#include "lang/varstore.h"
#include "output/printermap.h"
#include "tests/support/runtime_fixture.h"

using namespace rt;

namespace {

// A definition line: LL (2 characters), CCC (3), then the body.
std::string L(int line, int column, const std::string& body) {
    char prefix[8];
    std::snprintf(prefix, sizeof prefix, "%2d%3d", line, column);
    return std::string(prefix) + body;
}
// A relative line with its condition.
std::string R(const std::string& condition, int column, const std::string& body) {
    char prefix[8];
    std::snprintf(prefix, sizeof prefix, "  %3d", column);
    return std::string(prefix) + condition + "\t" + body;
}
const std::string F = "\x17";  // field line
const std::string O = "\x18";  // offset line
const std::string T = "\x19";  // list line
const std::string RR = "\x17\x17";  // repeated (footer) line

class DocPrint : public testsupport::RuntimeTest {
protected:
    void SetUp() override {
        testsupport::RuntimeTest::SetUp();
        ASSERT_EQ(varInit(), 0);
        ASSERT_EQ(evalInit(), 0);
        PrinterMapReset();
    }
    void TearDown() override {
        DeviceClose(ctx.device);
        PrinterMapReset();
        FileCloseAll();
        evalShutdown();
        varShutdown();
        testsupport::RuntimeTest::TearDown();
    }
    void run(const std::string& device, const std::vector<std::string>& lines) {
        ctx = DocumentContext{};
        ctx.firstLine = AreaCount(area::SHARED);
        for (const std::string& l : lines) ASSERT_EQ(AreaPush(area::SHARED, StrView(l)), 0);
        ctx.endLine = AreaCount(area::SHARED);
        ctx.progressMode = StrView("NONE");
        ctx.definitionName = StrView("test.def");
        ASSERT_EQ(DeviceOpen(StrView(device), ctx.device), 0) << device;
    }
    ErrCode print() { return DocumentPrint(ctx); }
    std::string finish(const char* name = "out.txt") {
        EXPECT_EQ(DeviceClose(ctx.device), 0);
        return dir.read(name);
    }
    void eval(const char* expr) { ASSERT_LT(evalErrors(StrView(expr)), 128) << expr; }
    testsupport::TempDir dir;
    DocumentContext ctx;
};

// --- Taking lines apart ------------------------------------------------------------------

TEST_F(DocPrint, LineParsesPrefixLayoutMarkerExpressionsAndOptions) {
    std::string text = L(12, 7, "A|\\\\\\|###" + T + " X$ , Y# /MAXLINE%=-5 /COND$='A>1'");
    DocLine d = DocLineParse(StrView(text));
    EXPECT_EQ(d.line, 12);
    EXPECT_EQ(d.column, 7);
    EXPECT_EQ(d.marker, 0x19);
    EXPECT_FALSE(d.doubled);
    EXPECT_EQ(testsupport::show(d.layout), "A|\\\\\\|###");
    EXPECT_EQ(DocLineSlots(d), 3);
    EXPECT_EQ(testsupport::show(DocLineSlot(d, 2)), "\\\\\\");
    EXPECT_EQ(testsupport::show(d.expressions), "X$ , Y#");
    EXPECT_EQ(testsupport::show(DocLineOption(d, 75)), "-5");
    EXPECT_EQ(testsupport::show(DocLineOption(d, 74)), "A>1");
    EXPECT_EQ(testsupport::show(DocLineOption(d, 77)), "");

    std::string rel = R("X#>1", 3, "Tot" + RR + "1");
    DocLine r = DocLineParse(StrView(rel));
    EXPECT_EQ(r.line, 0);
    EXPECT_EQ(testsupport::show(r.condition), "X#>1");
    EXPECT_TRUE(r.doubled);
    EXPECT_EQ(testsupport::show(r.expressions), "1");
}

TEST_F(DocPrint, OptionsFollowTheParameterPrefix) {
    ASSERT_EQ(AreaSet(area::WORK, area::WORK_PREFIXES, StrView("A,B")), 0);
    ASSERT_EQ(sysSet(SysVar::AUX, 2), 0);
    std::string text = L(1, 1, "x" + F + "1 /MAXLINE%=9 /B.MAXLINE%=7");
    DocLine d = DocLineParse(StrView(text));
    EXPECT_EQ(testsupport::show(DocLineOption(d, 75)), "7");
}

struct MaskCase {
    const char* slot;
    int precis, dx;
    const char* var;  // _V2$ value, or null
    const char* want;
};
class MaskDecimals : public DocPrint, public ::testing::WithParamInterface<MaskCase> {};
TEST_P(MaskDecimals, RewritesTheDecimalsDigit) {
    const MaskCase& c = GetParam();
    ASSERT_EQ(sysSet(SysVar::PRECIS, static_cast<std::int16_t>(c.precis)), 0);
    ASSERT_EQ(sysSet(SysVar::DX, static_cast<std::int16_t>(c.dx)), 0);
    if (c.var) {
        ASSERT_EQ(varAssignText(StrView("_V2$"), StrView(c.var), true), 0);
    }
    EXPECT_EQ(testsupport::show(DocMaskDecimals(StrView(c.slot))), c.want);
}
INSTANTIATE_TEST_SUITE_P(Table, MaskDecimals,
                         ::testing::Values(MaskCase{"###,##0,.##", 2, 0, nullptr, "###,##0,.02"},
                                           MaskCase{"###,##0,.##", 2, 3, nullptr, "###,##0,.03"},
                                           MaskCase{"#,##0,.#", 4, 0, nullptr, "#,##0,.4"},
                                           MaskCase{"##0,.2 EUR", 2, 0, "1", "##0,.1 EUR"},
                                           MaskCase{"##0,.2", 2, 0, nullptr, "##0,.2"},
                                           MaskCase{"##0,.", 2, 0, nullptr, "##0,."},
                                           MaskCase{"plain", 2, 0, nullptr, "plain"}));

// --- Lines and slots ----------------------------------------------------------------------

TEST_F(DocPrint, PageNumberFieldOnEveryPage) {
    run("out.txt /LP:4", {L(1, 1, "Pg.\\  \\" + F + "FN$TRIM(_DEVPAG)"), L(3, 5, "body")});
    for (int i = 0; i < 3; ++i) ASSERT_EQ(print(), 0);
    EXPECT_EQ(finish(), "Pg.1   \r\n\r\n    body\r\n\r\n"
                        "Pg.2   \r\n\r\n    body\r\n\r\n"
                        "Pg.3   \r\n\r\n    body\r\n\r\n");
}

TEST_F(DocPrint, LineWithoutMarkerIsPrintedAsWritten) {
    // A "|" prints as a blank; option text without a marker is text.
    run("out.txt /LP:0", {L(1, 3, "a|b /MAXLINE%=2"), L(2, 1, "x")});
    ASSERT_EQ(print(), 0);
    EXPECT_EQ(finish(), "  a b /MAXLINE%=2\r\nx\r\n");
}

TEST_F(DocPrint, SlotsTakeTheirMasksAndZeroPrintsAsBlanks) {
    eval("A#=1234.5;B#=0;C$='abc'");
    run("out.txt /LP:0", {L(1, 1, "<####,##0.00>|<##0>|\\\\\\\\\\|end" + F + "A#,B#,C$")});
    ASSERT_EQ(print(), 0);
    EXPECT_EQ(finish(), "<   1,234.50>       abc   end\r\n");
}

TEST_F(DocPrint, MaskDecimalsFollowDx) {
    eval("A#=2.5");
    ASSERT_EQ(sysSet(SysVar::DX, 3), 0);
    run("out.txt /LP:0", {L(1, 1, "##0,.##" + F + "A#")});
    ASSERT_EQ(print(), 0);
    EXPECT_EQ(finish(), "  2.500\r\n");
}

TEST_F(DocPrint, TotalBaseAddsToTheAccumulators) {
    eval("_#(20)=0;_#(10)=5");
    run("out.txt /LP:0", {L(1, 1, "###|###|###" + F + "1,2,3 /TOTALBASE%=10")});
    ASSERT_EQ(print(), 0);
    ASSERT_EQ(print(), 0);
    EXPECT_EQ(evalNumber(StrView("_#(10)")), 7 * 100);
    EXPECT_EQ(evalNumber(StrView("_#(11)")), 4 * 100);
    EXPECT_EQ(evalNumber(StrView("_#(12)")), 6 * 100);
    EXPECT_EQ(finish(), "  1   2   3\r\n  1   2   3\r\n");
}

TEST_F(DocPrint, TotalBaseWithoutTheArrayFailsWith149) {
    run("out.txt /LP:0", {L(1, 1, "###" + F + "1 /TOTALBASE%=10")});
    EXPECT_EQ(print(), err::DIMSTRUCERROR);
    EXPECT_EQ(ctx.error, err::DIMSTRUCERROR);
}

TEST_F(DocPrint, FailingExpressionEndsTheDocument) {
    run("out.txt /LP:0", {L(1, 1, "a" + F + "'x'"), L(2, 1, "###" + F + "1+(2"), L(3, 1, "never")});
    EXPECT_GE(print(), 128);
    // The failing line had moved to its place before its slot failed.
    EXPECT_EQ(finish(), "a\r\n");
}

TEST_F(DocPrint, RelativeLinesFollowTheLastPrintedLine) {
    eval("X#=1");
    run("out.txt /LP:0", {R("X#==2", 1, "skipped first"), L(2, 1, "two"), R("X#==1", 3, "three"), R("X#==9", 1, "no"),
                    R("", 1, "four"), L(2, 4, "six" + O + "")});
    ASSERT_EQ(print(), 0);
    EXPECT_EQ(finish(), "\r\ntwo\r\n  three\r\nfour\r\n\r\n   six\r\n");
}

TEST_F(DocPrint, WidthOptionHoldsForItsLineOnly) {
    run("out.txt /LP:0 /WD:20", {L(1, 1, "abcdefghij" + F + " /WD=5"), L(3, 1, "abcdefghij")});
    ASSERT_EQ(print(), 0);
    EXPECT_EQ(finish(), "abcde\r\nfghij\r\nabcdefghij\r\n");
}

// --- Lists ---------------------------------------------------------------------------------

TEST_F(DocPrint, ListWithLineAndExtraStep) {
    eval("N#=1");
    run("out.txt /LP:0", {L(1, 1, "head"),
                          L(3, 1, "##" + T + "N# /ATEND$=\"(N#=N#+1)<=3\" /LINESTEP%=2 /EXTRASTEP%=1"),
                          L(20, 1, "foot" + F + "")});
    ASSERT_EQ(print(), 0);
    // Records on lines 4, 7 and 10: one extra line before each, two lines apart.
    EXPECT_EQ(finish(), "head\r\n\r\n\r\n 1\r\n\r\n\r\n 2\r\n\r\n\r\n 3\r\n"
                            "\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\nfoot\r\n");
}

// A list over two pages: the footer (a repeated line) is printed at the
// page end, the header again at the top of the next page, and the record
// that did not fit starts the list there.
TEST_F(DocPrint, ListOverflowRepeatsFooterAndHeader) {
    eval("N#=1");
    run("out.txt /LP:10", {L(1, 1, "Page ##" + F + "_DEVPAG"), L(3, 1, "##" + T + "N# /ATEND$=\"(N#=N#+1)<=8\""),
                           L(8, 1, "--" + RR), L(9, 1, "end" + F)});
    ASSERT_EQ(print(), 0);
    EXPECT_EQ(finish(), "Page  1\r\n\r\n 1\r\n 2\r\n 3\r\n 4\r\n\r\n--\r\n\r\n\r\n"
                        "Page  2\r\n\r\n 5\r\n 6\r\n 7\r\n 8\r\n\r\n--\r\nend\r\n\r\n");
}

TEST_F(DocPrint, BrkEndEndsAndBreakForcesAPage) {
    eval("N#=1");
    run("out.txt /LP:6", {L(1, 1, "H"), L(2, 1, "##" + T + "N# /ATEND$=\"(N#=N#+1)<=9\" /BRKEND$=\"N#>4\" /BREAK$=\"N#==3\""),
                          L(6, 1, "f" + F)});
    ASSERT_EQ(print(), 0);
    // Records 1 and 2, then the break: the header again, 3 and 4; 5 is past the end.
    EXPECT_EQ(finish(), "H\r\n 1\r\n 2\r\n\r\n\r\n\r\nH\r\n 3\r\n 4\r\n\r\n\r\nf\r\n");
}

TEST_F(DocPrint, RecordThatFitsNoPageFailsInsteadOfLooping) {
    eval("N#=1");
    run("out.txt /LP:6", {L(1, 1, "H"), L(5, 1, "##" + T + "N# /ATEND$=\"(N#=N#+1)<=3\" /MAXLINE%=2")});
    EXPECT_EQ(print(), err::DATAOUTBOUND);
}

struct MaxLineCase {
    const char* options;  // of the list line
    int footerLine;       // line of the field line after the list, 0 none
    int lastRow;          // last row on which a record starts on page 1
};
class ListMaxLine : public DocPrint, public ::testing::WithParamInterface<MaxLineCase> {};
TEST_P(ListMaxLine, RecordsStartUpToTheMaximumLine) {
    const MaxLineCase& c = GetParam();
    eval("N#=1");
    std::vector<std::string> lines = {L(1, 1, "Page ##" + F + "_DEVPAG"),
                                      L(3, 1, "###|###" + T + "N#,_DEVLIN /ATEND$=\"(N#=N#+1)<=200\"" + c.options)};
    if (c.footerLine) lines.push_back(L(c.footerLine, 1, "end" + F));
    run("out.txt /LP:66", lines);
    ASSERT_EQ(print(), 0);
    std::string out = finish();
    std::size_t page2 = out.find("Page  2");
    ASSERT_NE(page2, std::string::npos);
    // The last record line of page 1 carries its own line number.
    std::string page1 = out.substr(0, page2);
    std::size_t lastRecord = page1.rfind("  ");
    ASSERT_NE(lastRecord, std::string::npos);
    std::size_t eol = page1.find("\r\n", lastRecord);
    EXPECT_EQ(std::stoi(page1.substr(lastRecord, eol - lastRecord)), c.lastRow) << page1;
    // Page 2 starts with the next record on line 3.
    std::size_t firstRecord = out.find("\r\n", page2) + 4;
    char want[32];
    std::snprintf(want, sizeof want, "%3d   3\r\n", c.lastRow - 1);
    EXPECT_EQ(out.substr(firstRecord, 9), want);
}
INSTANTIATE_TEST_SUITE_P(Table, ListMaxLine,
                         ::testing::Values(MaxLineCase{"", 60, 58}, MaxLineCase{" /MAXLINE%=-5", 0, 61},
                                           MaxLineCase{" /MAXLINE%=20", 60, 20}, MaxLineCase{"", 0, 63}));

// A break after record 3 prints the repeated subtotal line below the list;
// its CONTINUE% lets the list go on under it on the same page.
TEST_F(DocPrint, BreakWithContinuationStaysOnThePage) {
    eval("N#=1");
    run("out.txt /LP:20", {L(1, 1, "H"),
                           L(3, 1, "##" + T + "N# /ATEND$=\"(N#=N#+1)<=6\" /MAXLINE%=15 /BREAK$=\"N#==4\""),
                           R("", 1, "sub" + RR + " /CONTINUE%=12"), L(18, 1, "end" + F)});
    ASSERT_EQ(print(), 0);
    std::string want = "H\r\n\r\n 1\r\n 2\r\n 3\r\nsub\r\n 4\r\n 5\r\n 6\r\nsub\r\n";
    for (int l = 11; l < 18; ++l) want += "\r\n";
    want += "end\r\n\r\n\r\n";
    EXPECT_EQ(finish(), want);
}

TEST_F(DocPrint, ContinuationWithoutAListLineAboveFailsWith132) {
    eval("N#=1");
    // The repeated line continues, but the only list line is below it.
    run("out.txt /LP:20", {L(1, 1, "sub" + RR + " /CONTINUE%=12"),
                           L(3, 1, "##" + T + "N# /ATEND$=\"(N#=N#+1)<=6\" /BREAK$=\"N#==2\"")});
    EXPECT_EQ(print(), err::PROCEXEC);
}

// Two list lines in a row are one block: the second prints below the first
// for every record, and the next record goes below the block.
TEST_F(DocPrint, MultiLineListBlock) {
    eval("N#=1");
    run("out.txt /LP:0", {L(1, 1, "B"), L(3, 1, "##" + T + "N# /ATEND$=\"(N#=N#+1)<=3\""),
                          L(3, 5, "x##" + T + "N# /ATEND$=\"0\""), L(10, 1, "e")});
    ASSERT_EQ(print(), 0);
    EXPECT_EQ(finish(), "B\r\n\r\n 1\r\n    x 1\r\n 2\r\n    x 2\r\n 3\r\n    x 3\r\n\r\ne\r\n");
}

}  // namespace
