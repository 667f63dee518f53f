// Output devices: device texts, kinds, and what file devices receive byte for byte.
#include "output/device.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "core/environ.h"
#include "core/envstr.h"
#include "core/errors.h"
#include "core/files.h"
#include "core/options.h"
#include "core/strstack.h"
#include "lang/eval.h"
#include "lang/funclist.h"
#include "lang/sysvars.h"
#include "lang/varstore.h"
#include "output/printermap.h"
#include "tests/support/runtime_fixture.h"

using namespace rt;

namespace {

// Each test starts with an empty printer map and no PDF writer or console viewer registered.
// Teardown also closes every file still open before stopping the evaluator and the variables.
class Devices : public testsupport::RuntimeTest {
protected:
    void SetUp() override {
        testsupport::RuntimeTest::SetUp();
        ASSERT_EQ(varInit(), 0);
        ASSERT_EQ(evalInit(), 0);
        PrinterMapReset();
        DevicePdfHooksSet(nullptr);
        DeviceConsoleShowSet(nullptr);
    }
    void TearDown() override {
        PrinterMapReset();
        DevicePdfHooksSet(nullptr);
        DeviceConsoleShowSet(nullptr);
        FileCloseAll();
        evalShutdown();
        varShutdown();
        testsupport::RuntimeTest::TearDown();
    }
    // Opens, runs `body`, closes; returns the bytes of the file `name`.
    template <class F>
    std::string written(const char* text, const char* name, F body) {
        // Open and close are checked with EXPECT, so the file is read even when they fail. It is
        // read only after the close, once any bytes still waiting have been handed over.
        DeviceRecord rec;
        EXPECT_EQ(DeviceOpen(StrView(text), rec), 0) << text;
        body(rec);
        EXPECT_EQ(DeviceClose(rec), 0);
        return dir.read(name);
    }
    void setVar(const char* name, const char* value) {
        // Device opening reads port variables such as LPT2$ to redirect a port.
        ASSERT_EQ(varAssignText(StrView(name), StrView(value), true), 0) << name;
    }
    testsupport::TempDir dir;
};

std::string mapFile(int ports, const std::string& lpt1Item0) {
    std::string header = "Cond on,Cond off,Wide on,Wide off,B on,B off,U on,U off,I on,I off,Width,Lines\r\n";
    header.resize(PRINTER_MAP_HEADER, ' ');
    std::string body;
    for (int p = 1; p <= ports; ++p) {
        std::string rec(PRINTER_RECORD_SIZE, '\0');
        if (p == 1) rec.replace(0, lpt1Item0.size(), lpt1Item0);
        rec[1 * 8] = static_cast<char>(0x40 + p);  // item 1: "A", "B", ...
        rec[3 * 8] = '3';
        rec[10 * 8] = static_cast<char>(100 + p);  // width
        rec[11 * 8] = static_cast<char>(50 + p);   // lines
        body += rec;
    }
    return header + body;
}

// DeviceTextParse separates the name from its slash options; an option left out stays -1 and an
// empty or blank text names CON. An empty or non-numeric value reads as 0, a negative step becomes
// 0 and values over 32767 are cut to it. /VW takes y or Y after ':' or '='. A serial name with a
// colon and commas stays whole.
TEST_F(Devices, DeviceTextsGiveNameAndOptions) {
    struct Case {
        const char* text;
        const char* name;
        int lines, width, step;
        bool view, landscape;
    } cases[] = {
        {"", "CON", -1, -1, -1, false, false},
        {"   ", "CON", -1, -1, -1, false, false},
        {"CON", "CON", -1, -1, -1, false, false},
        {"LPT1 /LP:66 /WD:132 /ST:2", "LPT1", 66, 132, 2, false, false},
        {"LPT1/WD:40", "LPT1", -1, 40, -1, false, false},
        {"report.txt /VW:Y", "report.txt", -1, -1, -1, true, false},
        {"report.txt /VW=y /LP=0", "report.txt", 0, -1, -1, true, false},
        {"report.txt /VW:N", "report.txt", -1, -1, -1, false, false},
        {"/LP:10", "CON", 10, -1, -1, false, false},
        {"WINPRN /LANDSCAPE", "WINPRN", -1, -1, -1, false, true},
        {"out.pdf /WD:", "out.pdf", -1, 0, -1, false, false},
        {"x /LP:abc /ST:-3", "x", 0, -1, 0, false, false},
        // Values are 16-bit script values: cut to 32767.
        {"x /LP:99999 /WD:40000 /ST:32767", "x", 32767, 32767, 32767, false, false},
        {"COM1:9600,N,8,1", "COM1:9600,N,8,1", -1, -1, -1, false, false},
    };
    for (const Case& c : cases) {
        // The parsed name is on the string stack, so each case releases to its mark.
        StrMarkT mark = StrMark();
        DeviceText dt;
        ASSERT_EQ(DeviceTextParse(StrView(c.text), dt), 0) << c.text;
        EXPECT_EQ(dt.name.str(), c.name) << c.text;
        EXPECT_EQ(dt.lines, c.lines) << c.text;
        EXPECT_EQ(dt.width, c.width) << c.text;
        EXPECT_EQ(dt.step, c.step) << c.text;
        EXPECT_EQ(dt.view, c.view) << c.text;
        EXPECT_EQ(dt.landscape, c.landscape) << c.text;
        StrRelease(mark);
    }
    DeviceText dt;
    EXPECT_EQ(DeviceTextParse(StrErrorValue(146), dt), 146);
}

// Kinds depend on the name alone. Uppercase LPT with or without digits, lp and usb names share one
// kind, but lowercase "lpt1" does not. COM needs a colon. A .pdf ending in either case gives its
// own kind unless a slash follows.
TEST_F(Devices, NamesAreClassified) {
    struct Case {
        const char* name;
        int kind;
    } cases[] = {
        {"", 0x82},          {"CON", 0x82},          {"CON extra", 0x82},   {"CONX", 0x81},
        {"LPT1", 0xC5},      {"LPT", 0xC5},          {"LPT12 ", 0xC5},      {"lp0", 0xC5},
        {"usb3", 0xC5},      {"lpt1", 0x81},         {"LPTX", 0x81},        {"COM1:", 0xC8},
        {"COM2:9600,N,8,1", 0xC8}, {"COM1", 0x81},   {"COMX:", 0x81},       {"out.pdf", 0xA0},
        {"OUT.PDF", 0xA0},   {"dir.pdf/x", 0x81},    {"report.txt", 0x81},  {"WINPRN", 0x81},
        {"PDF", 0x81},       {"a.pdfx", 0x81},       {"\x01\xff", 0x81},
    };
    for (const Case& c : cases) EXPECT_EQ(DeviceKindOf(StrView(c.name)), c.kind) << c.name;
    // The system-printers compatibility flag gives an otherwise ordinary name such as WINPRN its
    // own kind; an error value is classed as an ordinary name.
    sysSet(SysVar::SYSCOMPAT, SYSCOMPAT_SYSTEM_PRINTERS);
    EXPECT_EQ(DeviceKindOf(StrView("WINPRN")), 0x80);
    EXPECT_EQ(DeviceKindOf(StrErrorValue(130)), 0x81);
}

// DeviceOpen fills missing sizes from the default printer (72 lines by 80 columns, step 1), copies
// lines and width into DEVHIG and DEVWID, and starts DEVLIN and DEVPAG at 1. Explicit zeros on a
// plain file are kept. Only LPT1 gets port 1.
TEST_F(Devices, OpenSetsSizesFromOptionsAndTheDefaultPrinter) {
    struct Case {
        const char* text;
        int kind, port, lines, width, step, view;
    } cases[] = {
        {"LPT1", 0xC5, 1, 72, 80, 1, 0},
        {"LPT1 /LP:66 /WD:132 /ST:2", 0xC5, 1, 66, 132, 2, 0},
        {"LPT1/WD:40", 0xC5, 1, 72, 40, 1, 0},
        {"report.txt /LP:0 /WD:0 /VW:Y", 0x81, 0, 0, 0, 1, 1},
        {"", 0x82, 0, 72, 80, 1, 0},
    };
    for (const Case& c : cases) {
        DeviceRecord rec;
        ASSERT_EQ(DeviceOpen(StrView(c.text), rec), 0) << c.text;
        EXPECT_EQ(rec.kind, c.kind) << c.text;
        EXPECT_EQ(rec.port, c.port) << c.text;
        EXPECT_EQ(rec.pageLength, c.lines) << c.text;
        EXPECT_EQ(rec.width, c.width) << c.text;
        EXPECT_EQ(rec.step, c.step) << c.text;
        EXPECT_EQ(rec.view, c.view) << c.text;
        EXPECT_EQ(sysGet(SysVar::DEVHIG), c.lines) << c.text;
        EXPECT_EQ(sysGet(SysVar::DEVWID), c.width) << c.text;
        EXPECT_EQ(sysGet(SysVar::DEVLIN), 1);
        EXPECT_EQ(sysGet(SysVar::DEVPAG), 1);
        EXPECT_EQ(DeviceClose(rec), 0);
        EXPECT_FALSE(rec.open);
    }
}

TEST_F(Devices, PublishTakesBackPageLengthAndWidth) {
    DeviceRecord rec;
    ASSERT_EQ(DeviceOpen(StrView("r.txt /LP:10 /WD:20"), rec), 0);
    ASSERT_EQ(DevicePrint(rec, StrView("abc\r\nde")), 0);
    EXPECT_EQ(sysGet(SysVar::DEVLIN), 2);
    EXPECT_EQ(sysGet(SysVar::DEVPOS), 3);
    sysSet(SysVar::DEVHIG, 5);
    sysSet(SysVar::DEVWID, 7);
    DevicePublish(rec, false);
    EXPECT_EQ(rec.pageLength, 10);
    EXPECT_EQ(sysGet(SysVar::DEVHIG), 10);
    sysSet(SysVar::DEVHIG, 5);
    sysSet(SysVar::DEVWID, 7);
    DevicePublish(rec, true);
    EXPECT_EQ(rec.pageLength, 5);
    EXPECT_EQ(rec.width, 7);
    EXPECT_EQ(sysGet(SysVar::DEVHIG), 5);
    EXPECT_EQ(DeviceClose(rec), 0);
}

// At width 10, 25 letters fill two lines and leave 5 on the third, so the column is 6. A line of
// exactly 10 breaks at once, and "long line here" breaks after ten characters, trailing blank
// included.
TEST_F(Devices, PrintingWrapsAtTheWidth) {
    DeviceRecord* last = nullptr;
    DeviceRecord rec;
    ASSERT_EQ(DeviceOpen(StrView("w.txt /WD:10 /LP:0"), rec), 0);
    last = &rec;
    ASSERT_EQ(DevicePrint(rec, StrView("ABCDEFGHIJKLMNOPQRSTUVWXY")), 0);
    EXPECT_EQ(last->line, 3);
    EXPECT_EQ(last->column, 6);
    EXPECT_EQ(sysGet(SysVar::DEVPOS), 6);
    // A line that exactly fills the width ends it.
    ASSERT_EQ(DevicePrint(rec, StrView("\r\n0123456789")), 0);
    EXPECT_EQ(rec.line, 5);
    EXPECT_EQ(rec.column, 1);
    ASSERT_EQ(DevicePrint(rec, StrView("x\r\nlong line here\r\n")), 0);
    EXPECT_EQ(DeviceClose(rec), 0);
    EXPECT_EQ(dir.read("w.txt"),
              "ABCDEFGHIJ\r\nKLMNOPQRST\r\nUVWXY\r\n0123456789\r\nx\r\nlong line \r\nhere\r\n");
}

TEST_F(Devices, LinesCountIntoPages) {
    DeviceRecord rec;
    ASSERT_EQ(DeviceOpen(StrView("p.txt /LP:3 /WD:0"), rec), 0);
    ASSERT_EQ(DevicePrint(rec, StrView("1\r\n2\r\n3\r\n4\r\n5")), 0);
    EXPECT_EQ(rec.page, 2);
    EXPECT_EQ(rec.line, 2);
    EXPECT_EQ(rec.column, 2);
    EXPECT_EQ(sysGet(SysVar::DEVPAG), 2);
    EXPECT_EQ(DeviceClose(rec), 0);
    EXPECT_EQ(dir.read("p.txt"), "1\r\n2\r\n3\r\n4\r\n5");
}

TEST_F(Devices, LocateWritesLineEndsAndBlanks) {
    std::string out = written("l.txt /LP:0", "l.txt", [](DeviceRecord& rec) {
        EXPECT_EQ(DeviceLocate(rec, 5, 20), 0);
        EXPECT_EQ(rec.line, 5);
        EXPECT_EQ(rec.column, 20);
        DevicePrint(rec, StrView("x"));
        EXPECT_EQ(DeviceLocate(rec, 5, 0), 0);  // column 0: nothing
        EXPECT_EQ(DeviceLocate(rec, 2, 3), 0);  // not paged: an earlier line is not gone back to
        EXPECT_EQ(rec.line, 6);
        EXPECT_EQ(rec.column, 3);
    });
    EXPECT_EQ(out, "\r\n\r\n\r\n\r\n" + std::string(19, ' ') + "x\r\n  ");
}

TEST_F(Devices, LocateOnPagesAndBeyondTheWidth) {
    std::string out = written("l.txt /LP:4 /WD:10", "l.txt", [](DeviceRecord& rec) {
        EXPECT_EQ(DeviceLocate(rec, 3, 2), 0);
        EXPECT_EQ(DeviceLocate(rec, 2, 1), 0);  // paged: on to line 2 of the next page
        EXPECT_EQ(rec.page, 2);
        EXPECT_EQ(rec.line, 2);
        EXPECT_EQ(DeviceLocate(rec, 0, 4), 0);  // line 0 stays on the current line
        EXPECT_EQ(rec.line, 2);
        EXPECT_EQ(rec.column, 4);
        EXPECT_EQ(DeviceLocate(rec, 2, 13), 0);  // beyond the width: next line, column 3
        EXPECT_EQ(rec.line, 3);
        EXPECT_EQ(rec.column, 3);
        EXPECT_EQ(DeviceLocate(rec, 5, 1), 0);  // beyond the page: line 1 of the next page at the width
        EXPECT_EQ(rec.page, 3);
        EXPECT_EQ(rec.line, 1);
        EXPECT_EQ(rec.column, 10);
    });
    EXPECT_EQ(out, "\r\n\r\n \r\n\r\n\r\n   \r\n  \r\n\r\n" + std::string(9, ' '));
}

// report.txt is emptied on opening, while trace.log and run.OUT keep their old text and are
// appended to.
TEST_F(Devices, PlainFilesStartEmptyExceptLogAndOut) {
    dir.write("report.txt", "old");
    dir.write("trace.log", "old");
    dir.write("run.OUT", "old");
    for (const char* name : {"report.txt", "trace.log", "run.OUT"}) {
        std::string out = written(name, name, [](DeviceRecord& rec) { DevicePrint(rec, StrView("new")); });
        EXPECT_EQ(out, std::string(name) == "report.txt" ? "new" : "oldnew") << name;
    }
}

// For a plain file the high letters and \x01 pass through unchanged. The first group of control
// bytes becomes one blank each, and the second group is removed.
TEST_F(Devices, CharactersAreTranslatedForFiles) {
    std::string text = "\xBA\xD1\xF1\xE1\xE9\xED\xF3\xFA|\x0E\x0F\x12|\x14\x10\x11\x1C\x1D\x1E\x1F|\x01\r\n";
    std::string out = written("t.txt /WD:0", "t.txt", [&](DeviceRecord& rec) {
        EXPECT_EQ(DevicePrint(rec, StrView(text)), 0);
    });
    EXPECT_EQ(out, "\xBA\xD1\xF1\xE1\xE9\xED\xF3\xFA|   ||\x01\r\n");
}

// LPT1 takes its sizes and sequences from the map. Letters above 0x7F are rewritten, \x0F is
// replaced by item 0 and \x12 by item 1. The map's NUL padding is not written, so item 1 shows as
// just "A".
TEST_F(Devices, PortsGetPcLettersAndPrinterSequences) {
    dir.write(PRINTER_MAP_FILE, mapFile(2, "\x1BM"));
    std::string text = "\xBA\xD1\xF1\xE1\xE9\xED\xF3\xFA|\x0F|\x12\r\n";
    std::string out = written("LPT1", "LPT1", [&](DeviceRecord& rec) {
        EXPECT_EQ(rec.pageLength, 51);
        EXPECT_EQ(rec.width, 101);
        EXPECT_EQ(DevicePrint(rec, StrView(text)), 0);
        EXPECT_EQ(DeviceFinish(rec), 0);
    });
    // Open: items 1,3,5,7,9; the text; finish: item 1; close: items 1,3,5,7,9.
    EXPECT_EQ(out, "A3\xA7\xA5\xA4\xA0\x82\xA1\xA2\xA3|\x1BM|A\r\nAA3");
    // LPT3 has no record in the file: the default, 72 x 80 with blank sequences.
    DeviceRecord rec;
    ASSERT_EQ(DeviceOpen(StrView("LPT3"), rec), 0);
    EXPECT_EQ(rec.pageLength, 72);
    EXPECT_EQ(rec.width, 80);
    EXPECT_EQ(DeviceClose(rec), 0);
    // Default sequences are eight blanks each, so the open's five items write 40 blanks and the
    // close's five write 40 more.
    EXPECT_EQ(dir.read("LPT3"), std::string(80, ' '));
}

// LPT2$ sends port 2 to redirected.prn while its name stays LPT2; the text sits between the 40
// blanks from opening and the 40 from closing. LPT3$ set to lp1, and the name usb0, both write to
// unixprn.txt.
TEST_F(Devices, PortNamesFollowTheirVariables) {
    setVar("LPT2$", "redirected.prn");
    setVar("LPT3$", "lp1");
    std::string out = written("LPT2", "redirected.prn", [](DeviceRecord& rec) {
        EXPECT_EQ(rec.nameText().str(), "LPT2");
        EXPECT_EQ(rec.pathText().str(), "redirected.prn");
        DevicePrint(rec, StrView("x"));
    });
    EXPECT_EQ(out, std::string(40, ' ') + "x" + std::string(40, ' '));
    out = written("LPT3", "unixprn.txt", [](DeviceRecord& rec) { DevicePrint(rec, StrView("y")); });
    EXPECT_NE(out.find('y'), std::string::npos);
    out = written("usb0", "unixprn.txt", [](DeviceRecord& rec) { DevicePrint(rec, StrView("z")); });
    EXPECT_NE(out.find('z'), std::string::npos);
}

// With no writer registered, a .pdf open fails with FILEOPENING and leaves the record closed. Once
// registered, the writer gets the slot its open returned (3) on every call. The bytes are not
// translated, and the text before a line end and the line end arrive as separate calls.
TEST_F(Devices, PdfDevicesGoThroughTheRegisteredWriter) {
    DeviceRecord rec;
    EXPECT_EQ(DeviceOpen(StrView("out.pdf"), rec), err::FILEOPENING);
    EXPECT_FALSE(rec.open);
    // Static, so the capture-free lambdas below can record into it.
    static std::string seen;
    seen.clear();
    DevicePdfHooks hooks;
    hooks.open = [](StrDesc file) -> std::uint16_t {
        seen += "open " + file.str() + ";";
        return 3;
    };
    hooks.text = [](std::uint16_t slot, std::uint16_t, std::uint16_t, StrDesc text) -> ErrCode {
        seen += std::to_string(slot) + ":" + text.str() + ";";
        return 0;
    };
    hooks.close = [](std::uint16_t slot, bool view) -> ErrCode {
        seen += "close " + std::to_string(slot) + (view ? " view" : "");
        return 0;
    };
    DevicePdfHooksSet(&hooks);
    ASSERT_EQ(DeviceOpen(StrView("OUT.PDF /WD:0"), rec), 0);
    EXPECT_EQ(DevicePrint(rec, StrView("\xE1\x0F\r\n")), 0);
    EXPECT_EQ(DeviceClose(rec), 0);
    EXPECT_EQ(seen, "open OUT.PDF;3:\xE1\x0F;3:\r\n;close 3");
    // /VW reaches the writer's close; finishing does not start a text viewer.
    seen.clear();
    ASSERT_EQ(DeviceOpen(StrView("out.pdf /VW:Y"), rec), 0);
    EXPECT_EQ(DeviceFinish(rec), 0);
    EXPECT_EQ(DeviceClose(rec), 0);
    EXPECT_EQ(seen, "open out.pdf;close 3 view");
}

// The console writes to a temporary file that exists while open. DeviceFinish passes that path to
// the registered viewer, which loads the text with \x0F turned into a blank. The close deletes the
// file.
TEST_F(Devices, ConsoleWritesATemporaryFileShownWhenFinished) {
    static std::string shown;
    shown.clear();
    DeviceConsoleShowSet([](StrDesc file) -> ErrCode {
        StrDesc all = FileLoad(file, 0, FILE_NONE);
        if (all.isError()) return StrError(all);
        shown = all.str();
        return 0;
    });
    DeviceRecord rec;
    ASSERT_EQ(DeviceOpen(StrView(""), rec), 0);
    std::string path = rec.pathText().str();
    EXPECT_FALSE(path.empty());
    EXPECT_FALSE(FileAbsent(rec.pathText())) << path;
    EXPECT_EQ(DevicePrint(rec, StrView("hello\x0F\r\n")), 0);
    EXPECT_EQ(DeviceFinish(rec), 0);
    EXPECT_EQ(shown, "hello \r\n");
    EXPECT_EQ(DeviceClose(rec), 0);
    EXPECT_TRUE(FileAbsent(StrView(path))) << path;
}

// With /MODE=PRNTOFILE on the command line, the serial name gets another kind while LPT1 keeps its
// own. Every port then writes to unixprn.txt, LPT1$ is ignored, and each open appends to what
// earlier opens left.
TEST_F(Devices, PrintToFileModeSendsEveryPortToOneFile) {
    StrMarkT mark = StrMark();
    ASSERT_EQ(EnvSet(envstr::CMDLINE, CmdLineNormalize(StrView("prog /MODE=PRNTOFILE"))), 0);
    StrRelease(mark);
    EXPECT_EQ(DeviceKindOf(StrView("COM1:9600,N,8,1")), 0xC1);
    EXPECT_EQ(DeviceKindOf(StrView("LPT1")), 0xC5);
    setVar("LPT1$", "elsewhere.prn");
    std::string out = written("COM1:9600,N,8,1 /WD:0", "unixprn.txt", [](DeviceRecord& rec) {
        EXPECT_EQ(rec.kind, 0xC1);
        EXPECT_EQ(DevicePrint(rec, StrView("\xF1\x0F")), 0);
    });
    // 40 blanks from opening, one translated byte for \xF1, eight blanks for \x0F (its default
    // item) and 40 blanks from closing.
    EXPECT_EQ(out, std::string(40, ' ') + "\xA4" + std::string(8, ' ') + std::string(40, ' '));
    out = written("LPT1", "unixprn.txt", [](DeviceRecord& rec) { DevicePrint(rec, StrView("second")); });
    EXPECT_NE(out.find("second"), std::string::npos);
    EXPECT_EQ(out.find('\xA4'), 40u);  // appended to what was there
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "elsewhere.prn"));
    mark = StrMark();
    ASSERT_EQ(EnvSet(envstr::CMDLINE, CmdLineNormalize(StrView("prog /MODE=ADMIN"))), 0);
    StrRelease(mark);
    // Another mode gives the serial name its usual kind again.
    EXPECT_EQ(DeviceKindOf(StrView("COM1:9600,N,8,1")), 0xC8);
}

