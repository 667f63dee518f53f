// The window layer over a fake window system, and INPUT/OUTPUT replay.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>

#include "core/files.h"
#include "core/messages.h"
#include "core/strstack.h"
#include "lang/sysvars.h"
#include "lang/varstore.h"
#include "shell/display.h"
#include "shell/replay.h"
#include "shell/winstack.h"
#include "tests/core/fake_backend.h"
#include "tests/support/runtime_fixture.h"

namespace rt {
namespace {

// A window system that hands out handles and records what is done to them.
class FakeWindows final : public platform::Backend {
public:
    struct Win {
        platform::WindowSpec spec;
        bool enabled = true;
        bool shown = false;
    };
    // Holds the open windows by handle. destroyWindow erases the entry, so a count of 0 for a
    // handle means that window was destroyed.
    std::map<platform::WinHandle, Win> windows;
    // Records every activate call in order, so tests can check which window was activated last.
    std::vector<platform::WinHandle> activations;
    // Handles start at 1 and only grow, so this backend never hands out 0 and never reuses a
    // closed window's handle.
    platform::WinHandle next = 1;

    const char* name() const override { return "fake-windows"; }
    platform::Answer messageBox(std::string_view, std::string_view, unsigned) override { return platform::Answer::Ok; }
    // Counts as having a main window while any window exists.
    bool hasMainWindow() const override { return !windows.empty(); }
    void discardPendingEvents() override {}
    void pumpEvents() override {}
    // Every font measures 7 by 13 pixels. With no font set, the layer's cell adds 1 and 3 to this,
    // giving 8 by 16.
    platform::FontMetrics systemFontMetrics() const override { return {7, 13}; }
    platform::FontMetrics fontMetrics(const platform::FontSpec&) const override { return {7, 13}; }

