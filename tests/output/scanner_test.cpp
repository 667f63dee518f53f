// The serial input watch and the screens' scanner on pseudo-terminal pairs:
// the timer bound to the window, the action announced when bytes wait, the
// scanner's CHKSCAN and SCANDEF$ rules and its failure.
#include "output/scanner.h"

#include <pty.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/errors.h"
#include "core/files.h"
#include "core/strstack.h"
#include "core/textfile.h"
#include "lang/eval.h"
#include "lang/sysvars.h"
#include "lang/varstore.h"
#include "output/serial.h"
#include "platform/platform.h"
#include "shell/winstack.h"
#include "tests/support/pty.h"
#include "tests/support/runtime_fixture.h"

using namespace rt;

namespace {

using testsupport::Pty;

// Windows that exist only as handles; timers and boxes are recorded.
class TimerFake final : public platform::Backend {
public:
    // Keyed by window handle and timer id, valued by the period in ms. startTimer on the same key
    // replaces the entry and killTimer removes it, so the map shows exactly the running timers.
    std::map<std::pair<platform::WinHandle, int>, int> timers;  // (window, id) -> ms
    // The text of each message box, in the order shown.
    std::vector<std::string> boxes;
    // Handles start at 1 and go up by one per createWindow.
    platform::WinHandle next = 1;

    const char* name() const override { return "timer-fake"; }
    // Records the text and answers Ok at once, so no dialog waits on the test.
    platform::Answer messageBox(std::string_view text, std::string_view, unsigned) override {
        boxes.emplace_back(text);
        return platform::Answer::Ok;
    }
    bool hasMainWindow() const override { return true; }
    void discardPendingEvents() override {}
    void pumpEvents() override {}
    platform::FontMetrics systemFontMetrics() const override { return {7, 13}; }
    platform::FontMetrics fontMetrics(const platform::FontSpec&) const override { return {7, 13}; }
    bool windowsAvailable() const override { return true; }
    platform::WinHandle createWindow(const platform::WindowSpec&) override { return next++; }
    void startTimer(platform::WinHandle w, int id, int ms) override { timers[{w, id}] = ms; }
    void killTimer(platform::WinHandle w, int id) override { timers.erase({w, id}); }
};

class Scanner : public testsupport::RuntimeTest {
protected:
    TimerFake* fake = nullptr;

