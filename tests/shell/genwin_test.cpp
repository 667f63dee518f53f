// The general windows: progress, status line, list choice, choice menu,
// file dialogs and the button grid, over a small fake window system and on
// the console backend (no windows).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "core/datetime.h"
#include "core/environ.h"
#include "core/strstack.h"
#include "lang/varstore.h"
#include "shell/buttongrid.h"
#include "shell/display.h"
#include "shell/genwin.h"
#include "shell/replay.h"
#include "shell/winstack.h"
#include "tests/shell/genwin_fake.h"
#include "tests/support/runtime_fixture.h"

namespace rt {
namespace {

using testsupport::GenwinFake;
using testsupport::show;

// Each test starts on a fresh fake with the variables initialised and the font and screen geometry
// reset. TearDown closes the progress window and the replay file and resets the window layer while
// the fake is still installed, then puts back the console backend and unpins the clock so that no
// later test sees this state.
class Genwin : public testsupport::RuntimeTest {
protected:
    // Points into the installed backend without owning it. It is null after useConsole and stops
    // being valid once another backend is installed.
    GenwinFake* ui = nullptr;
    void SetUp() override {
        RuntimeTest::SetUp();
        ASSERT_EQ(varInit(), 0);
        FontReset();
        ScreenGeometryReset();
        useFake();
    }
    void TearDown() override {
        ProgressClose();
        ReplayClose();
        WinLayerReset();
        platform::install(platform::makeConsoleBackend());
        dateClockPin(0, 0);
        varShutdown();
        RuntimeTest::TearDown();
    }
    void useFake() {
        auto b = std::make_unique<GenwinFake>();
        // The raw pointer is taken before ownership moves into install.
        ui = b.get();
        platform::install(std::move(b));
    }
    void useConsole() {
        ui = nullptr;
        platform::install(platform::makeConsoleBackend());
    }
    // Opens a 640 x 400 application window and makes it the top of the window stack. On the fresh
    // fake it gets handle 1, which later tests rely on as the owner.
    platform::WinHandle openMain() {
        WinOpenSpec s;
        s.kind = winkind::APP;
        s.client = {640, 400};
        platform::WinHandle h = 0;
        EXPECT_EQ(WinCreate(s, h), 0);
        EXPECT_EQ(WinPush(h), 0);
        return h;
    }
};

// --- Progress --------------------------------------------------------------

TEST_F(Genwin, ProgressRangesHalveAboveTheBarMaximumAndCycleWithoutATotal) {
    useConsole();  // the state runs without windows
    struct Case {
        std::uint32_t total;
        std::vector<std::uint32_t> counts;
        std::uint32_t range, divisor, position;
        std::uint64_t pending;
    };
    // Worked examples: a total of 65536 halves once to 32768 with divisor 2, and a count of 3
    // moves the bar 1 and keeps 1 pending. 200000 halves twice to 50000 with divisor 4, and counts
    // of 7 + 9 = 16 give 4. 4000000000 halves 16 times to 61035; its count leaves 4000000000 -
    // 61035 * 65536 = 10240 pending. A sum of 4294967305 would move 65536 steps, but the position
    // stops at the range and 9 stays pending. Without a total, 450 steps wrap to 450 mod 200 = 50.
    const Case cases[] = {
        {1000, {10, 0, 5}, 1000, 1, 16, 0},       // count 0 advances by one step
        {65535, {65535}, 65535, 1, 65535, 0},     // the largest range kept as it is
        {65536, {3}, 32768, 2, 1, 1},             // one above: halved, remainder kept
        {70000, {1, 1, 1}, 35000, 2, 1, 1},       // every two steps move the bar by one
        {200000, {7, 9}, 50000, 4, 4, 0},         // 16 steps / 4
        {4000000000u, {4000000000u}, 61035, 65536, 61035, 10240},
        {4000000000u, {10, 4294967295u}, 61035, 65536, 61035, 9},  // the sum needs 64 bits
        {0, std::vector<std::uint32_t>(200, 0), 200, 1, 200, 0},  // cycling: 200 steps fill the bar
        {0, std::vector<std::uint32_t>(201, 1), 200, 1, 1, 0},    // ... and the next restarts at 1
        {0, {450}, 200, 1, 50, 0},                // a big count wraps as often as it must
    };
    for (const Case& c : cases) {
        // Closing first makes each case take its range from its own first total.
        ProgressClose();
        for (std::uint32_t n : c.counts) ASSERT_EQ(ProgressStep(c.total, n, StrView("")), 0);
        ProgressInfo p = ProgressState();
        EXPECT_TRUE(p.open);
        EXPECT_FALSE(p.hasWindow);
        EXPECT_EQ(p.cycling, c.total == 0) << c.total;
        EXPECT_EQ(p.range, c.range) << c.total;
        EXPECT_EQ(p.divisor, c.divisor) << c.total;
        EXPECT_EQ(p.position, c.position) << c.total;
        EXPECT_EQ(p.pending, c.pending) << c.total;
    }
}

// 70000 gives range 35000 with divisor 2, so the later step of 4 moves the bar 2 even though its
// total of 500 would fit unscaled.
TEST_F(Genwin, ProgressRangeIsSetOnceFromTheFirstTotal) {
    useConsole();
    ASSERT_EQ(ProgressOpen(0, 70000, false), 0);
    EXPECT_EQ(ProgressState().range, 35000u);
    ASSERT_EQ(ProgressStep(500, 4, StrView("")), 0);  // a later total changes nothing
    EXPECT_EQ(ProgressState().range, 35000u);
    EXPECT_EQ(ProgressState().position, 2u);
    ProgressClose();
    EXPECT_FALSE(ProgressState().open);
    ASSERT_EQ(ProgressStep(500, 4, StrView("")), 0);  // a new window: a new range
    EXPECT_EQ(ProgressState().range, 500u);
}

TEST_F(Genwin, ProgressWindowLayout) {
    openMain();
    ASSERT_EQ(ProgressOpen(300, 1000, false), 0);
    // No other window is created after openMain, so the progress window is the last one.
    const platform::WinHandle h = ui->last();
    ASSERT_TRUE(ui->windows.count(h));
    const GenwinFake::Win& w = ui->windows[h];
    EXPECT_EQ(w.spec.className, "Progress");
    EXPECT_EQ(w.spec.style, platform::WindowStyle::Dialog);
    EXPECT_EQ(w.spec.title, "Process in progress.....");
    // The bar is 300 wide with 20 pixels on each side.
    EXPECT_EQ(w.spec.client.width, 340);
    EXPECT_EQ(w.spec.owner, 1u);  // the main window
    // Centred on the work area (1000 x 700) with the frame (8 x 30).
    EXPECT_EQ(w.spec.position.x, (1000 - 348) / 2);
    EXPECT_EQ(w.spec.position.y, (700 - w.spec.client.height - 30) / 2);
    EXPECT_TRUE(w.shown);
    const auto* bar = ui->control(h, PROGRESS_BAR_ID);
    const auto* cancel = ui->control(h, PROGRESS_CANCEL_ID);
    ASSERT_TRUE(bar && cancel);
    EXPECT_EQ(bar->spec.kind, platform::ControlKind::Progress);
    EXPECT_EQ(bar->spec.rect.x, 20);
    EXPECT_EQ(bar->spec.rect.y, 10);
    EXPECT_EQ(bar->spec.rect.width, 300);
    EXPECT_EQ(bar->spec.rect.height, 17);
    EXPECT_EQ(bar->range, 1000);
    EXPECT_EQ(cancel->spec.kind, platform::ControlKind::Button);
    EXPECT_EQ(cancel->spec.text, "Cancel");
    // At least 70 x 20 at (250, 35), wide enough for its caption in the
    // window's cells, its right edge under the bar's.
    EXPECT_EQ(cancel->spec.rect.x + cancel->spec.rect.width, 320);
    EXPECT_EQ(cancel->spec.rect.y, 35);
    EXPECT_GE(cancel->spec.rect.width, 70);
    // With the fake's 8-pixel cells, "Cancel" needs (6 + 2) * 8 = 64 pixels, so the 70-pixel
    // minimum is the one that applies.
    EXPECT_GE(cancel->spec.rect.width, static_cast<int>(cancel->spec.text.size() + 2) * CellSize().width);
    EXPECT_GE(cancel->spec.rect.height, 20);
    EXPECT_GE(cancel->spec.rect.height, CellSize().height);
    ASSERT_EQ(ProgressStep(0, 25, StrView("")), 0);
    // A step whose total is 0 keeps the range of 1000 with divisor 1, so the bar shows the count
    // as it is.
    EXPECT_EQ(ui->control(h, PROGRESS_BAR_ID)->value, 25);
    ProgressClose();
    EXPECT_FALSE(ui->windows.count(h));
    // Closing the progress window leaves its owner enabled.
    EXPECT_TRUE(ui->windows[1].enabled);  // the main window is usable again
}

// No main window is opened here, so the progress window has no owner. 400 plus the 40-pixel
// margins gives a client width of 440.
TEST_F(Genwin, ProgressWidthZeroOrAllOnesMeans400AndTextModeShowsALine) {
    for (std::uint16_t width : {std::uint16_t{0}, std::uint16_t{65535}}) {
        ASSERT_EQ(ProgressOpen(width, 0, false), 0);
        EXPECT_EQ(ui->windows[ui->last()].spec.client.width, 440) << width;
        ProgressClose();
    }
    // A step with a text opens a new window whose bar slot holds a label showing the text.
    ASSERT_EQ(ProgressStep(0, 0, StrView("Copying CUSTOMERS")), 0);
    const auto* line = ui->control(ui->last(), PROGRESS_BAR_ID);
    ASSERT_TRUE(line);
    EXPECT_EQ(line->spec.kind, platform::ControlKind::Label);
    EXPECT_EQ(line->spec.text, "Copying CUSTOMERS");
    EXPECT_EQ(ui->windows[ui->last()].spec.client.width, 440);
}

// Queued events reach the window only when a step pumps them, so each action shows as 122
// (err::USERCANCELED) on the step after it was queued.
TEST_F(Genwin, EscCancelAndTheCloseBoxMakeTheNextStepAnswer122) {
    struct Case {
        const char* what;
        void (*act)(GenwinFake&);
    };
    const Case cases[] = {
        {"Esc", [](GenwinFake& f) { f.key(platform::vk::ESCAPE); }},
        {"Cancel", [](GenwinFake& f) { f.command(PROGRESS_CANCEL_ID); }},
        {"close box", [](GenwinFake& f) { f.close(); }},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(ProgressOpen(0, 100, false), 0);
        EXPECT_EQ(ProgressStep(0, 1, StrView("")), 0) << c.what;
        ui->key('A');  // other keys do nothing
        EXPECT_EQ(ProgressStep(0, 1, StrView("")), 0) << c.what;
        c.act(*ui);
        EXPECT_EQ(ProgressStep(0, 1, StrView("")), err::USERCANCELED) << c.what;
        EXPECT_EQ(ProgressStep(0, 1, StrView("")), err::USERCANCELED) << c.what;  // until closed
        ProgressClose();
        // With no window open, the step opens a fresh one without the cancel mark; the second
        // close removes it.
        EXPECT_EQ(ProgressStep(0, 1, StrView("")), 0) << c.what;
        ProgressClose();
    }
}

TEST_F(Genwin, ProgressWithoutItsControlIs170) {
    // The window opens but its bar cannot be made; the failed open must remove the window and
    // leave the stack empty.
    ui->refuseControls = true;
    EXPECT_EQ(ProgressOpen(0, 100, false), err::COMMONCTLERROR);
    EXPECT_FALSE(ProgressState().open);
    EXPECT_TRUE(ui->windows.empty());
    EXPECT_EQ(WinCount(), 0);
}

TEST_F(Genwin, ProgressTickAdvancesEvery32Milliseconds) {
    ASSERT_EQ(ProgressOpen(0, 0, false), 0);
    struct Step {
        int phase;
        std::int32_t ms;
        std::uint32_t position;
    };
    // A tick with phase 2 moves the bar one step once at least 32 ms have passed since the last
    // move or the last phase-0 tick: 1032 - 1000 = 32 moves it, 1040 does not, and 1064 does. A
    // tick moves it at most one step, so the jump from 2000 to 2100 gives a single step. The final
    // 50 ms after 2100 counts as a later time.
    const Step steps[] = {
        {0, 1000, 0}, {2, 1010, 0}, {2, 1031, 0}, {2, 1032, 1}, {2, 1040, 1},
        {2, 1064, 2}, {0, 2000, 2}, {2, 2031, 2}, {2, 2100, 3},
        {2, 50, 4},  // the clock passed midnight: counts as time gone by
    };
    for (const Step& s : steps) {
        dateClockPin(20240105, s.ms);
        ProgressTick(s.phase);
        EXPECT_EQ(ProgressState().position, s.position) << s.ms;
    }
    ProgressClose();
    dateClockPin(20240105, 9000);
    ProgressTick(2);  // no progress open: nothing opens
    EXPECT_FALSE(ProgressState().open);
}

// --- Status line -------------------------------------------------------------

TEST_F(Genwin, StatusTextFormat) {
    testsupport::TempDir dir;
    std::filesystem::create_directory(dir.path() / "Ledger");
    // The working folder's name appears in the status text, so it is pinned to a known folder.
    std::filesystem::current_path(dir.path() / "Ledger");
    const std::string folder = "Ledger";
    dateClockPin(20240305, 0);
    ASSERT_EQ(EnvSet(envstr::APDESC, StrView("Sales Ledger")), 0);
    // The second comma field, with its quotes removed, shows in the status text, followed by the
    // folder name.
    ASSERT_EQ(EnvSet(envstr::DATABASE, StrView("srv,'Sales 2024',me,pw")), 0);
    struct Case {
        const char* title;
        std::string expected;
    };
    // An empty title falls back to the application description set above.
    const Case cases[] = {
        {"Orders", " Orders  |  03-05-24  |  Sales 2024 " + folder + " |  www.trendor.example  "},
        {"", " Sales Ledger  |  03-05-24  |  Sales 2024 " + folder + " |  www.trendor.example  "},
    };
    for (const Case& c : cases) {
        StrScope scope;
        EXPECT_EQ(show(StatusText(StrView(c.title))), c.expected);
    }
    sysFlag(SysVar::AUXSTAT, 64, true);  // an empty date staying empty does not blank today
    StrScope scope;
    EXPECT_NE(show(StatusText(StrView("x"))).find("03-05-24"), std::string::npos);
}

// --- List choice ---------------------------------------------------------------

TEST_F(Genwin, ListChooseButtonsWrapWithUpAndDown) {
    // Keys are queued before the call and played while the list's loop runs. The result is the
    // one-based item number, and 0 when cancelled.
    struct Case {
        const char* what;
        std::vector<int> keys;
        std::uint16_t result;
    };
    namespace vk = platform::vk;
    const Case cases[] = {
        {"Enter on the first", {vk::RETURN}, 1},
        {"Down on the third wraps to the first", {vk::DOWN, vk::DOWN, vk::DOWN, vk::RETURN}, 1},
        {"Up on the first wraps to the third", {vk::UP, vk::RETURN}, 3},
        {"Down then Up", {vk::DOWN, vk::DOWN, vk::UP, vk::RETURN}, 2},
        {"Esc cancels", {vk::DOWN, vk::ESCAPE}, 0},
        {"other keys are not used", {'X', vk::LEFT, vk::RETURN}, 1},
    };
    for (const Case& c : cases) {
        for (int k : c.keys) ui->key(k);
        // STAT is set to 77 first so that the check below shows ListChoose wrote its result there.
        sysSet(SysVar::STAT, 77);
        EXPECT_EQ(ListChoose(StrView("Pick one"), StrView("Alpha,Beta,'Gamma'"), 0, {-1, -1}), c.result) << c.what;
        EXPECT_EQ(sysGet(SysVar::STAT), c.result) << c.what;
        // An empty script shows the loop read every queued key and ended on the last one.
        EXPECT_TRUE(ui->script.empty()) << c.what;
        EXPECT_EQ(WinCount(), 0) << c.what;  // the window is gone
    }
}

TEST_F(Genwin, ListChooseButtonsAndHighlight) {
    ui->key(platform::vk::DOWN);
    ui->key(platform::vk::DOWN);
    ui->key(platform::vk::DOWN);
    ui->command(1502);  // pressing a button chooses it whatever is highlighted
    EXPECT_EQ(ListChoose(StrView("Pick one"), StrView("Alpha,Beta,'Gamma'"), 1, {-1, -1}), 3);
    // The first button is highlighted on opening, three Downs go to 1501, 1502 and wrap back to
    // 1500, and the command still chooses item 3.
    EXPECT_EQ(ui->highlightTrail, (std::vector<int>{1500, 1501, 1502, 1500}));
}

TEST_F(Genwin, ListChooseWindowHoldsOneButtonPerItem) {
    GenwinFake::Win seen;
    // The window is gone by the time ListChoose returns, so it is copied as the loop starts.
    ui->onLoop = [this, &seen] { seen = ui->windows[WinTop()]; };
    ui->key(platform::vk::ESCAPE);
    EXPECT_EQ(ListChoose(StrView("Choose a report"), StrView("Sales,'Stock, by store',Returns"), 1, {50, 60}), 0);
    EXPECT_EQ(seen.spec.title, "Choose a report");
    EXPECT_EQ(seen.spec.style, platform::WindowStyle::Dialog);
    EXPECT_EQ(seen.spec.position.x, 50);
    EXPECT_EQ(seen.spec.position.y, 60);
    EXPECT_TRUE(seen.shown);
    ASSERT_EQ(seen.order, (std::vector<int>{1500, 1501, 1502}));
    EXPECT_EQ(seen.controls[1501].spec.text, "Stock, by store");
    EXPECT_EQ(seen.focus, 1500);
    for (int id : seen.order) {  // every button inside the client area
        const platform::Rect r = seen.controls[id].spec.rect;
        EXPECT_GE(r.x, 0) << id;
        EXPECT_LE(r.x + r.width, seen.spec.client.width) << id;
        EXPECT_LE(r.y + r.height, seen.spec.client.height) << id;
        EXPECT_GE(r.width, 15 * 8) << id;  // the longest caption + 5 cells
    }
}

TEST_F(Genwin, ListChoosePlacedNextToTheFocusedControlWithFlag4) {
    const platform::WinHandle main = openMain();
    platform::ControlSpec edit;
    edit.kind = platform::ControlKind::Edit;
    edit.id = 2001;
    edit.rect = {200, 150, 80, 16};
    ASSERT_TRUE(ui->createControl(main, edit));
    // The main window's outer position as given to createWindow.
    const platform::Point at = ui->windows[main].spec.position;
    struct Case {
        std::uint16_t flags;
        bool focused;
        platform::Point expected;
    };
    // With flags 1 | 4 and a focused edit, the list opens at the edit's screen corner plus (100,
    // 60); otherwise it opens at the top window's position plus (100, 60).
    const Case cases[] = {
        {1 | 4, true, {at.x + 4 + 200 + 100, at.y + 26 + 150 + 60}},
        {1 | 4, false, {at.x + 100, at.y + 60}},  // no focused control: below the top window
        {1, true, {at.x + 100, at.y + 60}},
    };
    for (const Case& c : cases) {
        // Focus 0 leaves no focused control.
        ui->setFocus(main, c.focused ? 2001 : 0);
        platform::Point seen{};
        ui->onLoop = [this, &seen] { seen = ui->windows[WinTop()].spec.position; };
        ui->key(platform::vk::ESCAPE);
        EXPECT_EQ(ListChoose(StrView("Pick"), StrView("a,b"), c.flags, {-1, -1}), 0);
        EXPECT_EQ(seen.x, c.expected.x) << c.flags << c.focused;
        EXPECT_EQ(seen.y, c.expected.y) << c.flags << c.focused;
    }
}

TEST_F(Genwin, ListChooseOfManyItemsUsesColumns) {
    GenwinFake::Win seen;
    ui->onLoop = [this, &seen] { seen = ui->windows[WinTop()]; };
    ui->key(platform::vk::ESCAPE);
    EXPECT_EQ(ListChoose(StrView("Months"), StrView("Jan,Feb,Mar,Apr,May,Jun,Jul,Aug,Sep,Oct,Nov,Dec"), 1, {-1, -1}), 0);
    ASSERT_EQ(seen.order.size(), 12u);
    // 12 rows of 3 cells do not fit 25 rows: two columns of 6.
    EXPECT_EQ(seen.controls[1500].spec.rect.y, seen.controls[1501].spec.rect.y);
    EXPECT_LT(seen.controls[1500].spec.rect.x, seen.controls[1501].spec.rect.x);
    EXPECT_EQ(seen.controls[1502].spec.rect.x, seen.controls[1500].spec.rect.x);
    for (int id : seen.order) {
        const platform::Rect r = seen.controls[id].spec.rect;
        EXPECT_LE(r.x + r.width, seen.spec.client.width) << id;
        EXPECT_LE(r.y + r.height, seen.spec.client.height) << id;
    }
}

TEST_F(Genwin, ListChooseListBoxStyle) {
    const StrDesc items = StrView("Alpha,'Beta',Gamma");
    GenwinFake::Win seen;
    ui->onLoop = [this, &seen] {
        seen = ui->windows[WinTop()];
        // Runs before the double click is played, so the list reports row 1, which ListChoose
        // answers as 2.
        ui->setSelection(WinTop(), LIST_BOX_ID + 3, 1);  // the user selects the second row
    };
    ui->doubleClick(LIST_BOX_ID + 3);
    EXPECT_EQ(ListChoose(StrView("Pick"), items, 2, {-1, -1}), 2);
    const auto& list = seen.controls[LIST_BOX_ID + 3];
    EXPECT_EQ(list.spec.kind, platform::ControlKind::ListBox);
    EXPECT_EQ(list.spec.items, (std::vector<std::string>{"Alpha", "Beta", "Gamma"}));
    EXPECT_EQ(list.spec.itemHeight, 13);
    EXPECT_EQ(list.selection, 0);  // the first row selected at the start
    EXPECT_EQ(seen.focus, LIST_BOX_ID + 3);
    ui->key(platform::vk::RETURN);
    // onLoop still selects row 1, so Enter also answers 2.
    EXPECT_EQ(ListChoose(StrView("Pick"), items, 2, {-1, -1}), 2);
    ui->onLoop = nullptr;
    ui->key(platform::vk::ESCAPE);
    EXPECT_EQ(ListChoose(StrView("Pick"), items, 2, {-1, -1}), 0);
}

TEST_F(Genwin, ListChooseEmptyTitleAndNoWindows) {
    // An empty title answers 65535 without opening a window.
    EXPECT_EQ(ListChoose(StrView(""), StrView("a,b"), 0, {-1, -1}), 65535);
    EXPECT_TRUE(ui->windows.empty());
    useConsole();
    sysSet(SysVar::STAT, 5);
    // Without windows the list cannot be shown: it answers 0 and sets STAT to 0.
    EXPECT_EQ(ListChoose(StrView("Pick"), StrView("a,b"), 1, {-1, -1}), 0);
    EXPECT_EQ(sysGet(SysVar::STAT), 0);
}

TEST(ListChooseGrid, ColumnsDoubleWhileTheRowsDoNotFit) {
    struct Case {
        int count, screenRows, columns, rows;
    };
    // The column count doubles while rows * 3 cells exceed the screen rows: 9 items need 27 > 25
    // in one column, so 2 columns of 5; 17 go through 2 columns (9 rows, 27) to 4 columns of 5; 40
    // need 8 columns. A single item stays in 1 column even when 3 rows exceed 2, and 0 items give
    // 0 rows.
    const Case cases[] = {
        {3, 25, 1, 3}, {8, 25, 1, 8}, {9, 25, 2, 5}, {17, 25, 4, 5}, {40, 25, 8, 5}, {1, 2, 1, 1}, {0, 25, 1, 0},
    };
    for (const Case& c : cases) {
        ListGrid g = ListChooseGrid(c.count, c.screenRows);
        EXPECT_EQ(g.columns, c.columns) << c.count;
        EXPECT_EQ(g.rows, c.rows) << c.count;
    }
}

// --- Replay answers --------------------------------------------------------------

class GenwinReplay : public Genwin {
protected:
    testsupport::TempDir dir;
    // Writes the answer lines into the temporary folder and opens them as the replay source for
    // the calls that follow.
    void replay(const std::string& lines) {
        std::string p = dir.write("answers.txt", lines);
        ASSERT_EQ(ReplayOpen(StrView(p)), 0);
    }
};

TEST_F(GenwinReplay, ListChoiceAnswersTakeTheNextLine) {
    // Each call takes one line: "2" by number, 'Gamma' by quoted name (3), Beta by name (2). An
    // empty line, 0, the out-of-range 9 and the unknown delta all answer 0. "  3  " is trimmed to
    // 3, and the double-quoted name matches item 4.
    replay("2\r\n'Gamma'\r\nBeta\r\n\r\n0\r\n9\r\ndelta\r\n  3  \r\n\"Stock, by store\"\r\n");
    const StrDesc items = StrView("Alpha,Beta,'Gamma',\"Stock, by store\"");
    const std::uint16_t expected[] = {2, 3, 2, 0, 0, 0, 0, 3, 4};
    for (std::uint16_t e : expected) {
        EXPECT_EQ(ListChoose(StrView("Pick"), items, 1, {-1, -1}), e);
        EXPECT_EQ(sysGet(SysVar::STAT), e);
    }
    EXPECT_TRUE(ui->windows.empty());  // no window shown during replay
    // The file has ended: the question is asked again (Esc here).
    bool asked = false;
    // onLoop running proves a real window loop was started once the answers ran out.
    ui->onLoop = [&asked] { asked = true; };
    ui->key(platform::vk::ESCAPE);
    EXPECT_EQ(ListChoose(StrView("Pick"), items, 1, {-1, -1}), 0);
    EXPECT_TRUE(asked);
}

TEST_F(GenwinReplay, AnEmptyTitleReadsNoLine) {
    // The empty title leaves the "2" line unread, so the next call gets it.
    replay("2\r\n");
    EXPECT_EQ(ListChoose(StrView(""), StrView("a,b"), 0, {-1, -1}), 65535);
    EXPECT_EQ(ListChoose(StrView("t"), StrView("a,b"), 0, {-1, -1}), 2);
}

TEST_F(GenwinReplay, ChoiceMenuAndDialogsTakeTheirLine) {
    // The lines are used in call order whatever the kind of question: Beta for the menu, a path
    // for the open dialog, an empty line for the save dialog, a folder, then 3.
    replay("Beta\r\nC:\\DATA\\orders.txt\r\n\r\n\\home\\reports\r\n3\r\n");
    EXPECT_EQ(ChoiceMenu(StrView("Alpha,Beta"), {-1, -1}), 2);
    {
        StrScope s;
        EXPECT_EQ(show(FileDialog(false, 8)), "C:\\DATA\\orders.txt");
        EXPECT_EQ(show(FileDialog(true, 8)), "");
        EXPECT_EQ(show(FolderDialog(StrView("Where"), StrView(""))), "\\home\\reports");
    }
    EXPECT_EQ(ChoiceMenu(StrView("Alpha,Beta"), {-1, -1}), 0);  // 3 names no item
    // The replayed calls never reached the fake's dialog or popup.
    EXPECT_TRUE(ui->fileDialogs.empty());
    EXPECT_TRUE(ui->popupItems.empty());
}

// --- Choice menu ---------------------------------------------------------------

TEST_F(Genwin, ChoiceMenuAtThePointOrTheMouse) {
    // Row 1 of the popup is the second item, so ChoiceMenu answers 2; {-1, -1} opens the menu at
    // the fake's cursor.
    ui->popupAnswer = 1;
    EXPECT_EQ(ChoiceMenu(StrView("Open,'Save as',Close"), {-1, -1}), 2);
    EXPECT_EQ(ui->popupItems, (std::vector<std::string>{"Open", "Save as", "Close"}));
    EXPECT_EQ(ui->popupAt.x, 300);
    EXPECT_EQ(ui->popupAt.y, 200);
    ui->popupAnswer = -1;
    EXPECT_EQ(ChoiceMenu(StrView("Open,Close"), {10, 20}), 0);
    EXPECT_EQ(ui->popupAt.x, 10);
    EXPECT_EQ(ui->popupAt.y, 20);
    useConsole();
    // The console backend has no menu and answers 0.
    EXPECT_EQ(ChoiceMenu(StrView("Open,Close"), {10, 20}), 0);
}

// --- File dialogs -----------------------------------------------------------------

TEST_F(Genwin, FileDialogKindsFiltersAndDefaultNames) {
    ASSERT_EQ(EnvSet(envstr::APNAME, StrView("TRW01:Trendor")), 0);
    struct Case {
        std::uint16_t flags;
        const char* name;
        const char* ext;
        std::vector<std::pair<std::string, std::string>> filters;
    };
    const std::pair<std::string, std::string> all{"All Files (*.*)", "*.*"};
    const Case cases[] = {
        {7, "*.PDF", "PDF", {{"PDF Files (*.PDF)", "*.PDF"}, all}},
        {1, "??DICC.DAT", "DAT", {{"FileStruct Files (*.DAT)", "*.DAT"}, all}},
        {1 | 64, "TRDICC.DAT", "DAT", {{"FileStruct Files (*.DAT)", "*.DAT"}, all}},
        {6, "??MENU.PPN", "PPN", {{"Menu Files (*.PPN)", "*.PPN"}, all}},
        {6 | 64 | 128, "TRMENU.PPN", "PPN", {{"Menu Files (*.PPN)", "*.PPN"}, all}},
        {2, "*.PAN", "PAN", {{"Screen Files (*.PAN)", "*.PAN"}, all}},
        {3, "*.PDC", "PDC", {{"Print Document Files (*.PDC)", "*.PDC"}, all}},
        {4, "*.PRX", "PRX", {{"Script Files (*.PRX)", "*.PRX"}, all}},
        {5, "*.VKA", "VKA", {{"AppSelect Files (*.VKA)", "*.VKA"}, all}},
        {8, "*.TXT", "TXT", {{"Text Files (*.TXT)", "*.TXT"}, all}},
        {10, "*.DAT", "DAT", {{"FileStruct Files (*.DAT)", "*.DAT"}, all}},
        {9, "*.*", "", {all}},
        {0, "*.*", "", {all}},
        {11, "*.*", "", {all}},
    };
    for (const Case& c : cases) {
        for (bool save : {false, true}) {
            platform::FileDialogSpec s = FileDialogSpecOf(save, c.flags);
            EXPECT_EQ(s.save, save);
            EXPECT_EQ(s.defaultName, c.name) << c.flags;
            EXPECT_EQ(s.defaultExt, save ? c.ext : "") << c.flags;
            ASSERT_EQ(s.filters.size(), c.filters.size()) << c.flags;
            for (std::size_t i = 0; i < c.filters.size(); ++i) {
                EXPECT_EQ(s.filters[i].title, c.filters[i].first) << c.flags;
                EXPECT_EQ(s.filters[i].patterns, c.filters[i].second) << c.flags;
            }
        }
    }
}

TEST_F(Genwin, FileDialogAnswersAndRestoresTheFolderWithFlag128) {
    testsupport::TempDir dir;
    std::filesystem::create_directory(dir.path() / "elsewhere");
    const auto start = std::filesystem::current_path();
    // The fake moves the folder while its dialog is open.
    ui->moveTo = (dir.path() / "elsewhere").string();
    ui->fileAnswer = "/tmp/report.pdf";
    {
        StrScope s;
        EXPECT_EQ(show(FileDialog(false, 7)), "/tmp/report.pdf");
        ASSERT_EQ(ui->fileDialogs.size(), 1u);
        EXPECT_EQ(ui->fileDialogs[0].filters.front().title, "PDF Files (*.PDF)");
    }
    EXPECT_EQ(std::filesystem::current_path(), dir.path() / "elsewhere");  // without 128 the folder stays
    // The folder is put back by hand so the second call starts from the same place.
    std::filesystem::current_path(start);
    ui->fileAnswer.clear();
    {
        StrScope s;
        EXPECT_EQ(show(FileDialog(true, 7 | 128)), "");  // cancelled
    }
    // With 128 the caller restores the folder even when the dialog is cancelled.
    EXPECT_EQ(std::filesystem::current_path(), start);
    useConsole();
    StrScope s;
    EXPECT_EQ(show(FileDialog(false, 7)), "");
    EXPECT_EQ(show(FolderDialog(StrView("t"), StrView(""))), "");
}

// --- Button grid -------------------------------------------------------------------

TEST(ButtonGridLayout, Geometry) {
    // The same 8 x 16 cell that the fake's font metrics give.
    const platform::Size cell{8, 16};
    struct Case {
        const char* what;
        int count, longest, columns, height;
        unsigned flags;
        platform::Size client;
        ScreenLayout layout;
        int width, rowsHeight, gapX, gapY, firstX, firstY;
        platform::Rect last;  // the last button
    };
    const ScreenLayout plain{};
    const ScreenLayout margins{80, 25, 2, 1, 0, 0};
    // Traced: in "spread", each button is (10 + 5) * 8 = 120 wide, and the 400 - 240 = 160 left
    // over makes gaps of 80 with the first column at 40. The last button, in column 1 and row 1,
    // is at x = 40 + 120 + 80 = 240 and y = 3 + 32 + 6 = 41. In "narrow", three buttons of 200
    // would need 600, so the width becomes (320 - 20) / 3 = 100. In "low", 10 rows become (128 -
    // 2) / 10 = 12 high, putting the last at y = 3 + 9 * 18 = 165.
    const Case cases[] = {
        // One column: 3/4 of the width at least, centred by the spreading gap.
        {"one column", 3, 5, 1, 0, 3, {400, 300}, plain, 300, 32, 100, 6, 50, 3, {50, 79, 300, 32}},
        // Two columns of (10 + 5) cells spread over 400 pixels.
        {"spread", 4, 10, 2, 0, 3, {400, 300}, plain, 120, 32, 80, 6, 40, 3, {240, 41, 120, 32}},
        // Without spreading: 6 pixels apart, from half a gap in.
        {"packed", 4, 10, 2, 0, 1, {400, 300}, plain, 120, 32, 6, 6, 3, 3, {129, 41, 120, 32}},
        // Without flag 1 the rows spread over the height.
        {"rows spread", 2, 10, 1, 20, 2, {400, 200}, plain, 300, 20, 100, 80, 50, 40, {50, 140, 300, 20}},
        // Too narrow: (area - area/16) / columns.
        {"narrow", 3, 20, 3, 0, 3, {320, 300}, plain, 100, 32, 6, 6, 3, 3, {215, 3, 100, 32}},
        // Too low: (area - area/64) / rows.
        {"low", 10, 4, 1, 0, 1, {200, 128}, plain, 150, 12, 6, 6, 3, 3, {3, 165, 150, 12}},
        // One row with flag 8: as many columns as captions.
        {"one row", 3, 4, 1, 24, 8 | 2, {600, 100}, plain, 72, 24, 128, 76, 64, 38, {464, 38, 72, 24}},
        // The layout's margins are skipped (flag 4: not the left one).
        {"margins", 1, 5, 1, 0, 1, {400, 300}, margins, 288, 32, 6, 6, 19, 19, {19, 19, 288, 32}},
        {"no left margin", 1, 5, 1, 0, 1 | 4, {400, 300}, margins, 300, 32, 6, 6, 3, 19, {3, 19, 300, 32}},
    };
    for (const Case& c : cases) {
        GridGeometry g = ButtonGridLayout(c.count, c.longest, c.columns, c.height, c.flags, c.client, cell, c.layout);
        EXPECT_EQ(g.width, c.width) << c.what;
        EXPECT_EQ(g.height, c.rowsHeight) << c.what;
        EXPECT_EQ(g.gapX, c.gapX) << c.what;
        EXPECT_EQ(g.gapY, c.gapY) << c.what;
        EXPECT_EQ(g.first.x, c.firstX) << c.what;
        EXPECT_EQ(g.first.y, c.firstY) << c.what;
        // The rectangle for index count - 1 checks that the column and row stepping agrees with
        // the first position and the gaps.
        platform::Rect r = ButtonGridRect(g, c.count - 1);
        EXPECT_EQ(r.x, c.last.x) << c.what;
        EXPECT_EQ(r.y, c.last.y) << c.what;
        EXPECT_EQ(r.width, c.last.width) << c.what;
        EXPECT_EQ(r.height, c.last.height) << c.what;
    }
}

TEST_F(Genwin, ButtonGridCreatesButtonsWithIdentifiersAndSuffixes) {
    const platform::WinHandle h = openMain();
    // "/#77" gives that button id 77 and is cut from its caption. The other buttons take base +
    // index, so 1501 goes unused. The quotes keep "Print, all" as a single caption.
    ASSERT_EQ(ButtonGrid(h, StrView("New,Open/#77,'Print, all',Quit"), 1500, 2, 0, gridflag::DEFAULT), 0);
    const auto& w = ui->windows[h];
    EXPECT_EQ(w.order, (std::vector<int>{1500, 77, 1502, 1503}));
    EXPECT_EQ(ui->control(h, 77)->spec.text, "Open");
    EXPECT_EQ(ui->control(h, 1502)->spec.text, "Print, all");
    EXPECT_EQ(ui->control(h, 1500)->spec.kind, platform::ControlKind::Button);
    // The same geometry as the layout gives (cell 8 x 16 from the fake's font).
    GridGeometry g = ButtonGridLayout(4, 10, 2, 0, gridflag::DEFAULT, {640, 400}, {8, 16}, ScreenLayout{});
    platform::Rect r = ButtonGridRect(g, 3);
    EXPECT_EQ(ui->control(h, 1503)->spec.rect.x, r.x);
    EXPECT_EQ(ui->control(h, 1503)->spec.rect.y, r.y);
    // Window 99 does not exist in the fake, so its controls cannot be made; an empty list creates
    // nothing and succeeds.
    EXPECT_EQ(ButtonGrid(99, StrView("A"), 1, 1, 0, 3), err::WINCONTROLERROR);
    EXPECT_EQ(ButtonGrid(h, StrView(""), 1, 1, 0, 3), 0);
}

TEST_F(Genwin, ImageButtonsNameAnExistingPicture) {
    testsupport::TempDir dir;
    dir.write("LOGO.bmp", "BM");
    const platform::WinHandle h = openMain();
    ASSERT_EQ(ButtonGrid(h, StrView("LOGO,Other"), 10, 1, 0, 3), 0);
    EXPECT_EQ(ui->control(h, 10)->spec.kind, platform::ControlKind::Button);  // bit 32 off
    // Clearing the controls leaves the lookups below only the second grid's buttons.
    ui->windows[h].controls.clear();
    // Bit 32 of SYSCOMPAT makes a caption that names an existing picture file show that picture.
    sysFlag(SysVar::SYSCOMPAT, 32, true);
    ASSERT_EQ(ButtonGrid(h, StrView("LOGO,Other"), 10, 1, 0, 3), 0);
    // Still a button (it sends its command), showing the picture.
    EXPECT_EQ(ui->control(h, 10)->spec.kind, platform::ControlKind::Button);
    EXPECT_EQ(ui->control(h, 10)->spec.image, "LOGO.bmp");
    EXPECT_EQ(ui->control(h, 10)->spec.text, "LOGO");
    EXPECT_EQ(ui->control(h, 11)->spec.image, "");
}

TEST_F(Genwin, MessagePanelIsAPanelControl) {
    const platform::WinHandle h = openMain();
    // The panel takes the text as one string, line break included.
    ASSERT_EQ(MessagePanel(h, 900, {10, 10, 200, 60}, StrView("Please wait\r\nloading")), 0);
    EXPECT_EQ(ui->control(h, 900)->spec.kind, platform::ControlKind::Panel);
    EXPECT_TRUE(MessagePanelSet(h, 900, StrView("Done")));
    EXPECT_EQ(ui->control(h, 900)->spec.text, "Done");
    // An unknown window gives the same control error as ButtonGrid.
    EXPECT_EQ(MessagePanel(99, 900, {}, StrView("x")), err::WINCONTROLERROR);
}

}  // namespace
}  // namespace rt
