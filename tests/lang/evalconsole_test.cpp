/*
 * Checks the console front end of the evaluator. ConsoleWriteResult turns an evaluation code and
 * value into one result line starting with N, S or E. ConsoleReadLine splits an input stream into
 * lines through a fixed-size buffer. ConsoleRun joins the two around an evaluator the caller
 * passes in. Memory streams capture what the code writes, and a temporary file supplies its input.
 * The ConsoleTest fixture brings up the variable store after the shared runtime and shuts it down
 * before it.
 */
#include "lang/evalconsole.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <string>
#include <vector>

#include "core/errors.h"
#include "core/strstack.h"
#include "lang/varstore.h"
#include "tests/support/runtime_fixture.h"

using namespace rt;

namespace {

// A memory stream written by the code under test, read back as a string.
class MemOut {
public:
    // buf_ and size_ are declared before f_, so their initialisers run first and open_memstream is
    // handed their addresses.
    MemOut() : f_(open_memstream(&buf_, &size_)) {}
    ~MemOut() {
        // The stream is closed before its buffer is freed, because closing a memory stream still
        // updates buf_.
        if (f_) std::fclose(f_);
        std::free(buf_);
    }
    std::FILE* file() { return f_; }
    std::string text() {
        // open_memstream updates buf_ and size_ only on a flush or close, so the text is read
        // after flushing.
        std::fflush(f_);
        return std::string(buf_, size_);
    }
private:
    char* buf_ = nullptr;
    std::size_t size_ = 0;
    std::FILE* f_;
};

// A stream to read `bytes` from.
class MemIn {
public:
    // tmpfile gives a real seekable FILE; the bytes are written and the position rewound so that
    // reading starts at the first byte.
    explicit MemIn(const std::string& bytes) : f_(std::tmpfile()) {
        std::fwrite(bytes.data(), 1, bytes.size(), f_);
        std::rewind(f_);
    }
    ~MemIn() { std::fclose(f_); }
    std::FILE* file() { return f_; }
private:
    std::FILE* f_;
};

class ConsoleTest : public testsupport::RuntimeTest {
protected:
    void SetUp() override {
        RuntimeTest::SetUp();
        // The variable store is started after the shared runtime, and TearDown stops it before the
        // runtime, in reverse order.
        ASSERT_EQ(varInit(), 0);
    }
    void TearDown() override {
        varShutdown();
        RuntimeTest::TearDown();
    }
};

// Writes one result into a fresh memory stream and returns exactly the bytes produced, newline
// included.
std::string resultLine(ErrCode code, StrDesc value) {
    MemOut out;
    ConsoleWriteResult(out.file(), code, value);
    return out.text();
}

std::string numberLine(std::int64_t raw) {
    // StrScope unwinds the string stack when the helper returns, so the pushed number lives only
    // for the call; code 0 asks for the top entry to be printed as a number.
    StrScope scope;
    EXPECT_EQ(numPush(raw), 0);
    return resultLine(0, StrTop());
}

TEST_F(ConsoleTest, NumbersPrintTheirScaledValueInSignedDecimal) {
    struct Case {
        std::int64_t raw;
        const char* line;
    } cases[] = {
        {0, "N 0\n"},
        {1250, "N 1250\n"},
        {-5, "N -5\n"},
        {std::numeric_limits<std::int64_t>::max(), "N 9223372036854775807\n"},
        {std::numeric_limits<std::int64_t>::min(), "N -9223372036854775808\n"},
    };
    // The int64 extremes check that the whole range prints, the minimum included, whose negation
    // does not fit.
    for (const Case& c : cases) EXPECT_EQ(numberLine(c.raw), c.line) << c.raw;
}

TEST_F(ConsoleTest, StringsEscapeBackslashAndControlBytesOnly) {
    struct Case {
        std::string bytes;
        std::string line;
    } cases[] = {
        {"", "S \n"},
        {"abc def", "S abc def\n"},
        {"a\\b", "S a\\\\b\n"},
        {std::string("\0\t\r\n\x1F", 5), "S \\x00\\x09\\x0D\\x0A\\x1F\n"},
        // 0x20 and above, the high Windows-1252 bytes included, pass as they are.
        {"\x20\x7F\xE9\xF7\xFF", "S \x20\x7F\xE9\xF7\xFF\n"},
        {"'\"", "S '\"\n"},
    };
    for (const Case& c : cases) {
        StrScope scope;
        ASSERT_EQ(StrPush(StrView(c.bytes)), 0);
        // Code 1 selects string output, where numberLine used code 0 for a number.
        EXPECT_EQ(resultLine(1, StrTop()), c.line) << c.bytes;
    }
}

TEST_F(ConsoleTest, CodesPrintInDecimalAndABadNumberEntryIsAnInternalError) {
    // An error code prints as the code in decimal whatever value is passed; NOTFOUND shows it can
    // reach 65535.
    EXPECT_EQ(resultLine(err::NULLEXPRESSION, StrView("")), "E 123\n");
    EXPECT_EQ(resultLine(err::SINTAXERROR, StrErrorValue(err::SINTAXERROR)), "E 147\n");
    EXPECT_EQ(resultLine(err::NOTFOUND, StrView("x")), "E 65535\n");
    // A "number" whose entry is not 8 bytes, or no value at all.
    EXPECT_EQ(resultLine(0, StrView("abc")), "E 141\n");
    EXPECT_EQ(resultLine(0, StrErrorValue(err::INTERNALERROR)), "E 141\n");
    // An error value fails as a string under code 1 just as it does as a number.
    EXPECT_EQ(resultLine(1, StrErrorValue(err::INTERNALERROR)), "E 141\n");
}

// All lines of `bytes` as ConsoleReadLine splits them ("<long>" for TooLong).
std::vector<std::string> readAll(const std::string& bytes, std::size_t cap = 64) {
    // Reads until End, using the len that each call sets as the line length; a TooLong line keeps
    // its first cap bytes, shown inside the marker.
    MemIn in(bytes);
    std::vector<std::string> lines;
    std::vector<char> buf(cap);
    std::size_t len = 0;
    for (;;) {
        ConsoleLine r = ConsoleReadLine(in.file(), buf.data(), cap, len);
        if (r == ConsoleLine::End) break;
        lines.push_back(r == ConsoleLine::TooLong ? "<long:" + std::string(buf.data(), len) + ">"
                                                  : std::string(buf.data(), len));
    }
    return lines;
}

TEST(ConsoleReadLine, LinesEndAtCrLfLfOrCr) {
    using V = std::vector<std::string>;
    EXPECT_EQ(readAll(""), V{});
    EXPECT_EQ(readAll("a"), V{"a"});
    EXPECT_EQ(readAll("a\n"), V{"a"});
    // CR LF, LF and CR each end a line, and a last line with no end is still returned.
    EXPECT_EQ(readAll("a\r\nb\nc\rd"), (V{"a", "b", "c", "d"}));
    // Each line end yields a line, even an empty one, but a final line end adds no extra empty
    // line.
    EXPECT_EQ(readAll("\n\n"), (V{"", ""}));
    // CR CR is two line ends; LF CR as well; CR LF is one.
    EXPECT_EQ(readAll("a\r\rb\n\rc\r\n"), (V{"a", "", "b", "", "c"}));
    // Blanks, NUL and high bytes are part of the line.
    EXPECT_EQ(readAll(std::string(" x\0\xF7 \n", 6)), V{std::string(" x\0\xF7 ", 5)});
}

TEST(ConsoleReadLine, ALongerLineIsCutAndItsRestPassedOver) {
    using V = std::vector<std::string>;
    // With cap 4, a seven-byte line comes back as its first four bytes marked TooLong, the rest up
    // to CR LF is dropped, and the next call starts at xy; a line of exactly cap bytes fits.
    EXPECT_EQ(readAll("abcdefg\r\nxy", 4), (V{"<long:abcd>", "xy"}));
    EXPECT_EQ(readAll("abcd\nxy", 4), (V{"abcd", "xy"}));
}

// A stand-in evaluator: "N<raw>" pushes a number, "S<text>" a string,
// "E<code>" records and returns the code; it also remembers each text.
std::vector<std::string> g_texts;
ErrCode fakeEval(StrDesc text) {
    g_texts.push_back(text.str());
    std::string t = text.str();
    // atoll reads the digits after the prefix, and numPush's result is passed on as the code.
    if (!t.empty() && t[0] == 'N') return numPush(std::atoll(t.c_str() + 1));
    // A nonzero StrPush result becomes 145, while success returns 1, the code that marks a string
    // result.
    if (!t.empty() && t[0] == 'S') return StrPush(StrMake(text.ptr + 1, text.len - 1)) ? 145 : 1;
    if (!t.empty() && t[0] == 'E') {
        auto code = static_cast<ErrCode>(std::atoi(t.c_str() + 1));
        // Sets the error record and detail text, which ConsoleRun must clear after the line, as
        // the later checks require.
        ErrorRecordSet(1, ctx::ExpExec, code, code);
        ErrorDetail(code, StrView("the operand"));
        return code;
    }
    // Any other text, the empty line included, pushes 0 and returns NULLEXPRESSION, which prints
    // as E 123.
    return numPush(0) ? 145 : err::NULLEXPRESSION;
}

TEST_F(ConsoleTest, RunPrintsOneLinePerInputLineAndLeavesNothingBehind) {
    g_texts.clear();
    // Mixes CR LF, LF and CR ends, an empty line and a last line with no end.
    MemIn in("N1250\r\nS a\\b \nE128\rS\nN-7\n\nE147");
    MemOut out, err;
    StrMarkT before = StrMark();
    ConsoleRun(in.file(), out.file(), err.file(), false, &fakeEval);
    // The string keeps its leading and trailing blanks and has its backslash doubled; the empty
    // input line prints as E 123.
    EXPECT_EQ(out.text(), "N 1250\nS  a\\\\b \nE 128\nS \nN -7\nE 123\nE 147\n");
    // Piped input: nothing but the result lines.
    EXPECT_EQ(err.text(), "");
    // Each line reached the evaluator exactly as read.
    EXPECT_EQ(g_texts, (std::vector<std::string>{"N1250", "S a\\b ", "E128", "S", "N-7", "", "E147"}));
    // The string stack is back at its mark and the error record and detail are empty, so no line
    // leaks state into the next.
    EXPECT_EQ(StrMark(), before);
    EXPECT_EQ(ErrorRecordCode(), 0);
    EXPECT_EQ(ErrorDetailGet().len, 0);
}

TEST_F(ConsoleTest, RunRefusesALineLongerThanAStringValue) {
    g_texts.clear();
    // This line is CONSOLE_LINE_MAX + 1 bytes, one over the limit; it is answered with E 146
    // without reaching the evaluator, and the run goes on with N5.
    std::string bytes = "S" + std::string(CONSOLE_LINE_MAX, 'x') + "\nN5\n";
    MemIn in(bytes);
    MemOut out, err;
    ConsoleRun(in.file(), out.file(), err.file(), false, &fakeEval);
    EXPECT_EQ(out.text(), "E 146\nN 5\n");
    EXPECT_EQ(g_texts, std::vector<std::string>{"N5"});
}

TEST_F(ConsoleTest, ResultsThatCannotBeWrittenEndTheRunWithFileIo) {
    g_texts.clear();
    MemIn ok("N1\n");
    MemOut out, quiet;
    // A run whose results are all written returns 0 and puts nothing on the error stream.
    EXPECT_EQ(ConsoleRun(ok.file(), out.file(), quiet.file(), false, &fakeEval), 0);
    EXPECT_EQ(quiet.text(), "");

    // A full device: reading stops at the first line whose result is lost.
    g_texts.clear();
    MemIn in("N1\nN2\nN3\n");
    MemOut err;
    // /dev/full accepts buffered writes but fails each flush with ENOSPC.
    std::FILE* full = std::fopen("/dev/full", "w");
    ASSERT_NE(full, nullptr);
    StrMarkT before = StrMark();
    EXPECT_EQ(ConsoleRun(in.file(), full, err.file(), false, &fakeEval), err::FILEIO);
    std::fclose(full);
    // Only N1 was evaluated, because the failed write of its result stopped the run before N2 was
    // read.
    EXPECT_EQ(g_texts, std::vector<std::string>{"N1"});
    EXPECT_EQ(err.text(), "cannot write the results: No space left on device\n");
    EXPECT_EQ(StrMark(), before);
    EXPECT_EQ(ErrorRecordCode(), 0);
}

TEST_F(ConsoleTest, CloseReportsResultsLostAtTheLastFlush) {
    std::FILE* full = std::fopen("/dev/full", "w");
    ASSERT_NE(full, nullptr);
    // fputs succeeds because the bytes stay in the stdio buffer; the loss shows only when
    // ConsoleClose flushes.
    ASSERT_GE(std::fputs("N 1\n", full), 0);  // buffered, not yet lost
    MemOut err;
    EXPECT_EQ(ConsoleClose(full, err.file()), err::FILEIO);
    EXPECT_EQ(err.text(), "cannot write the results: No space left on device\n");

    std::FILE* file = std::tmpfile();
    ASSERT_NE(file, nullptr);
    ASSERT_GE(std::fputs("N 1\n", file), 0);
    MemOut quiet;
    EXPECT_EQ(ConsoleClose(file, quiet.file()), 0);
    EXPECT_EQ(quiet.text(), "");
}

TEST_F(ConsoleTest, InteractiveRunPromptsAndNamesEachErrorOnTheErrorStream) {
    MemIn in("N1\nE128\nE123\n");
    MemOut out, err;
    // Interactive mode sends prompts and error names to the error stream, while out gets the same
    // result lines as piped input.
    ConsoleRun(in.file(), out.file(), err.file(), true, &fakeEval);
    EXPECT_EQ(out.text(), "N 1\nE 128\nE 123\n");
    std::string e = err.text();
    EXPECT_EQ(e.rfind("> ", 0), 0u) << e;
    // The named line carries the error name, the context given to ErrorRecordSet and the detail
    // text from fakeEval.
    EXPECT_NE(e.find("Error Type Mismatch(ExpExec): the operand\n"), std::string::npos) << e;
    EXPECT_NE(e.find("Null Expression\n"), std::string::npos) << e;
    // One prompt per line read, and one when the input ends.
    std::size_t prompts = 0;
    // Counts non-overlapping prompts: three input lines plus the end of input give four.
    for (std::size_t p = e.find("> "); p != std::string::npos; p = e.find("> ", p + 2)) ++prompts;
    EXPECT_EQ(prompts, 4u) << e;
}

}  // namespace