    // The fake is installed before WinLayerInit so the window layer uses it. The raw pointer is
    // kept for inspection after ownership passes to the platform.
    void SetUp() override {
        testsupport::RuntimeTest::SetUp();
        ASSERT_EQ(varInit(), 0);
        ASSERT_EQ(evalInit(), 0);
        auto backend = std::make_unique<TimerFake>();
        fake = backend.get();
        platform::install(std::move(backend));
        WinLayerInit();
    }
    void TearDown() override {
        // The scanner stops before the ports close. The console backend is reinstalled so later
        // tests do not use the fake, which the platform owns.
        ScannerStop();
        SerialCloseAll();
        WinLayerReset();
        platform::install(platform::makeConsoleBackend());
        FileCloseAll();
        evalShutdown();
        varShutdown();
        testsupport::RuntimeTest::TearDown();
    }
    void setVar(const char* name, const std::string& value) {
        // Frees the string-stack space the assignment uses.
        StrScope scope;
        ASSERT_EQ(varAssignText(StrView(name), StrView(value), true), 0) << name;
    }
    // Builds the timer event the platform would deliver for window w and timer id.
    static platform::Event tick(platform::WinHandle w, int id) {
        platform::Event ev;
        ev.kind = platform::EventKind::Timer;
        ev.window = w;
        ev.id = id;
        return ev;
    }
    // A window on the stack, as a screen's window is while it runs.
    platform::WinHandle topWindow() {
        // WinCreate takes its handle from the fake's counter; WinPush then makes the window the
        // top of the stack.
        StrScope scope;
        platform::WinHandle h = 0;
        WinOpenSpec spec;
        spec.kind = winkind::MANT;
        EXPECT_EQ(WinCreate(spec, h), 0);
        EXPECT_EQ(WinPush(h), 0);
        return h;
    }
};

TEST_F(Scanner, AWatchedPortAnnouncesWaitingBytesToItsWindow) {
    Pty pty;
    ASSERT_FALSE(pty.name.empty());
    setVar("COM2$", pty.name);
    std::uint16_t slot;
    {
        StrScope scope;
        slot = SerialOpen(StrView("COM2:9600,N,8,1"), true);
    }
    // A return of SERIAL_SLOTS or more means the open failed.
    ASSERT_LT(slot, SERIAL_SLOTS);
    // Each slot's timer id is SERIAL_TIMER_ID plus the slot, so ticks of different slots can be
    // told apart.
    const int id = SERIAL_TIMER_ID + slot;
    ASSERT_EQ(SerialWatch(5, slot), 0);
    // The watch polls the port every 350 ms.
    EXPECT_EQ(fake->timers.at({5, id}), 350);

    std::uint16_t action = 0;
    std::int32_t waiting = 0;
    EXPECT_FALSE(SerialTick(tick(5, id), action, waiting)) << "nothing waits yet";
    ASSERT_EQ(write(pty.master, "0123456789\r", 11), 11);
    // Gives the bytes 50 ms to cross the pseudo-terminal before the tick looks.
    usleep(50000);
    EXPECT_FALSE(SerialTick(tick(6, id), action, waiting)) << "another window's timer";
    EXPECT_FALSE(SerialTick(tick(5, id + 1), action, waiting)) << "another slot's timer";
    ASSERT_TRUE(SerialTick(tick(5, id), action, waiting));
    // The action is slot·256 + 23: slot 0 gives 23, slot 1 gives 279. waiting is the number of
    // bytes written, 11.
    EXPECT_EQ(action, slot * 256 + 23);
    EXPECT_EQ(waiting, 11);

    // Watching for another window moves the timer; closing stops it.
    ASSERT_EQ(SerialWatch(6, slot), 0);
    // Moving the watch removes the old window's timer rather than adding a second one.
    EXPECT_EQ(fake->timers.count({5, id}), 0u);
    EXPECT_EQ(fake->timers.count({6, id}), 1u);
    SerialClose(slot);
    EXPECT_TRUE(fake->timers.empty());
    // After the close the slot is unknown to the watch.
    EXPECT_EQ(SerialWatch(6, slot), err::BADFILENUMBER);
    EXPECT_EQ(SerialWaiting(slot), -1);
}

TEST_F(Scanner, StartsOnlyWhenCheckScanHoldsAndScanDefIsSet) {
    Pty pty;
    ASSERT_FALSE(pty.name.empty());
    setVar("COM1$", pty.name);
    const platform::WinHandle top = topWindow();
    {
        StrScope scope;
        // SCANDEF$ arrives as a screen parameter.
        ASSERT_EQ(ParamPush(StrView("SCANDEF$='COM1:9600,N,8,1'")), 0);
    }
    // CHKSCAN is not defined: no scanner.
    EXPECT_EQ(ScannerStart(), 0);
    EXPECT_EQ(sysGet(SysVar::SERIAL), 0);
    {
        StrScope scope;
        // A result below 128 is taken as success.
        ASSERT_LT(evalErrors(StrView("CHKSCAN=0")), 128);
    }
    EXPECT_EQ(ScannerStart(), 0);
    EXPECT_EQ(sysGet(SysVar::SERIAL), 0);

    {
        StrScope scope;
        ASSERT_LT(evalErrors(StrView("CHKSCAN=1")), 128);
    }
    ASSERT_EQ(ScannerStart(), 0);
    const std::int16_t first = sysGet(SysVar::SERIAL);
    // SERIAL holds 256 plus the slot of the scanner's port, so 0 means no scanner and slot 0 gives
    // 256.
    ASSERT_GE(first, 256);
    const auto slot = static_cast<std::uint16_t>(first - 256);
    EXPECT_GE(SerialDescriptor(slot), 0);
    // The timer is bound to the window on top of the stack.
    EXPECT_EQ(fake->timers.count({top, SERIAL_TIMER_ID + slot}), 1u);

    // A second start closes the first scanner before opening the port again.
    ASSERT_EQ(ScannerStart(), 0);
    EXPECT_EQ(sysGet(SysVar::SERIAL), first) << "the slot freed by the close is taken again";
    EXPECT_EQ(fake->timers.size(), 1u);

    ScannerStop();
    EXPECT_EQ(sysGet(SysVar::SERIAL), 0);
    EXPECT_EQ(SerialDescriptor(slot), -1);
    EXPECT_TRUE(fake->timers.empty());
    {
        StrScope scope;
        // Replacing the parameters with TITLE$ alone leaves no SCANDEF$.
        ASSERT_EQ(ParamDrop(), 0);
        ASSERT_EQ(ParamPush(StrView("TITLE$=x")), 0);
    }
    EXPECT_EQ(ScannerStart(), 0) << "no SCANDEF$";
    EXPECT_EQ(sysGet(SysVar::SERIAL), 0);
}

TEST_F(Scanner, APortThatCannotBeOpenedIsShownAs172) {
    topWindow();
    setVar("COM1$", "/nonexistent/tty");
    {
        StrScope scope;
        ASSERT_LT(evalErrors(StrView("CHKSCAN=1")), 128);
        ASSERT_EQ(ParamPush(StrView("SCANDEF$='COM1:9600,N,8,1'")), 0);
    }
    // The failure is returned as DEVICEIOERROR, SERIAL stays 0, and exactly one box shows the
    // device text.
    EXPECT_EQ(ScannerStart(), err::DEVICEIOERROR);
    EXPECT_EQ(sysGet(SysVar::SERIAL), 0);
    ASSERT_EQ(fake->boxes.size(), 1u);
    EXPECT_NE(fake->boxes[0].find("COM1:9600,N,8,1"), std::string::npos) << fake->boxes[0];
}

}  // namespace
