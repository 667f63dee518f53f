// Ports and system printers as raw jobs of a private print scheduler whose
// queues write each job to a file (tools/cups-server.sh).
#include "output/rawprinter.h"

#include <cups/cups.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "core/errors.h"
#include "core/files.h"
#include "lang/eval.h"
#include "lang/sysvars.h"
#include "lang/varstore.h"
#include "output/device.h"
#include "output/printermap.h"
#include "tests/support/runtime_fixture.h"

using namespace rt;

namespace {

// The scheduler folder, set once per suite. It stays empty when the scheduler did not start, and
// every test then skips or fails in SetUp.
std::string g_cupsDir;

// Reads the command's output line by line with fgets. Used here only for the script's text output.
std::string run(const std::string& command) {
    std::string out;
    if (FILE* p = popen(command.c_str(), "r")) {
        char buf[256];
        while (std::fgets(buf, sizeof buf, p)) out += buf;
        pclose(p);
    }
    return out;
}

class RawPrinters : public testsupport::RuntimeTest {
protected:
    static void SetUpTestSuite() {
        const char* source = std::getenv("TRENDOR_TEST_SOURCE");
        if (!source) return;
        std::string script = std::string(source) + "/tools/cups-server.sh";
        std::string out = run(script + " start 2>/dev/null");
        std::size_t at = out.find("CUPS_TEST_DIR=");
        if (at == std::string::npos) return;
        // The script prints a CUPS_TEST_DIR= line, and the folder is the rest of that line; 14 is
        // the length of the prefix. "CUPS_TEST_DIR=/tmp/c\n" gives "/tmp/c".
        g_cupsDir = out.substr(at + 14, out.find('\n', at) - at - 14);
        // Creates the labels queue that every test prints to.
        run(script + " queue " + g_cupsDir + " labels 2>/dev/null");
        setenv("CUPS_SERVER", (g_cupsDir + "/cups.sock").c_str(), 1);
        cupsSetServer(nullptr);  // forget a server chosen before
    }
    static void TearDownTestSuite() {
        if (g_cupsDir.empty()) return;
        run(std::string(std::getenv("TRENDOR_TEST_SOURCE")) + "/tools/cups-server.sh stop " + g_cupsDir);
        unsetenv("CUPS_SERVER");
        cupsSetServer(nullptr);
        g_cupsDir.clear();
    }
    void SetUp() override {
        if (g_cupsDir.empty()) {
            // With TRENDOR_REQUIRE_DB set, a missing scheduler fails the test instead of skipping
            // it.
            if (std::getenv("TRENDOR_REQUIRE_DB")) FAIL() << "the print scheduler did not start";
            GTEST_SKIP() << "no print scheduler (tools/cups-server.sh)";
        }
        testsupport::RuntimeTest::SetUp();
        ASSERT_EQ(varInit(), 0);
        ASSERT_EQ(evalInit(), 0);
        PrinterMapReset();
    }
    void TearDown() override {
        // SetUp returned before the base SetUp when there is no scheduler, so there is nothing
        // here to undo.
        if (g_cupsDir.empty()) return;
        PrinterMapReset();
        FileCloseAll();
        evalShutdown();
        varShutdown();
        testsupport::RuntimeTest::TearDown();
    }
    void setVar(const char* name, const std::string& value) {
        ASSERT_EQ(varAssignText(StrView(name), StrView(value), true), 0) << name;
    }
    // The bytes of the next job of the queue, waited for up to ten seconds.
    std::string job(const std::string& queue) {
        // Polls 100 times at 100 ms. A file named after the queue plus a dot, without ".part", is
        // a finished job. It is removed after reading so the next call returns the next job.
        for (int i = 0; i < 100; ++i) {
            for (const auto& e : std::filesystem::directory_iterator(g_cupsDir + "/out")) {
                std::string f = e.path().filename().string();
                if (f.rfind(queue + ".", 0) == 0 && f.find(".part") == std::string::npos) {
                    std::ifstream in(e.path(), std::ios::binary);
                    std::ostringstream s;
                    s << in.rdbuf();
                    in.close();
                    std::filesystem::remove(e.path());
                    return s.str();
                }
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return "<no job>";
    }
    testsupport::TempDir dir;
};

TEST_F(RawPrinters, QueuesAreKnown) {
    EXPECT_TRUE(RawPrinterExists(StrView("labels")));
    EXPECT_FALSE(RawPrinterExists(StrView("nosuchqueue")));
    EXPECT_FALSE(RawPrinterExists(StrView("")));
    EXPECT_FALSE(RawPrinterExists(StrErrorValue(130)));
    // A printer that does not exist: 163, naming it.
    EXPECT_EQ(RawPrinterOpen(StrView("nosuchqueue"), StrView("t")), err::BADINPUTDATA);
    EXPECT_EQ(testsupport::show(ErrorDetailGet()), "nosuchqueue");
    EXPECT_EQ(RawPrinterOpen(StrView(""), StrView("t")), err::BADINPUTDATA);
}

TEST_F(RawPrinters, APortNamingAQueuePrintsARawJob) {
    // One 96-byte printer record, NUL-filled, with a two-byte escape sequence at offset 0 and
    // another at offset 8. It is written after a header of PRINTER_MAP_HEADER blanks.
    std::string record(96, '\0');
    record.replace(0, 2, "\x1BM");
    record.replace(8, 2, "\x1BP");
    dir.write(PRINTER_MAP_FILE, std::string(PRINTER_MAP_HEADER, ' ') + record);
    // LPT1$ maps the port to the labels queue.
    setVar("LPT1$", "labels");
    DeviceRecord rec;
    ASSERT_EQ(DeviceOpen(StrView("LPT1 /WD:0"), rec), 0);
    EXPECT_EQ(rec.kind, 0xD4);
    EXPECT_EQ(DevicePrint(rec, StrView("\x0F\xF1\x12\r\n")), 0);
    EXPECT_EQ(DeviceFinish(rec), 0);
    EXPECT_EQ(DeviceClose(rec), 0);
    // The expected job pins where the record's two sequences appear around the text, and that 0xF1
    // reaches the queue as 0xA4.
    EXPECT_EQ(job("labels"), "\x1BP\x1BM\xA4\x1BP\r\n\x1BP\x1BP");
    // The job went to the queue, not to a file in the test folder.
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "labels"));
}

TEST_F(RawPrinters, PlainNamesReachQueuesOnlyWithSystemPrinters) {
    setVar("DEV$", "labels");
    DeviceRecord rec;
    ASSERT_EQ(DeviceOpen(StrView("DEV"), rec), 0);
    EXPECT_EQ(rec.kind, 0x81);
    EXPECT_EQ(DeviceClose(rec), 0);
    // Without the system-printers setting, a plain name opens a file named DEV in the test folder,
    // even though DEV$ names a queue.
    EXPECT_TRUE(std::filesystem::exists(dir.path() / "DEV"));
    sysSet(SysVar::SYSCOMPAT, SYSCOMPAT_SYSTEM_PRINTERS);
    ASSERT_EQ(DeviceOpen(StrView("DEV /WD:0"), rec), 0);
    EXPECT_EQ(rec.kind, 0x90);
    EXPECT_EQ(DevicePrint(rec, StrView("page\x0F\r\n")), 0);
    EXPECT_EQ(DeviceClose(rec), 0);
    // No printer map is written in this test, and the control character is expected to arrive as a
    // blank.
    EXPECT_EQ(job("labels"), "page \r\n");
}

}  // namespace
