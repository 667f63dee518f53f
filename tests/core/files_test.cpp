/*
 * Exercises the runtime's file layer through its public calls: opening names into a numbered
 * handle table with flag bits, line and block reads, positioned writes, by-name store and load
 * helpers, and the mapping of DOS-style names onto case-sensitive system paths. Each test writes
 * its files with the fixture's temporary directory and then opens them by plain relative names, so
 * it relies on that directory being the working directory. Failures are checked in two places: the
 * value a call returns, and the shared error record, whose code, context and detail text
 * accumulate until cleared. String results live on a string stack, and StrMark before and after a
 * call shows how many values the call left there.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "core/errors.h"
#include "core/files.h"
#include "core/osname.h"
#include "core/strstack.h"
#include "tests/support/runtime_fixture.h"

using namespace rt;
using testsupport::show;
namespace fs = std::filesystem;

namespace {

// The length is passed explicitly, so names with an embedded NUL (see BadNamesGive163) reach the
// layer whole instead of being cut at the NUL.
StrDesc N(const std::string& s) { return StrMake(s.data(), s.size()); }

// Shared by all file tests: the temporary directory plus helpers for opening, line reading, name
// mapping and error-record checks.
class Files : public testsupport::RuntimeTest {
protected:
    testsupport::TempDir dir;

    // FileOpen returns either a handle below FILE_HANDLES or an err:: code in the same 16-bit
    // value, which is why tests compare its result with both.
    std::uint16_t open(const std::string& name, std::uint16_t flags) { return FileOpen(N(name), flags); }

    // Every line of the file read with the given buffer capacity, up to the first 65535.
    std::vector<std::string> readLines(std::uint16_t h, std::uint32_t capacity) {
        std::vector<std::string> lines;
        // One byte more than is offered to FileRead, so data() stays a valid pointer when capacity
        // is 0 (cases whose longest line is empty).
        std::vector<char> buf(capacity + 1);
        // The bound makes a reader that never returns FILE_NONE fail the comparison instead of
        // hanging the test.
        for (int guard = 0; guard < 100; ++guard) {
            // FILE_NONE as both position and count selects line mode: the next line from the
            // current position, without its line end.
            std::uint32_t n = FileRead(h, FILE_NONE, FILE_NONE, buf.data(), capacity);
            // FILE_NONE comes both at the end of the file and for a line too long for the buffer;
            // the expected lines tell the two apart.
            if (n == FILE_NONE) break;
            lines.emplace_back(buf.data(), n);
        }
        return lines;
    }

    std::string mapped(const std::string& name) {
        char out[OSNAME_BYTES];
        // A non-zero result is reported together with the name; out is then used as a C string, so
        // success must leave it NUL-terminated.
        EXPECT_EQ(FileSystemName(N(name), out, sizeof out), 0) << name;
        return out;
    }

    // Checks the record code, that the failure was filed under the Streams context, and that the
    // detail ends with the name.
    void expectRecorded(ErrCode code, const std::string& name) {
        EXPECT_EQ(ErrorRecordCode(), code);
        EXPECT_EQ(ErrorRecordContext(), ctx::Streams);
        std::string detail = show(ErrorDetailGet());
        EXPECT_EQ(detail.substr(detail.size() >= name.size() ? detail.size() - name.size() : 0), name);
    }

    void expectNothingRecorded() {
        // Zero record and empty detail: the calls under test left no trace in the error record.
        EXPECT_EQ(ErrorRecordGet(), 0u);
        EXPECT_EQ(show(ErrorDetailGet()), "");
    }
};

// ---------------------------------------------------------------- line reads

struct LineCase {
    const char* label;
    // Exact file content, including CR, LF and the 0x1A end mark.
    std::string bytes;
    // Expected lines, without their line ends, in file order.
    std::vector<std::string> lines;
};

std::string rep(char c, std::size_t n) { return std::string(n, c); }

// LF, CRLF and a lone CR each end one line; a final line needs no end, and a line end at the very
// end adds no empty line. In the 511-byte cases the CR sits at offset 511 and any LF at 512, the
// boundary these cases call the end of the first piece, so a CRLF split across pieces must still
// count as one line end.
const LineCase kLineCases[] = {
    {"ThreeLineEnds", "a\r\nb\nc\rd", {"a", "b", "c", "d"}},
    {"CrLfAtTheEndGivesNoEmptyLastLine", "x\r\n", {"x"}},
    {"CrLfCrLfGivesTwoEmptyLines", "\r\n\r\n", {"", ""}},
    {"LfThenLoneCr", "a\n\rb", {"a", "", "b"}},
    {"EofMarkAfterTheLastLine", "a\r\n\x1A", {"a"}},
    {"EofMarkAlone", "\x1A", {}},
    {"EmptyFile", "", {}},
    {"CrLfSplitByTheFirstPiece", rep('p', 511) + "\r\n" + "q", {rep('p', 511), "q"}},
    {"CrAtThePieceEndWithoutLf", rep('r', 511) + "\r" + "s", {rep('r', 511), "s"}},
    {"LinesLongerThanAPiece", rep('L', 1300) + "\n" + rep('M', 700) + "\r\n" + "end", {rep('L', 1300), rep('M', 700), "end"}},
};

// Lets gtest print a parameter by its label instead of dumping its bytes.
void PrintTo(const LineCase& c, std::ostream* os) { *os << c.label; }

class LineReading : public Files, public ::testing::WithParamInterface<LineCase> {};

// For "LinesLongerThanAPiece" the longest line is 1300, so the reads run with capacities 1300,
// 1301 and 4096; all three must give the same lines.
TEST_P(LineReading, GivesEachLineThen65535WithAnyBufferThatHoldsTheLongestLine) {
    const LineCase& c = GetParam();
    dir.write("lines.txt", c.bytes);
    std::uint32_t longest = 0;
    // An empty expected list leaves longest at 0, and readLines then still gets a valid one-byte
    // buffer.
    for (const auto& l : c.lines) longest = std::max<std::uint32_t>(longest, static_cast<std::uint32_t>(l.size()));
    for (std::uint32_t capacity : {longest, longest + 1, 4096u}) {
        std::uint16_t h = open("lines.txt", fileflag::READONLY);
        ASSERT_LT(h, FILE_HANDLES);
        EXPECT_EQ(readLines(h, capacity), c.lines) << "capacity " << capacity;
        if (capacity == 4096u) {
            EXPECT_EQ(FileAtEnd(h), 1);
        }
        FileClose(h);
    }
}

// The generator names each instance after its label, so a failing case shows, e.g.,
// LineReading.EofMarkAlone.
INSTANTIATE_TEST_SUITE_P(Files, LineReading, ::testing::ValuesIn(kLineCases),
                         [](const auto& info) { return std::string(info.param.label); });

// File is "abcdef\n", 700 x's, "\n", then "xyz": 7 + 701 + 3 = 711 bytes.
TEST_F(Files, LineLongerThanTheBufferGives65535AndKeepsThePosition) {
    dir.write("t.txt", "abcdef\n" + rep('x', 700) + "\nxyz");
    std::uint16_t h = open("t.txt", fileflag::READONLY);
    char buf[800];
    // Six bytes do not fit in five: the read is refused without consuming anything, so the
    // position stays 0 and the file is not at its end.
    EXPECT_EQ(FileRead(h, FILE_NONE, FILE_NONE, buf, 5), FILE_NONE);
    EXPECT_EQ(FileTell(h), 0u);
    EXPECT_EQ(FileAtEnd(h), 0);
    // Exactly as long as the buffer: the line end after it still counts.
    ASSERT_EQ(FileRead(h, FILE_NONE, FILE_NONE, buf, 6), 6u);
    EXPECT_EQ(std::string(buf, 6), "abcdef");
    // The 700-byte line does not fit in 600, so the position stays at 7, just past the first
    // line's LF.
    EXPECT_EQ(FileRead(h, FILE_NONE, FILE_NONE, buf, 600), FILE_NONE);
    EXPECT_EQ(FileTell(h), 7u);
    // The same line now fits exactly, and the unterminated "xyz" after it is a line of its own.
    EXPECT_EQ(FileRead(h, FILE_NONE, FILE_NONE, buf, 700), 700u);
    EXPECT_EQ(FileRead(h, FILE_NONE, FILE_NONE, buf, 3), 3u);
    EXPECT_EQ(std::string(buf, 3), "xyz");
    // All 711 bytes are consumed, so the next line read reports the end.
    EXPECT_EQ(FileRead(h, FILE_NONE, FILE_NONE, buf, 3), FILE_NONE);
}

TEST_F(Files, StandardInputIsReadOneByteAtATime) {
    // The literal is split after \x1A because a hex escape takes every following hex digit, and
    // "d" is one; unsplit it would be a single different byte.
    std::string path = dir.write("in.txt", "a\r\nb\rc\n\x1A" "d");
    // A copy of descriptor 0 so the real standard input can be put back once the file has been
    // read through it.
    int saved = dup(0);
    ASSERT_GE(saved, 0);
    ASSERT_NE(std::freopen(path.c_str(), "rb", stdin), nullptr);
    std::vector<std::string> lines;
    char buf[16];
    for (int guard = 0; guard < 10; ++guard) {
        // Handle 0 is standard input; the file behind it is now in.txt.
        std::uint32_t n = FileRead(0, FILE_NONE, FILE_NONE, buf, sizeof buf);
        if (n == FILE_NONE) break;
        lines.emplace_back(buf, n);
    }
    // Read before stdin is restored, so the answer is about the redirected file.
    std::uint16_t atEnd = FileAtEnd(0);
    dup2(saved, 0);
    close(saved);
    // Clears the end-of-file state stdin picked up from the file, so later reads of standard input
    // in the same process are not stuck at end.
    clearerr(stdin);
    // One byte at a time, the end mark at the start of a line is stepped over.
    EXPECT_EQ(lines, (std::vector<std::string>{"a", "b", "c", "d"}));
    // The end mark does not end reading here: "d" after it is still returned, and only then does
    // the stream report its end.
    EXPECT_EQ(atEnd, 1);
}

// --------------------------------------------------------------- block reads

struct BlockCase {
    const char* label;
    // position and count are passed straight to FileRead; capacity is the buffer size offered, at
    // most 16 since the test buffer has 16 bytes.
    std::uint32_t position, count, capacity;
    // Bytes read, or FILE_NONE for a refused read.
    std::uint32_t result;
    const char* bytes;
    // Position reported by FileTell afterwards.
    std::uint32_t positionAfter;
};

// All cases read "0123456789". ShortAtTheEnd asks 5 bytes at 8 and gets 2, "89", leaving the
// position at 10. A count of 0 gives 0 inside the file but FILE_NONE at its end. The position
// moves to the asked one even when the read is refused: BeyondTheEnd ends at 50 and
// LargerThanTheBuffer at 2, a count larger than the capacity refusing the whole read rather than
// cutting it.
const BlockCase kBlockCases[] = {
    {"FromTheStart", 0, 4, 16, 4, "0123", 4},
    {"ShortAtTheEnd", 8, 5, 16, 2, "89", 10},
    {"AtTheEnd", 10, 1, 16, FILE_NONE, "", 10},
    {"BeyondTheEnd", 50, 1, 16, FILE_NONE, "", 50},
    {"NothingAskedInside", 3, 0, 16, 0, "", 3},
    {"NothingAskedAtTheEnd", 10, 0, 16, FILE_NONE, "", 10},
    {"LargerThanTheBuffer", 2, 8, 4, FILE_NONE, "", 2},
    {"ExactlyTheBuffer", 2, 4, 4, 4, "2345", 6},
};

void PrintTo(const BlockCase& c, std::ostream* os) { *os << c.label; }

class BlockReading : public Files, public ::testing::WithParamInterface<BlockCase> {};

TEST_P(BlockReading, ReadsTheRangeThatExists) {
    const BlockCase& c = GetParam();
    dir.write("d.txt", "0123456789");
    std::uint16_t h = open("d.txt", fileflag::READONLY);
    // Zeroed so a failed read has defined bytes, though only successful reads are compared.
    char buf[16] = {};
    std::uint32_t n = FileRead(h, c.position, c.count, buf, c.capacity);
    EXPECT_EQ(n, c.result);
    if (n != FILE_NONE) {
        EXPECT_EQ(std::string(buf, n), c.bytes);
    }
    // Checked for failures too, since the seek is expected to happen even when nothing is read.
    EXPECT_EQ(FileTell(h), c.positionAfter);
}

INSTANTIATE_TEST_SUITE_P(Files, BlockReading, ::testing::ValuesIn(kBlockCases),
                         [](const auto& info) { return std::string(info.param.label); });

TEST_F(Files, BlockReadsContinueAtTheCurrentPositionAcrossPieces) {
    std::string data;
    // 2000 bytes cycling a..z, so any wrong offset shows up as a wrong letter.
    for (int i = 0; i < 2000; ++i) data += static_cast<char>('a' + i % 26);
    dir.write("big.txt", data);
    std::uint16_t h = open("big.txt", fileflag::READONLY);
    std::vector<char> buf(2000);
    ASSERT_EQ(FileRead(h, 100, 1500, buf.data(), 2000), 1500u);
    EXPECT_EQ(std::string(buf.data(), 1500), data.substr(100, 1500));
    // FILE_NONE as position continues at 1600, where the first read stopped; 1000 bytes are asked
    // but only 400 remain, so the read is short rather than refused.
    ASSERT_EQ(FileRead(h, FILE_NONE, 1000, buf.data(), 2000), 400u);
    EXPECT_EQ(std::string(buf.data(), 400), data.substr(1600));
    EXPECT_EQ(FileLength(h), 2000u);
    EXPECT_EQ(FileTell(h), 2000u);
    EXPECT_EQ(FileAtEnd(h), 1);
}

TEST_F(Files, ReadValueLandsAboveTheMarkAndFailsWith130AtTheEnd) {
    dir.write("v.txt", "first\r\nsecond");
    std::uint16_t h = open("v.txt", fileflag::READONLY);
    StrMarkT m = StrMark();
    // A line read as a value, like FileRead's line mode, consumes "first\r\n" and leaves the
    // position at 7.
    EXPECT_EQ(show(FileReadValue(h, FILE_NONE, FILE_NONE)), "first");
    // Each successful value takes one slot on the string stack above the mark taken before.
    EXPECT_EQ(StrMark(), m + 1);
    // Count 3 from the current position 7 gives "sec".
    EXPECT_EQ(show(FileReadValue(h, FILE_NONE, 3)), "sec");
    // An explicit position works independently of the line reads before it.
    EXPECT_EQ(show(FileReadValue(h, 0, 2)), "fi");
    // 13 is the file's length, so nothing can be read there and the result is an error value
    // instead of a string.
    EXPECT_EQ(show(FileReadValue(h, 13, FILE_NONE)), "<error 130>");
    // Three values succeeded; the failing read added no slot.
    EXPECT_EQ(StrMark(), m + 3);
}

// ------------------------------------------------------------------ opening

struct ModeCase {
    const char* label;
    std::uint16_t flags;
    // Length right after the open, showing whether the flags truncated the file.
    std::uint32_t lengthAfterOpen;
    // Whether a read at 0 is allowed at all.
    bool readable;
    const char* afterWritingNAtZero;  // file content
};

// The flags are raw bit values, against a file holding "old". As tabled: 0 and 1 both read and
// overwrite in place; 8 alone reads but writing has no effect; 2 truncates on open; 4 puts a write
// asked for at 0 at the end; adding 8 to 2 or 4 makes reads fail.
const ModeCase kModeCases[] = {
    {"ReadUpdate", 1, 3, true, "Nld"},
    {"ReadUpdateWithoutBits", 0, 3, true, "Nld"},
    {"ReadOnly", 8, 3, true, "old"},
    {"WriteTruncates", 2, 0, true, "N"},
    {"AppendWritesAtTheEnd", 4, 3, true, "oldN"},
    {"WriteOnly", 2 | 8, 0, false, "N"},
    {"AppendOnly", 4 | 8, 3, false, "oldN"},
};

void PrintTo(const ModeCase& c, std::ostream* os) { *os << c.label; }

class OpenModes : public Files, public ::testing::WithParamInterface<ModeCase> {};

TEST_P(OpenModes, FollowTheFlagBits) {
    const ModeCase& c = GetParam();
    dir.write("m.txt", "old");
    std::uint16_t h = open("m.txt", c.flags);
    ASSERT_LT(h, FILE_HANDLES);
    EXPECT_EQ(FileLength(h), c.lengthAfterOpen);
    char buf[8];
    // A truncated file has nothing at 0, so a read there fails even when reading is allowed.
    EXPECT_EQ(FileRead(h, 0, 3, buf, sizeof buf) != FILE_NONE, c.readable && c.lengthAfterOpen > 0);
    // The result is not checked because some modes are expected to refuse the write; the file
    // content after closing is the real check.
    FileWrite(h, 0, "N", 1);
    // Closing an open handle returns that handle; bad handles give 0 (see
    // BadHandlesAreRefusedWithoutARecord).
    EXPECT_EQ(FileClose(h), h);
    EXPECT_EQ(dir.read("m.txt"), c.afterWritingNAtZero);
}

INSTANTIATE_TEST_SUITE_P(Files, OpenModes, ::testing::ValuesIn(kModeCases),
                         [](const auto& info) { return std::string(info.param.label); });

TEST_F(Files, MissingFileIsCreatedUnlessReadOnly) {
    std::uint16_t h = open("new.txt", fileflag::READ);
    ASSERT_LT(h, FILE_HANDLES);
    // Handles 0 to 2 are the standard streams, so a file gets 3 or more.
    EXPECT_GE(h, 3);
    EXPECT_TRUE(fs::exists("new.txt"));
    EXPECT_EQ(FileLength(h), 0u);
    expectNothingRecorded();

    // Read-only never creates: the missing file is reported by the returned code and in the
    // record, with the name as detail.
    EXPECT_EQ(open("absent.txt", fileflag::READONLY), err::FILENOTFOUND);
    EXPECT_FALSE(fs::exists("absent.txt"));
    expectRecorded(err::FILENOTFOUND, "absent.txt");

    // A second failure appends its name to the detail; the record keeps the first.
    EXPECT_EQ(open("nodir\\x.txt", fileflag::READ), err::FILENOTFOUND);
    // The backslash acts as a folder separator; the folder "nodir" does not exist, so even a
    // creating open fails.
    EXPECT_EQ(show(ErrorDetailGet()), "absent.txt\r\nnodir\\x.txt");
    EXPECT_EQ(ErrorRecordCode(), err::FILENOTFOUND);
}

TEST_F(Files, QuietFailuresAreNotRecorded) {
    // QUIET still gives the failure code as the result but leaves the record and detail untouched.
    EXPECT_EQ(open("absent.txt", fileflag::READONLY | fileflag::QUIET), err::FILENOTFOUND);
    EXPECT_EQ(open("", fileflag::QUIET), err::BADINPUTDATA);
    expectNothingRecorded();
}

TEST_F(Files, AFolderIsNotAFile) {
    fs::create_directory("folder");
    // A folder is refused both by a read-only open and by one that could create a file.
    EXPECT_EQ(open("folder", fileflag::READONLY), err::FILENOTFOUND);
    EXPECT_EQ(open("folder", fileflag::READ), err::FILENOTFOUND);
}

TEST_F(Files, PrivateOpenCreatesAFileForItsOwnerOnly) {
    // With umask 022 a plain creation gives 0644, which shared.txt shows; trace.txt must still
    // come out 0600.
    const mode_t old = umask(022);
    std::uint16_t h = open("trace.txt", fileflag::APPEND | fileflag::PRIVATE | fileflag::QUIET);
    ASSERT_LT(h, FILE_HANDLES);
    // FILE_NONE as the write position appends; the call returns the byte count.
    EXPECT_EQ(FileWrite(h, FILE_NONE, "line", 4), 4u);
    FileClose(h);
    h = open("shared.txt", fileflag::APPEND);
    ASSERT_LT(h, FILE_HANDLES);
    FileClose(h);
    // A file that exists keeps its mode and its content.
    dir.write("kept.txt", "old");
    // Set explicitly so the later check of 0644 does not depend on how dir.write creates files.
    chmod("kept.txt", 0644);
    h = open("kept.txt", fileflag::APPEND | fileflag::PRIVATE);
    ASSERT_LT(h, FILE_HANDLES);
    EXPECT_EQ(FileWrite(h, FILE_NONE, "+", 1), 1u);
    FileClose(h);
    // Read-only opens create nothing.
    EXPECT_EQ(open("none.txt", fileflag::READONLY | fileflag::PRIVATE | fileflag::QUIET), err::FILENOTFOUND);
    // Restored once every file has been made, before the modes are checked.
    umask(old);

    struct stat st;
    ASSERT_EQ(stat("trace.txt", &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(dir.read("trace.txt"), "line");
    ASSERT_EQ(stat("shared.txt", &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0644u);
    ASSERT_EQ(stat("kept.txt", &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0644u);
    EXPECT_EQ(dir.read("kept.txt"), "old+");
    EXPECT_FALSE(fs::exists("none.txt"));
}

// FileAbsent maps the name first, so HERE.TXT finds here.txt. A folder and a symlink to nothing
// both count as present, since something stands under the name. A path through a file
// (here.txt\x), a missing folder and the empty name count as absent, and none of these checks
// touch the record.
TEST_F(Files, AbsentOnlyWhenNothingStandsUnderTheName) {
    dir.write("here.txt", "x");
    fs::create_directory("folder");
    fs::create_symlink("nowhere.txt", "dangling.txt");
    struct Case {
        const char* name;
        bool absent;
    };
    for (const Case& c : {Case{"here.txt", false}, Case{"HERE.TXT", false}, Case{"folder", false},
                          Case{"dangling.txt", false}, Case{"missing.txt", true}, Case{"nodir\\x.txt", true},
                          Case{"here.txt\\x", true}, Case{"", true}})
        EXPECT_EQ(FileAbsent(N(c.name)), c.absent) << c.name;
    expectNothingRecorded();
}

TEST_F(Files, BadNamesGive163) {
    const std::string tooLong(384, 'n');
    const std::string withNul("a\0b", 3);
    for (const std::string& name : {std::string(), tooLong, withNul}) {
        // Cleared each round so the code and context checked come from this name.
        ErrorRecordClear();
        EXPECT_EQ(open(name, fileflag::READ), err::BADINPUTDATA) << name.size();
        EXPECT_EQ(ErrorRecordCode(), err::BADINPUTDATA);
        EXPECT_EQ(ErrorRecordContext(), ctx::Streams);
        // The NUL name must not be cut at the NUL and create "a".
        EXPECT_FALSE(fs::exists("a"));
    }
    // A string that is an error value is refused as a name in the same way.
    EXPECT_EQ(FileOpen(StrErrorValue(err::FILEIO), fileflag::READ), err::BADINPUTDATA);
    // 383 bytes is a name the layer accepts (the platform refuses so long a file name).
    ErrorRecordClear();
    EXPECT_EQ(open(std::string(383, 'n'), fileflag::READONLY), err::FILENOTFOUND);
    expectRecorded(err::FILENOTFOUND, std::string(383, 'n'));
}

TEST_F(Files, ThirtySevenFilesFillTheTable) {
    // 37 opens fill handles 3 to 39 in order.
    for (int i = 0; i < 37; ++i) EXPECT_EQ(open("f" + std::to_string(i), fileflag::READ), 3 + i);
    // The 38th open is refused before creating anything, and the refusal is recorded with its
    // name.
    EXPECT_EQ(open("one-more", fileflag::READ), err::DATAOUTBOUND);
    expectRecorded(err::DATAOUTBOUND, "one-more");
    EXPECT_FALSE(fs::exists("one-more"));
    // The slot check comes first, even for the console.
    EXPECT_EQ(open("CON", fileflag::WRITE), err::DATAOUTBOUND);
    // Closing frees slot 10, and the next open is given that slot.
    EXPECT_EQ(FileClose(10), 10);
    EXPECT_EQ(open("again", fileflag::READ), 10);
}

TEST_F(Files, ConIsTheConsoleOnlyInUpperCase) {
    // Uppercase "CON" is the console: flag 2 gives standard output (1), whatever the QUIET bit.
    EXPECT_EQ(open("CON", 2), 1);
    EXPECT_EQ(open("CON", 2 | fileflag::QUIET), 1);
    // Flags 8, 2|8 and 1 all give standard input (0); no file named CON is created.
    EXPECT_EQ(open("CON", 8), 0);
    EXPECT_EQ(open("CON", 2 | 8), 0);
    EXPECT_EQ(open("CON", 1), 0);
    EXPECT_FALSE(fs::exists("CON"));
    // Closing the console handle reports success but leaves it usable, as the zero-byte write
    // shows.
    EXPECT_EQ(FileClose(1), 1);
    EXPECT_EQ(FileWrite(1, FILE_NONE, "", 0), 0u);  // still open

    // Lowercase "con" is an ordinary disk file with a normal handle.
    std::uint16_t h = open("con", 2);
    ASSERT_GE(h, 3);
    EXPECT_EQ(FileWrite(h, FILE_NONE, "disk", 4), 4u);
    FileClose(h);
    EXPECT_EQ(dir.read("con"), "disk");
}

// ------------------------------------------------------------- bad handles

TEST_F(Files, BadHandlesAreRefusedWithoutARecord) {
    dir.write("x.txt", "x");
    std::uint16_t closed = open("x.txt", fileflag::READ);
    FileClose(closed);
    char buf[4];
    StrMarkT m = StrMark();
    // A closed handle, a slot that was never opened here, the table size and values far beyond it.
    // Each call gives its neutral result: close 0, length and position 0, at-end 1, reads and
    // writes FILE_NONE, a read value as error 130.
    for (std::uint16_t h : {closed, std::uint16_t(7), FILE_HANDLES, std::uint16_t(1000), std::uint16_t(65535)}) {
        SCOPED_TRACE(h);
        EXPECT_EQ(FileClose(h), 0);
        EXPECT_EQ(FileLength(h), 0u);
        EXPECT_EQ(FileTell(h), 0u);
        EXPECT_EQ(FileAtEnd(h), 1);
        EXPECT_EQ(FileRead(h, 0, 1, buf, sizeof buf), FILE_NONE);
        EXPECT_EQ(FileRead(h, FILE_NONE, FILE_NONE, buf, sizeof buf), FILE_NONE);
        EXPECT_EQ(show(FileReadValue(h, 0, 1)), "<error 130>");
        EXPECT_EQ(FileWrite(h, 0, "a", 1), FILE_NONE);
        EXPECT_EQ(FileWriteValue(h, 0, StrView("a")), FILE_NONE);
    }
    // No error values or strings were left on the stack.
    EXPECT_EQ(StrMark(), m);
    expectNothingRecorded();
    // The refused writes did not reach the closed file.
    EXPECT_EQ(dir.read("x.txt"), "x");
}

TEST_F(Files, StandardStreamsStayOpenAndGoOneWay) {
    char buf[4];
    for (std::uint16_t h : {0, 1, 2}) {
        // Standard streams report a length of 65535, and closing them returns their handle but
        // keeps them open.
        EXPECT_EQ(FileLength(h), 65535u);
        EXPECT_EQ(FileClose(h), h);
    }
    EXPECT_EQ(FileTell(0), 0u);
    EXPECT_EQ(FileAtEnd(1), 1);
    // Standard output cannot be read, standard error cannot be read as lines, and standard input
    // cannot be written.
    EXPECT_EQ(FileRead(1, 0, 1, buf, sizeof buf), FILE_NONE);
    EXPECT_EQ(FileRead(2, FILE_NONE, FILE_NONE, buf, sizeof buf), FILE_NONE);
    EXPECT_EQ(FileWrite(0, FILE_NONE, "a", 1), FILE_NONE);
}

// ------------------------------------------------------------------ writing

TEST_F(Files, WritesGoToThePositionOrTheEnd) {
    std::uint16_t h = open("w.txt", fileflag::WRITE);
    // "hello" at the end, then "J" at 0 gives "Jello".
    EXPECT_EQ(FileWrite(h, FILE_NONE, "hello", 5), 5u);
    EXPECT_EQ(FileWrite(h, 0, "J", 1), 1u);
    // FILE_NONE writes at the end, not at position 1 left by the previous write: "Jello!".
    EXPECT_EQ(FileWrite(h, FILE_NONE, "!", 1), 1u);
    // "EL" over positions 1 and 2 gives "JELlo!".
    EXPECT_EQ(FileWriteValue(h, 1, StrView("EL")), 2u);
    // An error value written gives back its own code instead of a byte count.
    EXPECT_EQ(FileWriteValue(h, 1, StrErrorValue(err::TYPEMISMATCH)), err::TYPEMISMATCH);
    // Null data with a non-zero length is refused with BADINPUTDATA.
    EXPECT_EQ(FileWrite(h, 0, nullptr, 3), err::BADINPUTDATA);
    // Length and reads right after writes; the position is kept by FileLength.
    FileWrite(h, 2, "", 0);
    EXPECT_EQ(FileTell(h), 2u);
    // FileLength sees the 6 bytes written so far and does not move the position.
    EXPECT_EQ(FileLength(h), 6u);
    EXPECT_EQ(FileTell(h), 2u);
    char buf[8];
    // From position 2, 8 bytes are asked but 4 remain: "Llo!".
    ASSERT_EQ(FileRead(h, FILE_NONE, 8, buf, sizeof buf), 4u);
    EXPECT_EQ(std::string(buf, 4), "Llo!");
    std::string big(1300, 'b');
    EXPECT_EQ(FileWrite(h, FILE_NONE, big.data(), 1300), 1300u);
    FileClose(h);
    EXPECT_EQ(dir.read("w.txt"), "JELlo!" + big);
}

TEST_F(Files, ShortWriteGives65535) {
    // Every write to /dev/full fails for lack of space, so any byte count short of the asked one
    // is what is checked.
    std::uint16_t h = open("/dev/full", fileflag::WRITE);
    ASSERT_LT(h, FILE_HANDLES);
    EXPECT_EQ(FileWrite(h, FILE_NONE, "data", 4), FILE_NONE);
    std::string big(2000, 'z');
    // The value form reports the failure the same way as the plain write.
    EXPECT_EQ(FileWriteValue(h, FILE_NONE, N(big)), FILE_NONE);
}

// --------------------------------------------------------- by-name storing

TEST_F(Files, StoreAppendsOrReplaces) {
    // FILE_NONE appends and creates the file if needed; calling twice gives "abcabc".
    EXPECT_EQ(FileStore(N("s.txt"), FILE_NONE, "abc", 3), 3u);
    EXPECT_EQ(FileStore(N("s.txt"), FILE_NONE, "abc", 3), 3u);
    EXPECT_EQ(dir.read("s.txt"), "abcabc");
    // A position overwrites in place: "ZZ" at 1 turns "abcabc" into "aZZabc".
    EXPECT_EQ(FileStore(N("s.txt"), 1, "ZZ", 2), 2u);
    EXPECT_EQ(dir.read("s.txt"), "aZZabc");
    // FILE_REPLACE swaps the whole content, on an existing file as on a new one.
    EXPECT_EQ(FileStore(N("s.txt"), FILE_REPLACE, "xy", 2), 2u);
    EXPECT_EQ(dir.read("s.txt"), "xy");
    EXPECT_EQ(FileStore(N("r.txt"), FILE_REPLACE, "new", 3), 3u);
    EXPECT_EQ(dir.read("r.txt"), "new");
    // Nothing is left beside the files.
    EXPECT_EQ(std::distance(fs::directory_iterator("."), fs::directory_iterator()), 2);
    expectNothingRecorded();
}

TEST_F(Files, StoreOfNothingTouchesNothing) {
    dir.write("s.txt", "keep");
    // For appending, replacing and a position alike, zero bytes or null data give FILE_NONE and
    // neither change nor create a file.
    for (std::uint32_t pos : {FILE_NONE, FILE_REPLACE, 0u}) {
        EXPECT_EQ(FileStore(N("s.txt"), pos, "x", 0), FILE_NONE);
        EXPECT_EQ(FileStore(N("s.txt"), pos, nullptr, 1), FILE_NONE);
        EXPECT_EQ(FileStore(N("none.txt"), pos, "", 0), FILE_NONE);
        // The checked form reports the same case as FILEIO.
        EXPECT_EQ(FileStoreChecked(N("s.txt"), pos, "", 0), err::FILEIO);
    }
    EXPECT_EQ(dir.read("s.txt"), "keep");
    EXPECT_FALSE(fs::exists("none.txt"));
}

TEST_F(Files, ReplacingKeepsThePermissionBits) {
    dir.write("secret.dat", "old");
    chmod("secret.dat", 0600);
    // Replacing must keep 0600 on the file instead of giving it the default mode.
    ASSERT_EQ(FileStore(N("secret.dat"), FILE_REPLACE, "newer", 5), 5u);
    EXPECT_EQ(dir.read("secret.dat"), "newer");
    struct stat st;
    ASSERT_EQ(stat("secret.dat", &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(Files, PrivateStoreIsReadableByItsOwnerOnly) {
    dir.write("login.dat", "old");
    chmod("login.dat", 0644);
    for (const char* name : {"login.dat", "fresh.dat"}) {
        SCOPED_TRACE(name);
        // Returns 0 on success, both for an existing 0644 file and for a new one.
        ASSERT_EQ(FileStorePrivate(N(name), N("'h','d','u','pw'")), 0);
        EXPECT_EQ(dir.read(name), "'h','d','u','pw'");
        struct stat st;
        ASSERT_EQ(stat(name, &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0600u);
    }
    // Only the two stored files are in the directory afterwards.
    EXPECT_EQ(std::distance(fs::directory_iterator("."), fs::directory_iterator()), 2);
    expectNothingRecorded();

    // A failure leaves the old file as it was.
    EXPECT_EQ(FileStorePrivate(N("login.dat"), N("")), err::FILEIO);
    EXPECT_EQ(FileStorePrivate(N("nodir\\login.dat"), N("x")), err::FILEIO);
    // An error value as text gives back its own code.
    EXPECT_EQ(FileStorePrivate(N("login.dat"), StrErrorValue(err::OUTOFMEMORY)), err::OUTOFMEMORY);
    EXPECT_EQ(dir.read("login.dat"), "'h','d','u','pw'");
    // The missing folder is not created by the failed store.
    EXPECT_FALSE(fs::exists("nodir"));
}

TEST_F(Files, StoreCheckedTellsWhetherEveryByteWasWritten) {
    // 0 means every byte was written.
    EXPECT_EQ(FileStoreChecked(N("c.txt"), FILE_NONE, "abc", 3), 0);
    EXPECT_EQ(dir.read("c.txt"), "abc");
    expectNothingRecorded();

    EXPECT_EQ(FileStoreChecked(N("nodir\\c.txt"), FILE_NONE, "abc", 3), err::FILEIO);
    EXPECT_EQ(ErrorRecordCode(), err::FILENOTFOUND);  // the open failed first
    // The plain store gives FILE_NONE for the same failure and creates no folder.
    EXPECT_EQ(FileStore(N("nodir\\c.txt"), FILE_REPLACE, "abc", 3), FILE_NONE);
    EXPECT_FALSE(fs::exists("nodir"));

    ErrorRecordClear();
    // The open succeeds but the write cannot, so this FILEIO is recorded under the device's name.
    EXPECT_EQ(FileStoreChecked(N("/dev/full"), 0, "abc", 3), err::FILEIO);
    expectRecorded(err::FILEIO, "/dev/full");
}

// --------------------------------------------------------- by-name loading

TEST_F(Files, LoadGivesTheRangeAsOneValue) {
    dir.write("l.txt", "0123456789");
    dir.write("empty.txt", "");
    StrMarkT m = StrMark();
    // Position 2, count 3 of "0123456789" gives "234" as one new value on the string stack.
    EXPECT_EQ(show(FileLoad(N("l.txt"), 2, 3)), "234");
    EXPECT_EQ(StrMark(), m + 1);
    EXPECT_EQ(show(FileLoad(N("l.txt"), 7, FILE_NONE)), "789");
    // A count past the end is cut to what remains: 2 bytes from 8.
    EXPECT_EQ(show(FileLoad(N("l.txt"), 8, 100)), "89");
    // At or past the end, or in an empty file, the result is an empty value, not an error.
    EXPECT_EQ(show(FileLoad(N("l.txt"), 10, FILE_NONE)), "");
    EXPECT_EQ(show(FileLoad(N("l.txt"), 40, 3)), "");
    EXPECT_EQ(show(FileLoad(N("empty.txt"), 0, FILE_NONE)), "");
    // Six calls, six slots, even for empty results.
    EXPECT_EQ(StrMark(), m + 6);
    expectNothingRecorded();

    // A missing file gives an error value that takes no slot and is recorded with its name.
    EXPECT_EQ(show(FileLoad(N("absent.txt"), 0, FILE_NONE)), "<error 65535>");
    EXPECT_EQ(StrMark(), m + 6);
    expectRecorded(err::FILENOTFOUND, "absent.txt");
}

TEST_F(Files, LoadRangeFillsTheCallersBuffer) {
    dir.write("l.txt", "0123456789");
    char buf[10];
    // The whole 10-byte file fits the 10-byte buffer exactly; the result is the byte count.
    EXPECT_EQ(FileLoadRange(N("l.txt"), 0, FILE_NONE, buf, 10), 10u);
    EXPECT_EQ(std::string(buf, 10), "0123456789");
    EXPECT_EQ(FileLoadRange(N("l.txt"), 4, 2, buf, 10), 2u);
    EXPECT_EQ(std::string(buf, 2), "45");
    EXPECT_EQ(FileLoadRange(N("l.txt"), 10, FILE_NONE, buf, 10), 0u);
    // The 10 bytes do not fit in 9, and nothing is delivered rather than a partial range.
    EXPECT_EQ(FileLoadRange(N("l.txt"), 0, FILE_NONE, buf, 9), FILE_NONE);
    EXPECT_EQ(FileLoadRange(N("absent.txt"), 0, FILE_NONE, buf, 10), FILE_NONE);
    // Nothing stays open: the whole table is still free.
    for (int i = 0; i < 37; ++i) ASSERT_EQ(open("f" + std::to_string(i), fileflag::READ), 3 + i);
}

TEST_F(Files, LoadLongerThanAStringValueGives146) {
    dir.write("huge.txt", std::string(70000, 'h'));
    // 70000 bytes exceed what one string value holds, so loading the whole file fails with error
    // 146.
    EXPECT_EQ(show(FileLoad(N("huge.txt"), 0, FILE_NONE)), "<error 146>");
    // Size lookup does not load the content and still reports all 70000 bytes.
    EXPECT_EQ(FileSizeOf(N("huge.txt")), 70000u);
    // From 69990 only 10 bytes remain, which fits.
    EXPECT_EQ(show(FileLoad(N("huge.txt"), 69990, FILE_NONE)), std::string(10, 'h'));
}

class SmallStackFiles : public Files {
protected:
    // Overrides the fixture's string stack size for this test class only.
    std::uint16_t stackSlots() const override { return 4; }  // 4 KB of text
};

TEST_F(SmallStackFiles, LoadLargerThanTheFreeStringStackGives145) {
    dir.write("big.txt", std::string(5000, 'b'));
    StrMarkT m = StrMark();
    // 5000 bytes do not fit the free stack, so the load fails with 145 and leaves the mark where
    // it was.
    EXPECT_EQ(show(FileLoad(N("big.txt"), 0, FILE_NONE)), "<error 145>");
    EXPECT_EQ(StrMark(), m);
    expectRecorded(err::OUTOFMEMORY, "big.txt");
    // 1000 bytes fit, so a smaller range of the same file loads.
    EXPECT_EQ(show(FileLoad(N("big.txt"), 0, 1000)), std::string(1000, 'b'));
}

struct TextCase {
    const char* label;
    std::string bytes, replacement, text;
};

// CRLF and LF are each replaced; a lone CR stays. The inserted replacement is not scanned again,
// so replacing with "\r\n" does not loop, and an empty replacement removes line ends: "x\n\n"
// becomes "x".
const TextCase kTextCases[] = {
    {"CrLfAndLf", "a\r\nb\nc", ";", "a;b;c"},
    {"LoneCrStays", "a\rb\r\n", "<br>", "a\rb<br>"},
    {"EmptyReplacement", "x\n\n", "", "x"},
    {"ReplacementIsNotReplacedAgain", "a\r\nb\n", "\r\n", "a\r\nb\r\n"},
    {"NoLineEnds", "plain", ";", "plain"},
    {"EmptyFile", "", ";", ""},
};

void PrintTo(const TextCase& c, std::ostream* os) { *os << c.label; }

class LoadText : public Files, public ::testing::WithParamInterface<TextCase> {};

TEST_P(LoadText, ReplacesEveryLineEnd) {
    const TextCase& c = GetParam();
    dir.write("t.txt", c.bytes);
    StrMarkT m = StrMark();
    EXPECT_EQ(show(FileLoadText(N("t.txt"), N(c.replacement))), c.text);
    // Exactly one value per load, whatever the number of replacements.
    EXPECT_EQ(StrMark(), m + 1);
}

INSTANTIATE_TEST_SUITE_P(Files, LoadText, ::testing::ValuesIn(kTextCases),
                         [](const auto& info) { return std::string(info.param.label); });

TEST_F(Files, LoadTextFailures) {
    dir.write("lf.txt", std::string(40000, '\n'));
    StrMarkT m = StrMark();
    // 40000 LFs each become "xx", making 80000 bytes, past the size of one value, so 146.
    EXPECT_EQ(show(FileLoadText(N("lf.txt"), StrView("xx"))), "<error 146>");
    EXPECT_EQ(show(FileLoadText(N("lf.txt"), StrErrorValue(err::TYPEMISMATCH))), "<error 128>");
    EXPECT_EQ(show(FileLoadText(N("absent.txt"), StrView(";"))), "<error 65535>");
    // None of the failures left a value on the stack.
    EXPECT_EQ(StrMark(), m);
}

TEST_F(Files, SizeOfAMissingFileIsZeroAndNotRecorded) {
    dir.write("s.txt", "12345");
    EXPECT_EQ(FileSizeOf(N("s.txt")), 5u);
    // Missing and empty names give 0 without touching the record.
    EXPECT_EQ(FileSizeOf(N("absent.txt")), 0u);
    EXPECT_EQ(FileSizeOf(N("")), 0u);
    expectNothingRecorded();
}

// ------------------------------------------------------------- name mapping

TEST_F(Files, NamesMapToTheFileInAnyCase) {
    // Created with mixed case so every lookup below must match case-insensitively.
    dir.write("Sub/Menu.PMT", "menu");
    fs::create_directory("Sub/Deep");
    const std::string abs = dir.path().string();
    // The temporary directory's absolute path with backslashes, used with a drive prefix below.
    std::string absWin = abs;
    for (char& ch : absWin)
        if (ch == '/') ch = '\\';
    const struct {
        std::string name, system;
    } cases[] = {
        {"Sub\\Menu.PMT", "Sub/Menu.PMT"},
        {"sub\\MENU.pmt", "Sub/Menu.PMT"},
        {"SUB/menu.Pmt", "Sub/Menu.PMT"},
        {"C:sub\\MENU.pmt", "Sub/Menu.PMT"},
        {"sub\\..\\SUB\\.\\menu.pmt", "Sub/../Sub/./Menu.PMT"},
        {"sub\\deep\\NEW.txt", "Sub/Deep/NEW.txt"},  // missing file: its folder is found
        {"nope\\sub\\x", "nope/sub/x"},              // nothing found: as written
        {"x:" + absWin + "\\SUB\\MENU.PMT", abs + "/Sub/Menu.PMT"},
        {"C:", "."},
        {"d:\\", "/"},
    };
    for (const auto& c : cases) EXPECT_EQ(mapped(c.name), c.system) << c.name;

    EXPECT_EQ(show(FileLoad(N("sub\\MENU.pmt"), 0, FILE_NONE)), "menu");
    EXPECT_EQ(FileSizeOf(N("SUB\\MENU.PMT")), 4u);
    // A creating open makes the file inside the mapped folder Sub/Deep, not in a new lowercase
    // one.
    std::uint16_t h = open("sub\\deep\\NEW.txt", fileflag::READ);
    ASSERT_LT(h, FILE_HANDLES);
    FileClose(h);
    EXPECT_TRUE(fs::exists("Sub/Deep/NEW.txt"));
    // Rename and delete map both names the same way.
    EXPECT_EQ(FileRename(N("SUB\\deep\\new.TXT"), N("sub\\Moved.txt")), 0);
    EXPECT_TRUE(fs::exists("Sub/Moved.txt"));
    EXPECT_EQ(FileDelete(N("sub\\moved.TXT")), 0);
    EXPECT_FALSE(fs::exists("Sub/Moved.txt"));
    // Deleting again fails because the file is gone; an empty name fails too.
    EXPECT_NE(FileDelete(N("sub\\moved.TXT")), 0);
    EXPECT_NE(FileDelete(N("")), 0);
    // A rename to an empty name fails and leaves the source in place.
    EXPECT_NE(FileRename(N("Sub\\Menu.PMT"), N("")), 0);
    EXPECT_TRUE(fs::exists("Sub/Menu.PMT"));
}

TEST_F(Files, AnExactNameWinsAndOtherwiseTheLowestMatch) {
    dir.write("a.txt", "lower");
    dir.write("A.TXT", "upper");
    // Each exact spelling maps to itself even though both files match case-insensitively.
    EXPECT_EQ(mapped("a.txt"), "a.txt");
    EXPECT_EQ(mapped("A.TXT"), "A.TXT");
    // Without an exact match, "A.TXT" is chosen because it sorts before "a.txt" bytewise.
    EXPECT_EQ(mapped("a.TXT"), "A.TXT");
    // Loading follows the same mapping, so it reads the uppercase file.
    EXPECT_EQ(show(FileLoad(N("A.txt"), 0, FILE_NONE)), "upper");
}

TEST_F(Files, UnmappableNamesGive163) {
    char out[8];
    EXPECT_EQ(FileSystemName(StrView(""), out, sizeof out), err::BADINPUTDATA);
    EXPECT_EQ(FileSystemName(N(std::string("a\0b", 3)), out, sizeof out), err::BADINPUTDATA);
    EXPECT_EQ(FileSystemName(StrErrorValue(err::FILEIO), out, sizeof out), err::BADINPUTDATA);
    // Eight bytes leave no room for the terminator in an 8-byte buffer, so it is refused like
    // empty, NUL-holding and error names, and out is left as an empty string.
    EXPECT_EQ(FileSystemName(StrView("12345678"), out, sizeof out), err::BADINPUTDATA);
    EXPECT_STREQ(out, "");
    // Seven bytes plus the terminator fill the buffer exactly.
    EXPECT_EQ(FileSystemName(StrView("1234567"), out, sizeof out), 0);
    EXPECT_STREQ(out, "1234567");
}

}  // namespace