    bool windowsAvailable() const override { return true; }
    // The work area is 1000 by 700. Centring a 400 by 300 window in it gives (300, 200).
    platform::Rect workArea() const override { return {0, 0, 1000, 700}; }
    platform::WinHandle createWindow(const platform::WindowSpec& spec) override {
        windows[next] = Win{spec};
        return next++;
    }
    void destroyWindow(platform::WinHandle w) override { windows.erase(w); }
    void setEnabled(platform::WinHandle w, bool on) override { windows[w].enabled = on; }
    void activate(platform::WinHandle w) override { activations.push_back(w); }
    // Every frame is 300 by 200 at the position the window was created with; an unknown handle
    // gives an empty rectangle. WinPlace cascades from these frames.
    platform::Rect frameRect(platform::WinHandle w) const override {
        auto it = windows.find(w);
        if (it == windows.end()) return {};
        return {it->second.spec.position.x, it->second.spec.position.y, 300, 200};
    }
};

// Installs FakeWindows as the platform and resets the font and screen geometry, so one test's
// settings never reach another. TearDown empties the window layer before the console backend is
// put back.
class WinLayer : public testsupport::RuntimeTest {
protected:
    FakeWindows* ui = nullptr;
    void SetUp() override {
        RuntimeTest::SetUp();
        ASSERT_EQ(varInit(), 0);
        auto b = std::make_unique<FakeWindows>();
        ui = b.get();
        platform::install(std::move(b));
        FontReset();
        ScreenGeometryReset();
    }
    void TearDown() override {
        WinLayerReset();
        platform::install(platform::makeConsoleBackend());
        varShutdown();
        RuntimeTest::TearDown();
    }
    // Creates a window of the given kind and pushes it on the stack, in that order. A window that
    // is created but not pushed is not counted by WinCount.
    platform::WinHandle open(int kind, platform::Size client = {200, 100}) {
        WinOpenSpec s;
        s.kind = kind;
        s.client = client;
        platform::WinHandle h = 0;
        EXPECT_EQ(WinCreate(s, h), 0);
        EXPECT_EQ(WinPush(h), 0);
        return h;
    }
};

TEST_F(WinLayer, KindsAboveElevenAreRefusedAndConsoleHasNoWindows) {
    WinOpenSpec s;
    // h starts non-zero, which shows that a refused kind clears the handle to 0.
    platform::WinHandle h = 7;
    s.kind = 12;
    EXPECT_EQ(WinCreate(s, h), err::BADINPUTDATA);
    EXPECT_EQ(h, 0u);
    // The console backend has no windows, so even a valid kind fails, and with a different error.
    platform::install(platform::makeConsoleBackend());
    s.kind = winkind::DIALOGX;
    EXPECT_EQ(WinCreate(s, h), err::WINCONTROLERROR);
}

TEST_F(WinLayer, KindsGiveTheirClassAndStyle) {
    // Some kinds share a class: 0, 9 and 11 all use "AppWindow" and differ only in style.
    struct Case { int kind; const char* cls; platform::WindowStyle style; };
    const Case cases[] = {
        {0, "AppWindow", platform::WindowStyle::Main},    {1, "LnMant", platform::WindowStyle::Main},
        {3, "MantDlg", platform::WindowStyle::Dialog},    {5, "Dialogx", platform::WindowStyle::Dialog},
        {7, "Progress", platform::WindowStyle::Dialog},   {9, "AppWindow", platform::WindowStyle::Dialog},
        {11, "AppWindow", platform::WindowStyle::Plain},
    };
    for (const Case& c : cases) {
        const char* cls = nullptr;
        platform::WindowStyle st{};
        ASSERT_TRUE(WinKindStyle(c.kind, cls, st)) << c.kind;
        EXPECT_STREQ(cls, c.cls) << c.kind;
        EXPECT_EQ(st, c.style) << c.kind;
    }
}

TEST_F(WinLayer, StackOrderModalFramesAndReactivation) {
    platform::WinHandle main = open(winkind::APP);
    platform::WinHandle dlg = open(winkind::DIALOGX);
    // The window pushed last is on top.
    EXPECT_EQ(WinTop(), dlg);
    EXPECT_FALSE(ui->windows[main].enabled);  // a modal frame disables the window below
    EXPECT_EQ(ui->windows[dlg].spec.owner, main);
    // Closing the dialog destroys it, re-enables its owner, makes the owner the top window again
    // and activates it.
    WinClose(dlg);
    EXPECT_TRUE(ui->windows[main].enabled);
    EXPECT_EQ(WinTop(), main);
    ASSERT_FALSE(ui->activations.empty());
    EXPECT_EQ(ui->activations.back(), main);  // the opener is activated again
    EXPECT_EQ(ui->windows.count(dlg), 0u);

    platform::WinHandle other = open(winkind::PLAIN);
    // Pushing a handle that is already on the stack moves it rather than adding it twice, so the
    // count stays at 2.
    EXPECT_EQ(WinPush(main), 0);  // pushing a window already there moves it to the top
    EXPECT_EQ(WinTop(), main);
    EXPECT_EQ(WinCount(), 2);
    WinCloseAll();
    EXPECT_EQ(WinCount(), 0);
    EXPECT_EQ(ui->windows.count(other), 0u);
}

TEST_F(WinLayer, AtMostThirtyTwoWindowsAreOpen) {
    for (int i = 0; i < WINSTACK_MAX; ++i) open(winkind::PLAIN);
    WinOpenSpec s;
    s.kind = winkind::PLAIN;
    platform::WinHandle h = 0;
    ASSERT_EQ(WinCreate(s, h), 0);
    // WinCreate still succeeds here; only the push beyond the limit fails, and the stack keeps its
    // size.
    EXPECT_EQ(WinPush(h), err::DATAOUTBOUND);
    EXPECT_EQ(WinCount(), WINSTACK_MAX);
}

TEST_F(WinLayer, PlacingCentresTheFirstAndCascadesInsideTheWorkArea) {
    // With no window open, the new window is centred: (1000 - 400) / 2 = 300 and (700 - 300) / 2 =
    // 200.
    platform::Point p = WinPlace({400, 300});
    EXPECT_EQ(p.x, 300);
    EXPECT_EQ(p.y, 200);
    WinOpenSpec s;
    s.kind = winkind::APP;
    s.position = {650, 100};
    platform::WinHandle h = 0;
    ASSERT_EQ(WinCreate(s, h), 0);
    ASSERT_EQ(WinPush(h), 0);
    // A new window cascades from the top window's frame: 650 + 100 = 750 and 100 + 60 = 160. A
    // 200-wide window still fits, since 750 + 200 <= 1000.
    p = WinPlace({200, 100});
    EXPECT_EQ(p.x, 750);  // 100 right, 60 down
    EXPECT_EQ(p.y, 160);
    // At x 750, a 400-wide window would end at 1150, past the 1000 edge, so x is pulled back to
    // 1000 - 400 = 600.
    p = WinPlace({400, 100});
    EXPECT_EQ(p.x, 600);  // moved back into the work area
}

TEST_F(WinLayer, CellsAndLayoutGivePixels) {
    // No font set: the system font's cell + 1 and + 3.
    EXPECT_EQ(CellSize().width, 8);
    EXPECT_EQ(CellSize().height, 16);
    // A defined font's width and height become the cell size directly, without adding 1 and 3.
    ASSERT_EQ(FontDefine(24, 12, 400, StrView("Lucida Console")), 0);
    EXPECT_EQ(CellSize().width, 12);
    EXPECT_EQ(CellSize().height, 24);
    // left and top shift positions by whole cells, and spacing adds a percentage to the row
    // height: 24 * 150 / 100 = 36 pixels per row.
    ScreenLayout l;
    l.left = 2;
    l.top = 1;
    l.extra = 2;
    l.spacing = 50;
    LayoutOverrideSet(l);
    // Columns count from 1 and the offset adds whole cells: (1 - 1 + 2) * 12 + 1 = 25. Once the
    // override is cleared, the same column gives 1.
    EXPECT_EQ(CellX(1), 2 * 12 + 1);
    EXPECT_EQ(CellY(1), 1 * 24 * 150 / 100 + 1);
    EXPECT_EQ(CellY(3), 3 * 24 * 150 / 100 + 1);
    // With this layout, 30 columns become 32 cell widths and 5 rows become 8 rows of 36 pixels.
    platform::Size sz = LayoutClientSize(30, 5);
    EXPECT_EQ(sz.width, 32 * 12);
    EXPECT_EQ(sz.height, 8 * 24 * 150 / 100);
    LayoutOverrideClear();
    EXPECT_EQ(CellX(1), 1);
}

TEST(WinKeys, LogicalKeysAndCommandActions) {
    namespace vk = platform::vk;
    struct K { int key; bool shift, ctrl; int logical; };
    // Modifiers change the result: Ctrl turns END from 4 into 32, and Shift turns TAB from 9 into
    // 8. Several unrelated keys, among them LEFT, plain END, F1 + 11 and a shifted 'A', all give
    // 4.
    const K keys[] = {{vk::RETURN, false, false, 0}, {vk::TAB, false, false, 9}, {vk::TAB, true, false, 8},
                      {vk::ESCAPE, false, false, 3}, {vk::F1, false, false, 11}, {vk::F1 + 10, false, false, 21},
                      {vk::F1 + 11, false, false, 4}, {vk::UP, false, false, 22}, {vk::PRIOR, false, false, 23},
                      {vk::LEFT, false, false, 4}, {vk::DOWN, false, false, 28}, {vk::NEXT, false, false, 29},
                      {vk::END, false, true, 32}, {vk::END, false, false, 4}, {0xEF, false, false, 6},
                      {'A', true, false, 4}};
    for (const K& k : keys) EXPECT_EQ(LogicalKey(k.key, k.shift, k.ctrl), k.logical) << k.key;
    // The command number minus the start of its range goes in the high byte, and the low byte
    // names the range: 1699 is 199 past 1500, giving 199 * 256 + 16. Numbers outside the ranges,
    // such as 1499 and 3050, give 0.
    EXPECT_EQ(ActionOfCommand(1500), 16);
    EXPECT_EQ(ActionOfCommand(1699), 199 * 256 + 16);
    EXPECT_EQ(ActionOfCommand(1949), (249 << 8) | 15);
    EXPECT_EQ(ActionOfCommand(1950), 0);
    EXPECT_EQ(ActionOfCommand(3001), 256 + 25);
    EXPECT_EQ(ActionOfCommand(3100), 100 * 256 + 25);
    EXPECT_EQ(ActionOfCommand(3649), 49 * 256 + 43);
    EXPECT_EQ(ActionOfCommand(3650 + 300), (44 << 8) | 44);
    EXPECT_EQ(ActionOfCommand(1499), 0);
    EXPECT_EQ(ActionOfCommand(3050), 0);
}

class Replay : public testsupport::RuntimeTest {
protected:
    // gtest's TempDir ends in a separator, so file names are simply appended to it.
    std::string dir = ::testing::TempDir();
    void SetUp() override {
        RuntimeTest::SetUp();
        ASSERT_EQ(varInit(), 0);
    }
    void TearDown() override {
        // Closing replay and output and removing the message answerer keeps one test's open files
        // and installed answerer out of the next.
        ReplayClose();
        OutputClose();
        MsgAnswererSet(nullptr);
        varShutdown();
        RuntimeTest::TearDown();
    }
    std::string write(const char* name, const std::string& bytes) {
        std::string p = dir + name;
        // Binary mode writes \r\n exactly as given, so each test controls its own line endings.
        std::ofstream(p, std::ios::binary) << bytes;
        return p;
    }
};

TEST_F(Replay, LinesAreAnswersUntilTheEndOfTheFile) {
    // The lines end in CRLF, in a bare LF, and in nothing at all. "first,'a b'" keeps its quotes
    // and comma, the empty line is an answer of its own, "y" and "No" answer yes and no, and
    // "maybe" is neither.
    std::string p = write("replay_in.txt", "first,'a b'\r\n\r\ny\nNo\nmaybe");
    ASSERT_EQ(ReplayOpen(StrView(p.c_str())), 0);
    EXPECT_TRUE(ReplayActive());
    // INHND is non-zero while replay is open and returns to 0 once the file is used up.
    EXPECT_NE(sysGet(SysVar::INHND), 0);
    StrMarkT m = StrMark();
    StrDesc line;
    ASSERT_EQ(ReplayLine(line), 0);
    EXPECT_EQ(std::string(line.view()), "first,'a b'");
    ASSERT_EQ(ReplayLine(line), 0);
    EXPECT_EQ(line.len, 0);  // a blank line is an answer too
    EXPECT_EQ(ReplayYesNo(), 1);
    EXPECT_EQ(ReplayYesNo(), 0);
    EXPECT_EQ(ReplayYesNo(), -1);  // neither: the default answer
    // Reading past the last line returns 2 and closes replay.
    EXPECT_EQ(ReplayLine(line), 2);
    EXPECT_FALSE(ReplayActive());
    EXPECT_EQ(sysGet(SysVar::INHND), 0);
    StrRelease(m);
    EXPECT_EQ(ReplayOpen(StrView((dir + "missing-replay.txt").c_str())), err::FILENOTFOUND);
}

TEST_F(Replay, OutputLinesEndWithCrLfAndAppend) {
    // The file already holds a line, which shows that OutputOpen appends to it rather than
    // truncating it.
    std::string p = write("replay_out.txt", "old\r\n");
    ASSERT_EQ(OutputOpen(StrView(p.c_str())), 0);
    EXPECT_EQ(sysGet(SysVar::OUTHND), 1);
    EXPECT_EQ(OutputLine(StrView("'A','B'")), 0);
    // An empty line still writes its CRLF.
    EXPECT_EQ(OutputLine(StrView("")), 0);
    OutputClose();
    EXPECT_EQ(sysGet(SysVar::OUTHND), 0);
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    EXPECT_EQ(ss.str(), "old\r\n'A','B'\r\n\r\n");
}

TEST_F(Replay, QuestionsTakeTheirLineAndInformingBoxesDoNotWait) {
    testsupport::FakeBackendScope fake;
    // Sends message boxes through replay while replay is active.
    ReplayMessagesInstall();
    std::string p = write("replay_ask.txt", "n\nYES\n");
    ASSERT_EQ(ReplayOpen(StrView(p.c_str())), 0);
    fake->answer = platform::Answer::Yes;  // what a user would have said
    // The first question is answered no (0) from the file's "n" line, without asking the fake
    // backend, which would have said yes.
    EXPECT_EQ(MsgAsk(StrView("Save?")), 0);
    // An information box takes no line from the file and returns 'Y' at once, which leaves "YES"
    // for the next question.
    EXPECT_EQ(MsgBox(StrView("Saved"), StrView(""), MSGBOX_INFO), 'Y');
    EXPECT_EQ(MsgAsk(StrView("Again?")), 1);
    EXPECT_TRUE(fake->boxes.empty());  // nothing was shown
    // The file has ended: questions are asked again.
    fake->answer = platform::Answer::No;
    // With the file used up, the question goes to the backend, whose No gives 0; it is the one box
    // that was shown.
    EXPECT_EQ(MsgAsk(StrView("Third?")), 0);
    EXPECT_EQ(fake->boxes.size(), 1u);
}

}  // namespace
}  // namespace rt
