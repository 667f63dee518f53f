// The script interpreter from C++: the compiled statement table, load
// failures and their messages, hostile files, the statement loop's cancel
// and nesting limits, the command handler table, function mode, the search
// among loaded scripts and the clean-up after a run from the first statement.
// The language-level behaviour (loops, CALL, EXEC$, PrcExec) is in the
// golden scripts under golden/.
#include "script/script.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/errors.h"
#include "core/strarea.h"
#include "core/strstack.h"
#include "lang/eval.h"
#include "lang/funcs.h"
#include "lang/numbers.h"
#include "lang/varstore.h"
#include "platform/platform.h"
#include "script/keywords.h"
#include "shell/progress.h"
#include "shell/winstack.h"
#include "tests/shell/genwin_fake.h"
#include "tests/support/runtime_fixture.h"

using namespace rt;
using testsupport::show;

namespace {

// Fixture for every test here: SetUp brings up the variable store and the evaluator on top of the
// runtime and sets TRACE to 0; TearDown undoes the scripts, the script hook, the progress window,
// the window layer, the installed platform backend, the functions, the evaluator and the variable
// store before the base tear-down, so no script, window or variable reaches the next test.
class Scripts : public testsupport::RuntimeTest {
protected:
    // Test scripts are written here and then loaded or run by bare file name.
    testsupport::TempDir folder_;

    void SetUp() override {
        RuntimeTest::SetUp();
        ASSERT_EQ(varInit(), 0);
        ASSERT_EQ(evalInit(), 0);
        sysSet(SysVar::TRACE, 0);
    }
    void TearDown() override {
        scriptsReset();
        hookSet(hook::SCRIPT, nullptr);
        ProgressClose();
        WinLayerReset();
        // Puts the console backend back in place of the GenwinFake that ScriptWindows installs.
        platform::install(platform::makeConsoleBackend());
        funcShutdown();
        evalShutdown();
        varShutdown();
        RuntimeTest::TearDown();
    }