// Descriptor 1 is pointed at a file around the device calls and restored before any check, so test
// output is not captured. stdout is flushed before each switch so buffered text lands on the right
// side. At width 5, "1234567" wraps to "12345\r\n67".
TEST_F(Devices, ConsoleWithoutAWindowGoesToStandardOutput) {
    std::fflush(stdout);
    int saved = dup(1);
    int into = open((dir.path() / "stdout").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(into, 0);
    dup2(into, 1);
    close(into);
    DeviceRecord rec;
    ErrCode opened = DeviceOpen(StrView("CON /WD:5"), rec);
    ErrCode printed = DevicePrint(rec, StrView("1234567"));
    ErrCode finished = DeviceFinish(rec);
    ErrCode closed = DeviceClose(rec);
    std::fflush(stdout);
    dup2(saved, 1);
    close(saved);
    EXPECT_EQ(opened, 0);
    EXPECT_EQ(printed, 0);
    EXPECT_EQ(finished, 0);
    EXPECT_EQ(closed, 0);
    EXPECT_EQ(dir.read("stdout"), "12345\r\n67");
}

// On a record whose open failed, print, locate and finish return BADFILENUMBER and close returns
// 0. An error value passed as the device text or the print text returns its own code, and the
// print also stores it in rec.error.
TEST_F(Devices, FailuresAreCodesNotCrashes) {
    DeviceRecord rec;
    EXPECT_NE(DeviceOpen(StrView("no/such/folder/x.txt"), rec), 0);
    EXPECT_FALSE(rec.open);
    EXPECT_EQ(DevicePrint(rec, StrView("x")), err::BADFILENUMBER);
    EXPECT_EQ(DeviceLocate(rec, 2, 2), err::BADFILENUMBER);
    EXPECT_EQ(DeviceFinish(rec), err::BADFILENUMBER);
    EXPECT_EQ(DeviceClose(rec), 0);
    EXPECT_EQ(DeviceOpen(StrErrorValue(146), rec), 146);
    // Serial texts without settings or with a bad parity are refused.
    EXPECT_EQ(DeviceOpen(StrView("COM1:"), rec), 0xFFFF);
    EXPECT_EQ(DeviceOpen(StrView("COM1:9600,X,8,1"), rec), 0xFFFF);
    // Far positions end (capped at 32767), deep pages and all.
    ASSERT_EQ(DeviceOpen(StrView("far.txt /LP:2 /WD:3"), rec), 0);
    EXPECT_EQ(DeviceLocate(rec, 100000, 1 << 30), 0);
    EXPECT_EQ(rec.page, 16384);
    EXPECT_EQ(rec.column, 3);
    EXPECT_EQ(DeviceLocate(rec, -5, -5), 0);
    EXPECT_EQ(DeviceClose(rec), 0);
    ASSERT_EQ(DeviceOpen(StrView("ok.txt"), rec), 0);
    EXPECT_EQ(DevicePrint(rec, StrErrorValue(159)), 159);
    EXPECT_EQ(rec.error, 159);
    EXPECT_EQ(DeviceClose(rec), 0);
    // A write the file refuses is a short write (-1): a port redirected to a full device.
    if (std::filesystem::exists("/dev/full")) {
        setVar("LPT1$", "/dev/full");
        EXPECT_EQ(DeviceOpen(StrView("LPT1"), rec), 0xFFFF);
        EXPECT_EQ(DevicePrint(rec, StrView("x")), 0xFFFF);
        EXPECT_EQ(DeviceClose(rec), 0xFFFF);
    }
}

// A plain file on a full disk: the printing that hands a block to the file
// fails with -1 and records the disk error for the file; the bytes still
// waiting fail the close.
TEST_F(Devices, AFullDiskFailsThePrintingAndTheClose) {
    if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
    // Every write through this link fails as on a full disk.
    std::filesystem::create_symlink("/dev/full", dir.path() / "full.log");
    DeviceRecord rec;
    ASSERT_EQ(DeviceOpen(StrView("full.log /LP:0"), rec), 0);
    const std::string line(78, 'x');
    ErrCode e = 0;
    int lines = 0;
    // Lines of 80 bytes are printed until one fails, at most 1000. Since the failure shows only
    // when a block is handed to the file, some prints succeed first.
    for (; lines < 1000 && !e; ++lines) e = DevicePrint(rec, StrView(line + "\r\n"));
    EXPECT_EQ(e, 0xFFFF);
    EXPECT_LT(lines, 1000);
    EXPECT_EQ(rec.error, 0xFFFF);
    EXPECT_EQ(ErrorRecordCode(), err::DISKIO);
    // The error detail holds the device name as given, not the link target.
    EXPECT_EQ(testsupport::show(ErrorDetailGet()), "full.log");
    // The result is ignored; what matters is that bytes still waiting make the close fail and
    // leave the record closed.
    DevicePrint(rec, StrView("more\r\n"));
    EXPECT_EQ(DeviceClose(rec), 0xFFFF);
    EXPECT_FALSE(rec.open);
}

// Bytes written in blocks arrive whole and in order at the close, with the
// text of a log file that was there before kept in front.
TEST_F(Devices, FileDevicesKeepEveryByteInOrder) {
    // Several thousand numbered lines, so ordering across many block writes is checked against the
    // same text built in want.
    dir.write("keep.log", "before\r\n");
    std::string want = "before\r\n";
    std::string got = written("keep.log", "keep.log", [&](DeviceRecord& rec) {
        for (int i = 0; i < 3000; ++i) {
            std::string l = "line " + std::to_string(i) + "\r\n";
            want += l;
            ASSERT_EQ(DevicePrint(rec, StrView(l)), 0);
        }
    });
    EXPECT_EQ(got, want);
}

}  // namespace