    // Compiles a text; the index, or the code.
    static std::uint16_t load(const std::string& text, const char* name = "t.prc") {
        // The result is either a script index or an error code; scriptLoadOk tells which, and
        // failed loads seen here give codes of 128 or more.
        return scriptLoadText(StrView(name), text.data(), static_cast<std::uint32_t>(text.size()));
    }
    static std::string number(const char* name) {
        // StrScope bounds the string-stack use of varGet and StrTop to this call, so the value is
        // copied out through show before the scope ends.
        StrScope s;
        if (varGet(StrView(name))) return "<error>";
        std::int64_t v = 0;
        numRead(StrTop(), v);
        // Tests compare a variable that was never assigned with the empty string.
        return show(numToText(v, 2));
    }
    static std::string text(const char* name) {
        StrScope s;
        if (varGet(StrView(name))) return "<error>";
        return show(StrTop());
    }
    static std::string detail() { return show(ErrorDetailGet()); }
    // An empty file name runs the latest loaded script and an empty entry runs from its first
    // statement.
    static ErrCode run(const char* file, const char* entry = "", std::uint16_t mode = 0) {
        return scriptRun(StrView(file), StrView(entry), mode);
    }
};

// --- The statement table -----------------------------------------------------

struct TableCase {
    const char* name;
    std::string text;
    // Keyword code of each statement; 0 marks an expression, which is also what an unknown word
    // such as PRINTX gives.
    std::vector<std::uint16_t> codes;    // per statement
    // 0-based statement index a keyword jumps or pairs with: in "while loop" DO_WHILE at index 1
    // gets 4, one past its LOOP at index 3, and LOOP gets 1, back to its opener; a label at the
    // end gives the statement count.
    std::vector<std::uint16_t> targets;  // per statement
    std::vector<std::uint32_t> lines;    // per statement (empty: not checked)
};

TEST_F(Scripts, StatementTableNumbersStatementsAndResolvesJumpsAndBlocks) {
    const TableCase cases[] = {
        {"while loop", "A#=1\nDO_WHILE A#<4\nA#=A#+1\nLOOP\n", {0, 12, 0, 6}, {0, 4, 0, 1}, {1, 2, 3, 4}},
        {"if else", "IF 0\nX=1\nELSE\nX=2\nENDIF", {10, 0, 9, 0, 5}, {3, 0, 5, 0, 2}, {}},
        {"remarks, labels and entries are not statements",
         "; remark\n# remark\n/ remark\n\n:top\nA=1\nDEF_FN E1\nGOTO top\n  \t\nGOSUB e\n:e\n",
         {0, 1, 2},
         {0, 0, 3},
         {6, 8, 10}},
        {"keywords in any case, with a tab", "do\nloop_until\tA>1\nIf_False 1\nEndIf", {15, 8, 13, 5}, {2, 0, 4, 2}, {}},
        {"do loops", "DO\nDO_UNTIL A\nLOOP\nLOOP_WHILE B", {15, 14, 6, 7}, {4, 3, 1, 0}, {}},
        {"an unknown word is an expression", "PRINTX 1\nENDIFX\nCALL a,b 1\nLOCALVARS A\nEND\nPRINT 1",
         {0, 0, 3, 17, 18, 34},
         {0, 0, 0, 0, 0, 0},
         {}},
        {"CR, CR LF and LF line ends", "A=1\r\nB=2\rC=3\nD=4", {0, 0, 0, 0}, {0, 0, 0, 0}, {1, 2, 3, 4}},
        {"a label at the end jumps past the last statement", "GOTO last\nA=1\n:last", {1, 0}, {2, 0}, {}},
    };
    for (const TableCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::uint16_t r = load(c.text);
        // Prints the raw result and the error detail when the text fails to compile.
        ASSERT_TRUE(scriptLoadOk(r)) << r << " " << detail();
        const Script* s = scriptAt(r);
        ASSERT_EQ(s->count, c.codes.size());
        for (std::uint32_t i = 0; i < s->count; ++i) {
            EXPECT_EQ(s->stmts[i].code, c.codes[i]) << "statement " << i + 1;
            // Targets are compared only for keyword statements; an expression statement's target
            // is not part of the case.
            if (c.codes[i] != 0) {
                EXPECT_EQ(s->stmts[i].target, c.targets[i]) << "statement " << i + 1;
            }
            if (!c.lines.empty()) {
                EXPECT_EQ(s->stmts[i].line, c.lines[i]) << "statement " << i + 1;
            }
        }
        // Each case's script is unloaded so the next case loads into an empty set.
        scriptUnload(r);
    }
}

TEST_F(Scripts, StatementTextsAreTheRestOfTheLineAndEntriesNameTheNextStatement) {
    // Expects three statements (IF, the assignment, ENDIF): texts lose the keyword and the outer
    // blanks but keep inner spaces, entry names keep theirs, and each entry points at the index of
    // the statement after it, so the label between the entries does not shift SECOND from index 2.
    std::uint16_t r = load("  IF   A#>1  \nDEF_FN  First One \n\tX$='a  b'\n:lbl\nDEF_FN SECOND\nENDIF\n");
    ASSERT_TRUE(scriptLoadOk(r));
    const Script* s = scriptAt(r);
    ASSERT_EQ(s->count, 3u);
    EXPECT_EQ(show(s->textOf(0)), "A#>1");
    EXPECT_EQ(show(s->textOf(1)), "X$='a  b'");
    ASSERT_EQ(s->entryCount, 2);
    EXPECT_EQ(show(s->entryName(0)), "First One");
    EXPECT_EQ(s->entries[0].pos, 1);
    EXPECT_EQ(show(s->entryName(1)), "SECOND");
    EXPECT_EQ(s->entries[1].pos, 2);
}

// --- Load failures -------------------------------------------------------------

struct FailCase {
    const char* name;
    std::string text;
    ErrCode code;
    std::string detail;  // expected part of the detail
};

// n copies of unit; n of zero or less gives an empty string.
std::string repeat(const std::string& unit, int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s += unit;
    return s;
}
// The format receives i twice, so it must use two %d; each line is cut at 63 characters.
// numbered(":L%d\nA=%d\n", 1, 2) gives ":L1\nA=1\n:L2\nA=2\n".
std::string numbered(const char* format, int from, int to) {
    std::string s;
    char line[64];
    for (int i = from; i <= to; ++i) {
        std::snprintf(line, sizeof line, format, i, i);
        s += line;
    }
    return s;
}

TEST_F(Scripts, LoadFailuresNameTheStatementTheFileAndItsLine) {
    const FailCase cases[] = {
        {"label not found", "; x\nA=1\n\nGOTO nowhere\n:somewhere", err::SINTAXERROR,
         "\r\nLabel 'nowhere' in line 2 (+ remmarks) not found\r\n(line 4 of t.prc)"},
        {"GOSUB label not found", "GOSUB x", err::SINTAXERROR, "Label 'x' in line 1 (+ remmarks) not found"},
        {"labels are case-sensitive", ":Top\nGOTO top", err::SINTAXERROR, "Label 'top'"},
        {"closer without opener", "A=1\n# r\nENDIF", err::SINTAXERROR,
         "\r\nFinal of Conditional or loop without \r\nBegin (Loop, Endif...) in line 2 (+ remmarks)\r\n(line 3 of t.prc)"},
        {"opener without closer names the opener", "; r\nDO\n  IF 1\n  ENDIF\nA=1", err::SINTAXERROR,
         "Begin (Loop, Endif...) in line 1 (+ remmarks)\r\n(line 2 of t.prc)"},
        {"129 labels", numbered(":L%d\nA=%d\n", 1, 129), err::OUTOFMEMORY, "(line 257 of t.prc)"},
        {"129 entry points", numbered("DEF_FN E%d\nA=%d\n", 1, 129), err::OUTOFMEMORY, "More than 128 entry points"},
        {"17 open blocks", repeat("IF 1\n", 17) + repeat("ENDIF\n", 17), err::OUTOFMEMORY,
         "More than 16 nested blocks in line 17 (+ remmarks)"},
        {"a line beyond a string value", "A=1\n" + std::string(70000, 'x'), err::STRINGTOOLONG, "(line 2 of t.prc)"},
        {"more statements than positions", repeat("A=1\n", 65535), err::OUTOFMEMORY, "(line 65535 of t.prc)"},
    };
    for (const FailCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Cleared so a detail left by an earlier case cannot match this case's text.
        ErrorRecordClear();
        EXPECT_EQ(load(c.text), c.code);
        EXPECT_NE(detail().find(c.detail), std::string::npos) << detail();
        // Every failure is recorded in the compiler's context and leaves no script loaded.
        EXPECT_EQ(ErrorRecordContext(), ctx::EXEC_COMPILER);
        EXPECT_EQ(scriptCount(), 0);
    }
}

TEST_F(Scripts, TheLimitsThemselvesLoad) {
    // One below each failing count: 128 labels, 128 entries, 16 nested blocks and 65534
    // statements.
    const std::string texts[] = {
        numbered(":L%d\nA=%d\n", 1, 128),
        numbered("DEF_FN E%d\nA=%d\n", 1, 128),
        repeat("DO\n", 16) + repeat("LOOP_UNTIL 1\n", 16),
        repeat("A=1\n", 65534),
    };
    for (const std::string& t : texts) {
        std::uint16_t r = load(t);
        EXPECT_TRUE(scriptLoadOk(r)) << r << detail();
        // Unloads only when the result was an index, not a code.
        if (scriptLoadOk(r)) scriptUnload(r);
    }
}

TEST_F(Scripts, MissingFileGives164WithItsName) {
    // Running the missing file gives the same code as loading it.
    EXPECT_EQ(scriptLoad(StrView("nofile.prc")), err::FILENOTFOUND);
    EXPECT_NE(detail().find("nofile.prc"), std::string::npos);
    EXPECT_EQ(run("nofile.prc"), err::FILENOTFOUND);
}

// --- Hostile files -------------------------------------------------------------

TEST_F(Scripts, AHundredThousandLineScriptLoadsAndRuns) {
    // One start line, 49999 remark-and-increment pairs and a final remark make 100000 lines, while
    // only the increments count, so N# ends at 49999.
    std::string t = "N#=0\n";
    for (int i = 0; i < 49999; ++i) t += "; remark\nN#=N#+1\n";
    t += "; the end\n";
    folder_.write("big.prc", t);
    ASSERT_EQ(run("big.prc"), 0) << detail();
    EXPECT_EQ(number("N#"), "49999");
}

TEST_F(Scripts, ALabelOf65000CharactersWorksAndIsCutInMessages) {
    const std::string label(65000, 'q');
    folder_.write("long.prc", "GOTO " + label + "\nA#=1\n:" + label + "\nB#=2\n");
    // The GOTO jumps over A#=1, so A# stays unassigned and only B# is set.
    ASSERT_EQ(run("long.prc", "", 0), 0) << detail();
    EXPECT_EQ(number("A#"), "");
    EXPECT_EQ(number("B#"), "2");
    folder_.write("miss.prc", "GOTO " + label + "x\n");
    EXPECT_EQ(scriptLoad(StrView("miss.prc")), err::SINTAXERROR);
    // The message stays short because the label is cut and ends in "..." before the quote.
    EXPECT_LT(detail().size(), 400u);
    EXPECT_NE(detail().find("qqq...' in line 1"), std::string::npos) << detail();
}

TEST_F(Scripts, ABinaryFileGivesACodeNotACrash) {
    std::string bytes;
    std::uint32_t x = 12345;
    // A linear congruential step from a fixed seed gives the same 200000 bytes on every run; the
    // byte is taken from the state's upper half.
    for (int i = 0; i < 200000; ++i) {
        x = x * 1103515245u + 12345u;
        bytes += static_cast<char>(x >> 16);
    }
    folder_.write("bin.prc", bytes);
    std::uint16_t r = scriptLoad(StrView("bin.prc"));
    // Whatever the bytes give, the answer is a script or a code.
    EXPECT_TRUE(scriptLoadOk(r) || r >= 128) << r;
    if (scriptLoadOk(r)) scriptUnload(r);
}

// --- Runs ---------------------------------------------------------------------

TEST_F(Scripts, AnEntryFoundInNoScriptGives147WithItsName) {
    ASSERT_TRUE(scriptLoadOk(load("DEF_FN HERE\nA=1")));
    // THERE is in no loaded script, so the detail holds just the entry name.
    EXPECT_EQ(run("", "THERE"), err::SINTAXERROR);
    EXPECT_EQ(detail(), "THERE");
    folder_.write("other.prc", "DEF_FN ELSEWHERE\nA=1\n");
    // The file named for the search is loaded, searched and unloaded again.
    EXPECT_EQ(run("other.prc", "THERE"), err::SINTAXERROR);
    EXPECT_EQ(scriptCount(), 1);  // the file loaded for the search is gone again
}

TEST_F(Scripts, ARunFromTheFirstStatementFindsItsFileNotJustTheLatestScript) {
    folder_.write("a.prc", "WHO$='a'\n");
    folder_.write("b.prc", "WHO$='b'\n");
    std::uint16_t a = scriptLoad(StrView("a.prc"));
    std::uint16_t b = scriptLoad(StrView("b.prc"));
    ASSERT_TRUE(scriptLoadOk(a) && scriptLoadOk(b));
    // The file name matches regardless of case, so "A.PRC" runs a.prc even though b.prc was loaded
    // later.
    ASSERT_EQ(run("A.PRC"), 0);
    EXPECT_EQ(text("WHO$"), "a");
    ASSERT_EQ(run(""), 0);  // no name: the latest
    EXPECT_EQ(text("WHO$"), "b");
    // Indexes stay as they were when another script goes.
    ASSERT_EQ(scriptUnload(a), 0);
    EXPECT_EQ(scriptAt(b)->name.view(), "b.prc");
    // Unloading the same index twice gives BADINPUTDATA.
    EXPECT_EQ(scriptUnload(a), err::BADINPUTDATA);
}

TEST_F(Scripts, GosubTakes64LevelsAndThe65thGives133) {
    const char* deep = "N#=0\n:down\nN#=N#+1\nIF N#<=LIMIT#\n  GOSUB down\nENDIF\n";
    folder_.write("deep.prc", deep);
    ASSERT_EQ(evalErrors(StrView("LIMIT#=64")), 0);
    EXPECT_EQ(run("deep.prc"), 0) << detail();
    EXPECT_EQ(number("N#"), "65");
    ASSERT_EQ(evalErrors(StrView("LIMIT#=65")), 0);
    EXPECT_EQ(run("deep.prc"), err::PRCSTCKERROR);
    EXPECT_NE(detail().find("GOSUB down\r\n(line 5 of deep.prc)"), std::string::npos) << detail();
}

TEST_F(Scripts, DeepCallRecursionGives133NotAStackOverflow) {
    // DOWN calls itself without end, so the run stops at the nesting limit instead of overflowing
    // the C++ stack.
    folder_.write("rec.prc", "N#=0\nCALL ,DOWN,0\nEND\nDEF_FN DOWN\nN#=N#+1\nCALL ,DOWN,0\n");
    EXPECT_EQ(run("rec.prc"), err::PRCSTCKERROR);
    EXPECT_EQ(number("N#"), "63");  // the top run and 63 calls
    // So does EXEC$ calling itself.
    folder_.write("fn.prc", "DEF_FN F\nM#=M#+1\nEXEC$('fn.prc';'F')\n");
    EXPECT_EQ(run("fn.prc", "F", scriptmode::FUNCTION), err::PRCSTCKERROR);
    EXPECT_EQ(number("M#"), "64");
}

TEST_F(Scripts, ACallOfTheSameScriptContinuesWhereTheCallerStood) {
    // Each CALL nests and returns to the statement after itself: the innermost call finds N# at 3
    // and returns, then each of the three callers appends FN$TRIM(N#), which is "3", giving "333",
    // and the top run appends "." before END stops it short of the DEF_FN body.
    folder_.write("count.prc",
                  "N#=0\nS$=''\nCALL ,COUNT,0\nS$=S$+'.'\nEND\n"
                  "DEF_FN COUNT\nIF N#<3\n  N#=N#+1\n  CALL ,COUNT,0\n  S$=S$+FN$TRIM(N#)\nENDIF\n");
    ASSERT_EQ(run("count.prc", "", 0), 0) << detail();
    EXPECT_EQ(text("S$"), "333.");
}

TEST_F(Scripts, FunctionModeReturnsTheLastExpressionAsText) {
    // NUM's last expression is A#*2 = 5 and the IF block after it does not replace it; STR gives
    // "xy"; NONE holds no expression, so nothing is pushed.
    ASSERT_TRUE(scriptLoadOk(load("DEF_FN NUM\nA#=2.5\nA#*2\nIF 1\nENDIF\nEND\nDEF_FN STR\n'x'+'y'\nDEF_FN NONE\nIF 1\nENDIF")));
    const std::uint16_t before = AreaCount(area::RETVALUES);
    ASSERT_EQ(run("", "NUM", scriptmode::FUNCTION), 0);
    ASSERT_EQ(AreaCount(area::RETVALUES), before + 1);
    EXPECT_EQ(show(AreaPeek(area::RETVALUES)), "5");
    AreaPop(area::RETVALUES);
    ASSERT_EQ(run("", "STR", scriptmode::FUNCTION), 0);
    EXPECT_EQ(show(AreaPeek(area::RETVALUES)), "xy");
    AreaPop(area::RETVALUES);
    ASSERT_EQ(run("", "NONE", scriptmode::FUNCTION), 0);
    EXPECT_EQ(AreaCount(area::RETVALUES), before);
    // Outside function mode nothing is pushed onto RETVALUES.
    ASSERT_EQ(run("", "NUM", 0), 0);  // not in function mode
    EXPECT_EQ(AreaCount(area::RETVALUES), before);
}

TEST_F(Scripts, ExecReachesTheInterpreterOnceAScriptIsLoaded) {
    folder_.write("lib.prc", "DEF_FN TWICE\nV#*2\n");
    ASSERT_EQ(evalErrors(StrView("V#=21")), 0);
    {
        StrScope s;
        // Before any script is loaded EXEC$ gives FEATUREREMOVED.
        EXPECT_EQ(evalExpr(StrView("EXEC$('lib.prc';'TWICE')")), err::FEATUREREMOVED);
    }
    ASSERT_TRUE(scriptLoadOk(load("A=1")));
    StrScope s;
    // Loading any script is enough for EXEC$ to run lib.prc, which gives V#*2 = 42 as a string.
    ASSERT_EQ(evalExpr(StrView("EXEC$('lib.prc';'TWICE')")), EVAL_STRING) << detail();
    EXPECT_EQ(show(StrTop()), "42");
}

TEST_F(Scripts, LocalRunsDropTheirVariablesAndKeepOlderValues) {
    ASSERT_EQ(evalErrors(StrView("OLD#=1")), 0);
    ASSERT_TRUE(scriptLoadOk(load("OLD#=5\nNEW#=7\n")));
    // In a local run the assignment to the existing OLD# stays, while NEW#, created during the
    // run, no longer exists afterwards.
    ASSERT_EQ(run("", "", scriptmode::LOCAL), 0);
    EXPECT_EQ(number("OLD#"), "5");
    EXPECT_EQ(varLookup(StrView("NEW#")).pos, -1);
    // A run without LOCAL keeps the variables it creates.
    ASSERT_EQ(run("", "", 0), 0);
    EXPECT_EQ(number("NEW#"), "7");
}

// --- Commands ------------------------------------------------------------------

struct Seen {
    // Keyword code of the last command received.
    std::uint16_t code = 0;
    // 1 for a text argument, 0 for a number, one entry per argument.
    std::vector<int> kinds;
    std::vector<std::int64_t> ints;
    std::vector<std::string> texts;
    int calls = 0;
    // Returned by the handler, so a test can make the command fail.
    ErrCode answer = 0;
};
// Global because the handler is a plain function pointer with no context argument.
Seen g_seen;

ErrCode recordCommand(std::uint16_t code, std::uint16_t count, const std::uint8_t* kinds, const std::int64_t* ints,
                      const StrDesc* texts) {
    g_seen.code = code;
    g_seen.kinds.assign(kinds, kinds + count);
    g_seen.ints.assign(ints, ints + count);
    g_seen.texts.clear();
    for (std::uint16_t i = 0; i < count; ++i) {
        g_seen.texts.push_back(show(texts[i]));
        // Integers of text arguments are zeroed, so the comparison does not depend on what the
        // interpreter passed there.
        if (kinds[i] == 1) g_seen.ints[i] = 0;
    }
    ++g_seen.calls;
    return g_seen.answer;
}

TEST_F(Scripts, CommandsReachTheFirstHandlerWithTheirEvaluatedArguments) {
    g_seen = Seen{};
    // Slot 3 is accepted and slot 16 is out of range.
    ASSERT_EQ(scriptCommandHandlerSet(3, &recordCommand), 0);
    EXPECT_EQ(scriptCommandHandlerSet(16, &recordCommand), err::DATAOUTBOUND);
    ASSERT_TRUE(scriptLoadOk(load("A#=2\nprint 'a,b',A#+0.5,-1.5,FN$MIDS('xyz';2;1),7\nB=1")));
    ASSERT_EQ(run(""), 0) << detail();
    // The code found for "print" is the keyword's index in kScriptKeywords, although the script
    // wrote it in lower case.
    EXPECT_EQ(g_seen.code, ScriptKeywordCode("PRINT"));
    EXPECT_EQ(kScriptKeywords[g_seen.code], "PRINT");
    EXPECT_EQ(g_seen.kinds, (std::vector<int>{1, 0, 0, 1, 0}));
    // Numbers arrive rounded half away from zero: 2.5 becomes 3 and -1.5 becomes -2, while their
    // texts keep "2.5" and "-1.5".
    EXPECT_EQ(g_seen.ints, (std::vector<std::int64_t>{0, 3, -2, 0, 7}));
    EXPECT_EQ(g_seen.texts, (std::vector<std::string>{"a,b", "2.5", "-1.5", "y", "7"}));
    EXPECT_EQ(number("B"), "1");  // the script went on

    // An error of the handler stops the script with the command's line.
    g_seen.answer = err::DEVICEIOERROR;
    ErrorRecordClear();
    EXPECT_EQ(run(""), err::DEVICEIOERROR);
    // The detail gives the statement number and the command's text with the keyword in capitals.
    EXPECT_NE(detail().find("Line: 2 (+ remmarks):\r\nPRINT 'a,b'"), std::string::npos) << detail();
    // More than 16 arguments.
    g_seen.answer = 0;
    // Seventeen arguments are more than a command may take, so the run fails with SINTAXERROR.
    ASSERT_TRUE(scriptLoadOk(load("WAIT " + repeat("1,", 16) + "1")));
    EXPECT_EQ(run(""), err::SINTAXERROR);
}

TEST_F(Scripts, ACommandWithoutAHandlerGives148WithItsLine) {
    ASSERT_TRUE(scriptLoadOk(load("; r\nA=1\nWinOpen 'x', 2\nA=2")));
    EXPECT_EQ(run(""), err::FEATUREREMOVED);
    EXPECT_EQ(detail(), "Line: 2 (+ remmarks):\r\nWINOPEN 'x', 2\r\n(line 3 of t.prc)");
    EXPECT_EQ(number("A"), "1");
}

// --- Cancel and clean-up --------------------------------------------------------

class ScriptWindows : public Scripts {
protected:
    // Owned by the platform after install; valid until TearDown installs the console backend.
    testsupport::GenwinFake* ui = nullptr;
    void SetUp() override {
        Scripts::SetUp();
        auto b = std::make_unique<testsupport::GenwinFake>();
        // Taken before the move, since b is empty afterwards.
        ui = b.get();
        platform::install(std::move(b));
    }
};

TEST_F(ScriptWindows, TheProgressWindowsCancelStopsTheScriptWith122) {
    ASSERT_EQ(ProgressOpen(0, 0, false), 0);
    ASSERT_TRUE(ProgressState().hasWindow);
    // Queued now and handled at the loop's next pump; without it DO ... LOOP would never end.
    ui->command(PROGRESS_CANCEL_ID);  // handled at the next pump
    ASSERT_TRUE(scriptLoadOk(load("N#=0\nDO\n  N#=N#+1\nLOOP")));
    EXPECT_EQ(run(""), err::USERCANCELED);
    // Shows N# was assigned before the cancel took effect.
    EXPECT_NE(number("N#"), "");
    EXPECT_TRUE(ProgressState().open);  // it was open before the run
}

platform::WinHandle g_opened = 0;
// WINPROG opens the progress window; any other command creates a plain 100 by 50 window, pushes it
// on the window stack and registers it as one of the script's windows.
ErrCode openThings(std::uint16_t code, std::uint16_t, const std::uint8_t*, const std::int64_t*, const StrDesc*) {
    if (code == ScriptKeywordCode("WINPROG")) return ProgressOpen(0, 0, false);
    WinOpenSpec spec;
    spec.kind = winkind::PLAIN;
    spec.client = {100, 50};
    if (ErrCode e = WinCreate(spec, g_opened)) return e;
    WinPush(g_opened);
    return scriptWindowPush(g_opened);
}

TEST_F(ScriptWindows, ARunFromTheFirstStatementClosesWhatItOpened) {
    ASSERT_EQ(scriptCommandHandlerSet(0, &openThings), 0);
    // END stops the top run after WINPROG and two WINOPEN, before the DEF_FN body.
    ASSERT_TRUE(scriptLoadOk(load("WINPROG\nWINOPEN\nWINOPEN\nEND\nDEF_FN E\nWINPROG\nWINOPEN\n")));
    ASSERT_EQ(run(""), 0) << detail();
    EXPECT_FALSE(ProgressState().open);
    EXPECT_EQ(scriptWindowCount(), 0);
    EXPECT_EQ(WinCount(), 0);
    EXPECT_TRUE(ui->windows.empty());
    // A run from an entry leaves them to its caller.
    ASSERT_EQ(run("", "E"), 0) << detail();
    EXPECT_TRUE(ProgressState().open);
    EXPECT_EQ(scriptWindowCount(), 1);
    // Closes the script window the entry run left, which leaves the progress window as the only
    // counted window.
    EXPECT_EQ(scriptWindowsClose(), 0);
    EXPECT_EQ(WinCount(), 1);  // the progress window
}

std::uint16_t g_unloadIndex = 0;
ErrCode unloadRunning(std::uint16_t, std::uint16_t, const std::uint8_t*, const std::int64_t*, const StrDesc*) {
    // Unloads the script that is running the command and returns its result as the command's
    // result.
    return scriptUnload(g_unloadIndex);
}

TEST_F(Scripts, AScriptUnloadedWhileItRunsFinishesItsRun) {
    ASSERT_EQ(scriptCommandHandlerSet(0, &unloadRunning), 0);
    g_unloadIndex = load("A=1\nKILL\nB=2\nC=3");
    ASSERT_TRUE(scriptLoadOk(g_unloadIndex));
    // The run goes on to C=3 after its own script is unloaded, and afterwards no script is left.
    ASSERT_EQ(run(""), 0) << detail();
    EXPECT_EQ(number("C"), "3");
    EXPECT_EQ(scriptCount(), 0);
}

}  // namespace
