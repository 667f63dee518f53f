// The statistics view over a recording painter: colours, scaling, labels,
// legend and frame as drawn; the checks of the arrays; the window's keys
// and menu over a small fake window system; the CSV numbers and the
// unattended save.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "core/errors.h"
#include "core/strstack.h"
#include "lang/varstore.h"
#include "platform/platform.h"
#include "reports/chart.h"
#include "shell/replay.h"
#include "shell/winstack.h"
#include "tests/support/runtime_fixture.h"

namespace rt {
namespace {

using platform::Point;
using platform::Rgb;

// A painter that keeps what is drawn; text cells are 8 x 16 (7 + 1, 13 + 3).
class Recorder final : public platform::Painter {
public:
    struct Line { Point a, b; int width; Rgb colour; };
    struct Poly { std::vector<Point> points; int width; Rgb colour; };
    struct Text { Point at; std::string text; Rgb colour; };
    struct Fill { platform::Rect r; Rgb colour; };
    // Each draw call is appended in call order, so tests read series by position: polys[0] is the
    // first array's line, and texts are scanned in the order the chart drew them.
    std::vector<Line> lines;
    std::vector<Poly> polys;
    std::vector<Text> texts;
    std::vector<Fill> fills;
    platform::Size size;

    explicit Recorder(platform::Size s) : size(s) {}
    platform::Size surfaceSize() const override { return size; }
    // The fake backend reports the same 7 x 13 font metrics, so layout done through either agrees
    // with the 8-pixel characters and 16-pixel rows the tests compute.
    platform::TextMetrics textMetrics() const override { return {7, 13}; }
    void fillRect(const platform::Rect& r, Rgb c) override { fills.push_back({r, c}); }
    void line(Point a, Point b, int w, Rgb c) override { lines.push_back({a, b, w, c}); }
    void polyline(const std::vector<Point>& p, int w, Rgb c) override { polys.push_back({p, w, c}); }
    void text(Point at, std::string_view t, Rgb c) override { texts.push_back({at, std::string(t), c}); }

    // Returns the first text drawn with exactly this content, or nullptr; tests that expect a
    // label to be absent compare against nullptr.
    const Text* findText(const std::string& t) const {
        for (const Text& x : texts)
            if (x.text == t) return &x;
        return nullptr;
    }
};

// Expected pen colours for series positions 1, 2, 3, 10 and 11 in the colour test.
constexpr Rgb kBlue{0, 0, 255}, kGreen{0, 255, 0}, kRed{255, 0, 0}, kWhite{255, 255, 255}, kBlack{0, 0, 0};

// A window system with canvases: it paints a canvas when the loop starts and
// then plays its script of events through the window layer.
class ChartFake final : public platform::Backend {
public:
    // Handles come from `next`, which starts at 1, so 0 never names a window; runUntil treats a
    // scripted event with window 0 as aimed at the top window.
    std::map<platform::WinHandle, platform::WindowSpec> windows;
    // destroyWindow erases the canvas together with the window, so a closed chart is never painted
    // again.
    std::map<platform::WinHandle, platform::PaintFn> canvases;
    platform::WinHandle next = 1;
    std::deque<platform::Event> script;
    std::vector<std::string> popupItems;
    // Index that popupMenu hands back; the menu test uses 0, 1 and 2 for the items Exit, Print and
    // Save.
    int popupAnswer = -1;
    // Path returned by every file dialog; each dialog's spec is kept in fileDialogs so tests can
    // check save mode and filters.
    std::string fileAnswer;
    std::vector<platform::FileDialogSpec> fileDialogs;
    // printed counts printPage calls and painted counts canvas paints in runUntil.
    int printed = 0;
    int painted = 0;
    std::vector<std::string> rendered;

    const char* name() const override { return "chart-fake"; }
    platform::Answer messageBox(std::string_view, std::string_view, unsigned) override { return platform::Answer::Ok; }
    // Reports a main window whenever any window is open.
    bool hasMainWindow() const override { return !windows.empty(); }
    // Both pumping calls do nothing because every event comes from `script` inside runUntil.
    void discardPendingEvents() override {}
    void pumpEvents() override {}
    platform::FontMetrics systemFontMetrics() const override { return {7, 13}; }
    platform::FontMetrics fontMetrics(const platform::FontSpec&) const override { return {7, 13}; }
    bool windowsAvailable() const override { return true; }
    platform::Rect workArea() const override { return {0, 0, 1000, 700}; }
    platform::Size frameExtra(platform::WindowStyle, bool) const override { return {8, 30}; }
    // Stores the spec and returns the current handle before incrementing, so the first window gets
    // 1.
    platform::WinHandle createWindow(const platform::WindowSpec& spec) override {
        windows[next] = spec;
        return next++;
    }
    void destroyWindow(platform::WinHandle w) override {
        windows.erase(w);
        canvases.erase(w);
    }
    // An unknown handle gives an empty Size rather than failing.
    platform::Size clientSize(platform::WinHandle w) const override {
        auto it = windows.find(w);
        return it == windows.end() ? platform::Size{} : it->second.client;
    }
    // Refuses a canvas for a handle it never created, returning false.
    bool setCanvas(platform::WinHandle w, platform::PaintFn paint) override {
        if (!windows.count(w)) return false;
        canvases[w] = std::move(paint);
        return true;
    }
    // Paints every registered canvas once before any event, then feeds scripted events one at a
    // time until `done` answers true or the script runs out. If the script ends first, it returns
    // with the window still open; tests then call WinLayerReset.
    void runUntil(const std::function<bool()>& done) override {
        for (auto& [w, paint] : canvases) {
            // A fresh Recorder sized to the window's client area; its drawing is dropped, and only
            // `painted` shows that painting happened.
            Recorder r(windows[w].client);
            paint(r);
            ++painted;
        }
        while (!done() && !script.empty()) {
            platform::Event ev = script.front();
            script.pop_front();
            if (!ev.window) ev.window = WinTop();
            WinDispatch(ev);
        }
    }
    // Records the offered items so tests can check their order, then returns the preset answer.
    int popupMenu(const std::vector<std::string>& items, Point) override {
        popupItems = items;
        return popupAnswer;
    }
    std::string fileDialog(const platform::FileDialogSpec& spec) override {
        fileDialogs.push_back(spec);
        return fileAnswer;
    }
    // Counts the request and reports success without calling the paint function.
    platform::PrintResult printPage(std::string_view, const platform::PaintFn&) override {
        ++printed;
        return platform::PrintResult::Printed;
    }
};

class Chart : public testsupport::RuntimeTest {
protected:
    // The variable store is started after the runtime; the ASSERT stops the test if it fails.
    void SetUp() override {
        RuntimeTest::SetUp();
        ASSERT_EQ(varInit(), 0);
    }
    // Closes any replay file and clears the window layer before reinstalling the console backend,
    // so a fake installed by a test does not survive into the next one; variables shut down before
    // the runtime.
    void TearDown() override {
        ReplayClose();
        WinLayerReset();
        platform::install(platform::makeConsoleBackend());
        varShutdown();
        RuntimeTest::TearDown();
    }
    // A number array holding `values` (whole numbers, scaled by _PRECIS).
    static void makeArray(const std::string& name, const std::vector<std::int64_t>& values, bool raw = false) {
        // The extent is the highest index, size - 1, in scaled units, so three values give indices
        // 0 to 2.
        VarArg extent;
        extent.num = static_cast<std::int64_t>(values.size() - 1) * numScale();
        ASSERT_EQ(arrayCreate(StrView(name), &extent, 1), 0) << name;
        for (std::size_t i = 0; i < values.size(); ++i) {
            // Each element gets its own string-stack scope, so the pushed number is released after
            // arraySet copies it from the top.
            StrScope scope;
            VarArg index;
            index.num = static_cast<std::int64_t>(i) * numScale();
            // With `raw` the value is stored as given; otherwise it is a whole number, so 100
            // becomes 100 * numScale().
            ASSERT_EQ(numPush(raw ? values[i] : values[i] * numScale()), 0);
            ASSERT_EQ(arraySet(StrView(name), &index, 1, StrTop()), 0);
        }
    }
    // Calls chartBuild on a 1000 x 600 surface with the title "Sales", passing legend, options,
    // labels and arrays in that order and discarding the placement.
    ErrCode build(const std::string& arrays, std::uint16_t flags, std::int32_t points, ChartSpec& spec,
                  const std::string& labels = "", const std::string& legend = "", const std::string& options = "") {
        texts_.push_back(arrays);
        texts_.push_back(labels);
        texts_.push_back(legend);
        texts_.push_back(options);
        // n - 4 to n - 1 are the four texts just pushed: arrays, labels, legend, options.
        const std::size_t n = texts_.size();
        ChartPlacement place;
        return chartBuild(StrView("Sales"), StrView(texts_[n - 2]), StrView(texts_[n - 1]), StrView(texts_[n - 3]),
                          StrView(texts_[n - 4]), flags, points, {1000, 600}, spec, place);
    }
    // Holds every text given to chartBuild for the whole test; push_back on a deque leaves earlier
    // strings where they are, so views into them stay valid.
    std::deque<std::string> texts_;
};

// Plot of a 1000 x 600 surface with the default margins: 100, 30 - 980, 570.
constexpr int L = 100, T = 30, R = 980, B = 570;

// Eleven three-point series S1# to S11#, where Sn# holds n, n + 1 and n + 2; each is drawn as one
// polyline with the default pen width of 3.
TEST_F(Chart, SeriesTakeTheColourOfTheirPositionAndTheEleventhIsWhite) {
    std::string names;
    for (int i = 1; i <= 11; ++i) {
        makeArray("S" + std::to_string(i) + "#", {i, i + 1, i + 2});
        names += (i > 1 ? "," : "") + std::string("S") + std::to_string(i) + "#";
    }
    ChartSpec spec;
    // A point count of -1 lets the arrays set it: three elements give three points per line.
    ASSERT_EQ(build(names, 0, -1, spec), 0);
    Recorder r({1000, 600});
    paintChart(r, spec);
    ASSERT_EQ(r.polys.size(), 11u);
    EXPECT_EQ(r.polys[0].colour, kBlue);
    EXPECT_EQ(r.polys[1].colour, kGreen);
    EXPECT_EQ(r.polys[2].colour, kRed);
    EXPECT_EQ(r.polys[9].colour, kBlack);
    EXPECT_EQ(r.polys[10].colour, kWhite);
    for (const auto& p : r.polys) EXPECT_EQ(p.width, 3);
    EXPECT_EQ(r.polys[0].points.size(), 3u);
}

// Three points over 880 pixels put the middle one at 100 + 440 = 540. Without ZERO_BASED, yMin is
// the lowest value, 100 whole, so 100 sits on the bottom edge.
TEST_F(Chart, ZeroBasedAxisStartsAtZeroOtherwiseTheLowestValueLiesOnTheBottom) {
    makeArray("V#", {100, 300, 500});
    struct Case { std::uint16_t flags; int yOf100, yOf500; };
    // Zero-based: 500 at the top, 100 at 570 - 100 * 540 / 500.
    const Case cases[] = {{chartflag::ZERO_BASED, B - 108, T}, {0, B, T}};
    for (const Case& c : cases) {
        ChartSpec spec;
        ASSERT_EQ(build("V#", c.flags, 3, spec), 0);
        Recorder r({1000, 600});
        paintChart(r, spec);
        ASSERT_EQ(r.polys.size(), 1u);
        const auto& p = r.polys[0].points;
        EXPECT_EQ(p[0].y, c.yOf100) << c.flags;
        EXPECT_EQ(p[2].y, c.yOf500) << c.flags;
        EXPECT_EQ(p[0].x, L);
        EXPECT_EQ(p[1].x, L + (R - L) / 2);
        EXPECT_EQ(p[2].x, R);
        EXPECT_EQ(spec.yMin, c.flags ? 0 : 100 * numScale());
    }
}

// On a 300 x 400 surface the bottom edge is 400 - 20 = 380 and labels sit a quarter row below it,
// at 384. v[3] = 9 gives the values a range.
TEST_F(Chart, CrowdedLabelsAreSkippedButEveryPointHasItsTick) {
    std::vector<std::int64_t> v(12, 5);
    v[3] = 9;
    makeArray("M#", v);
    const std::string labels = "January,February,March,April,May,June,July,August,September,October,November,December";
    ChartSpec spec;
    ASSERT_EQ(build("M#", 0, 12, spec, labels), 0);
    Recorder r({300, 400});
    paintChart(r, spec);
    const int bottom = 400 - 5 * 400 / 100;
    std::vector<std::string> drawn;
    for (const auto& t : r.texts)
        if (t.at.y == bottom + 16 / 4) drawn.push_back(t.text);
    ASSERT_FALSE(drawn.empty());
    EXPECT_LT(drawn.size(), 12u);
    EXPECT_EQ(drawn.front(), "January");
    // Drawn labels never overlap: each starts 2 pixels or more after the last.
    int lastEnd = -1000;
    for (const auto& t : r.texts) {
        if (t.at.y != bottom + 4) continue;
        EXPECT_GE(t.at.x, lastEnd + 2) << t.text;
        // Characters are 8 pixels wide, so "January" drawn at x ends at x + 56.
        lastEnd = t.at.x + static_cast<int>(t.text.size()) * 8;
    }
    // Twelve points give 11 ticks, each a 16-pixel vertical line rising from the bottom edge. The
    // search starts at the second point, so every tick must share an x with some point after the
    // first.
    int ticks = 0;
    const auto& pts = r.polys.at(0).points;
    for (const auto& l : r.lines)
        if (l.a.y == bottom && l.b.y == bottom - 16 && l.a.x == l.b.x) {
            EXPECT_NE(std::find_if(pts.begin() + 1, pts.end(), [&](Point p) { return p.x == l.a.x; }), pts.end());
            ++ticks;
        }
    EXPECT_EQ(ticks, 11);
}

// One point is drawn at x 0, while three points start at the left edge 100. Equal values give no
// range, and every y is 570 - 30 = 540.
TEST_F(Chart, ASinglePointLiesAtXZeroAndEqualValuesAtBottomMinusTop) {
    makeArray("P#", {7, 7, 7});
    struct Case { std::int32_t points; int x0; };
    const Case cases[] = {{1, 0}, {3, L}};
    for (const Case& c : cases) {
        ChartSpec spec;
        ASSERT_EQ(build("P#", 0, c.points, spec), 0);
        Recorder r({1000, 600});
        paintChart(r, spec);
        const auto& p = r.polys.at(0).points;
        ASSERT_EQ(p.size(), static_cast<std::size_t>(c.points));
        EXPECT_EQ(p[0].x, c.x0);
        for (Point pt : p) EXPECT_EQ(pt.y, B - T);
    }
}

// Label "0.00" has 4 characters, so it starts at 100 - 8 - 32 = 60. Steps of 4166 from 0 reach 24
// x 4166 = 99984 within the range, which with 0 makes the 25 ticks counted below.
TEST_F(Chart, YLabelsStepThroughTheRangeWithTheNumberMask) {
    makeArray("Y#", {0, 1000, 250});
    ChartSpec spec;
    ASSERT_EQ(build("Y#", chartflag::ZERO_BASED, 3, spec), 0);
    Recorder r({1000, 600});
    paintChart(r, spec);
    // Range 100000 raw units halved to 24 steps of 4166 (16-pixel text rows on 540 pixels).
    const Recorder::Text* zero = r.findText("0.00");
    const Recorder::Text* first = r.findText("41.66");
    ASSERT_NE(zero, nullptr);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(zero->at.x + 4 * 8, L - 8);  // right end one character left of the plot
    EXPECT_EQ(zero->at.y, B - 8);           // centred on its value's y
    EXPECT_NE(r.findText("999.84"), nullptr);   // 24 x 4166
    EXPECT_EQ(r.findText("1,041.50"), nullptr); // 25 x 4166 is beyond the largest value
    int ticks = 0;
    for (const auto& l : r.lines)
        if (l.a.x == L && l.b.x == L + 16 && l.a.y == l.b.y) ++ticks;
    EXPECT_EQ(ticks, 25);

    // A range of a few raw units gives an interval of 0: no labels at all.
    makeArray("Z#", {0, 3}, true);
    ChartSpec tiny;
    ASSERT_EQ(build("Z#", 0, 2, tiny), 0);
    Recorder t({1000, 600});
    paintChart(t, tiny);
    for (const auto& l : t.lines) EXPECT_FALSE(l.a.x == L && l.b.x == L + 16 && l.a.y == l.b.y);
}

// big is half of INT64_MAX, so the values span nearly the whole int64 range. The lowest must land
// on the bottom edge, the highest on the top, 0 within a pixel of the middle, and big - 1 inside
// the plot.
TEST_F(Chart, HugeValuesScaleWithoutOverflow) {
    const std::int64_t big = INT64_MAX / 2;
    makeArray("H#", {-big, 0, big, big - 1}, true);
    ChartSpec spec;
    ASSERT_EQ(build("H#", 0, 4, spec), 0);
    Recorder r({1000, 600});
    paintChart(r, spec);
    const auto& p = r.polys.at(0).points;
    EXPECT_EQ(p[0].y, B);
    EXPECT_EQ(p[2].y, T);
    EXPECT_NEAR(p[1].y, (T + B) / 2, 1);
    for (Point pt : p) {
        EXPECT_GE(pt.y, T);
        EXPECT_LE(pt.y, B);
    }
}

// Cases by flag value: 0 draws the left and bottom edges in black on a filled background;
// FULL_FRAME draws all four; 4 draws the two edges in white; 6 draws them in black with no fill.
// Legend entries start at x 100, y 8, and each following one is placed 8 x (name length + 3)
// further right. Quotes around 'South' are not drawn, and each entry takes its series' colour.
TEST_F(Chart, FrameLegendAndBackgroundFollowTheFlagsAndMargins) {
    makeArray("A#", {1, 2});
    makeArray("B#", {2, 1});
    struct Case { std::uint16_t flags; std::size_t frameSides; bool filled; Rgb ink; };
    const Case cases[] = {
        {0, 2, true, kBlack}, {chartflag::FULL_FRAME, 4, true, kBlack}, {4, 2, true, kWhite}, {6, 2, false, kBlack}};
    for (const Case& c : cases) {
        ChartSpec spec;
        ASSERT_EQ(build("A#,B#", c.flags, 2, spec, "", "North,'South'"), 0);
        Recorder r({1000, 600});
        paintChart(r, spec);
        std::size_t sides = 0;
        for (const auto& l : r.lines) {
            // Matches the left edge, the bottom edge, a top edge ending at R, and a vertical right
            // edge at R.
            if ((l.a.x == L && l.b.x == L && l.a.y == T && l.b.y == B) || (l.a.y == B && l.b.y == B && l.a.x == L && l.b.x == R) ||
                (l.a.y == T && l.b.y == T && l.b.x == R) || (l.a.x == R && l.b.x == R)) {
                ++sides;
                EXPECT_EQ(l.colour, c.ink);
            }
        }
        EXPECT_EQ(sides, c.frameSides) << c.flags;
        EXPECT_EQ(!r.fills.empty(), c.filled) << c.flags;
        const auto* north = r.findText("North");
        const auto* south = r.findText("South");
        ASSERT_TRUE(north && south);
        EXPECT_EQ(north->at.x, 100);
        EXPECT_EQ(north->at.y, 8);
        EXPECT_EQ(south->at.x, 100 + 8 * (5 + 3));
        EXPECT_EQ(south->at.y, 8);
        EXPECT_EQ(north->colour, kBlue);
        EXPECT_EQ(south->colour, kGreen);
    }
}

// A missing array or a two-dimensional one fails with the array's name as detail, but X_PAIRS
// accepts the two-dimensional array. An empty array list or a point count of 0 fails with the
// title "Sales". A count of -1 succeeds.
TEST_F(Chart, BadArraysAndEmptyChartsAnswer163WithTheName) {
    makeArray("OK#", {1, 2, 3});
    {
        VarArg dims[2];
        dims[0].num = 2 * numScale();
        dims[1].num = 1 * numScale();
        ASSERT_EQ(arrayCreate(StrView("TWO#"), dims, 2), 0);
    }
    struct Case { std::string arrays; std::uint16_t flags; std::int32_t points; std::string detail; ErrCode code; };
    const Case cases[] = {
        {"OK#,MISSING#", 0, 3, "MISSING#", err::BADINPUTDATA},
        {"TWO#", 0, 3, "TWO#", err::BADINPUTDATA},
        {"TWO#", chartflag::X_PAIRS, 3, "", 0},
        {"", 0, 3, "Sales", err::BADINPUTDATA},
        {"OK#", 0, 0, "Sales", err::BADINPUTDATA},
        {"OK#", 0, -1, "", 0},
    };
    for (const Case& c : cases) {
        ErrorDetailClear();
        ChartSpec spec;
        EXPECT_EQ(build(c.arrays, c.flags, c.points, spec), c.code) << c.arrays;
        if (c.code) {
            // The detail is checked only for failing cases; ErrorDetailClear before each build
            // keeps details from mixing between cases.
            EXPECT_EQ(ErrorDetailGet().str(), c.detail) << c.arrays;
        }
    }
    // With a window backend installed, showStatistics reports the same error for a missing array.
    platform::install(std::make_unique<ChartFake>());
    EXPECT_EQ(showStatistics(StrView("T"), StrView(""), StrView(""), StrView(""), StrView("NOPE#"), 0, -1),
              err::BADINPUTDATA);
}

// Pairs are (4, 0), (8, 5) and (6, 10), giving 6 elements / 2 = 3 points. X 5 of a largest X of 10
// lands at 100 + 440 = 540. Value 8 is highest and reaches the top; 4 is lowest and lies on the
// bottom.
TEST_F(Chart, PointsAsValueAndXPairs) {
    // Pairs (value, X): X 0, 5, 10 spread over the plot by the largest X.
    makeArray("XY#", {4, 0, 8, 5, 6, 10});
    ChartSpec spec;
    ASSERT_EQ(build("XY#", chartflag::X_PAIRS, -1, spec), 0);
    EXPECT_EQ(spec.pointCount, 3);
    Recorder r({1000, 600});
    paintChart(r, spec);
    const auto& p = r.polys.at(0).points;
    EXPECT_EQ(p[0].x, L);
    EXPECT_EQ(p[1].x, L + 5 * (R - L) / 10);
    EXPECT_EQ(p[2].x, R);
    EXPECT_EQ(p[1].y, T);
    EXPECT_EQ(p[0].y, B);
}

TEST_F(Chart, OptionsSetPenWindowSizeAndMargins) {
    makeArray("A#", {1, 2});
    ChartSpec spec;
    ChartPlacement place;
    // PENWID sets the pen width, and SCRWID with SCRHIG sets the client size. With a size given,
    // position.x comes back -1, and the margins come back 0, 5 and 5 as checked below.
    ASSERT_EQ(chartBuild(StrView("T"), StrView(""), StrView("PENWID=5 SCRWID=640,0,5 SCRHIG=480"), StrView(""),
                         StrView("A#"), 0, 2, {1000, 600}, spec, place), 0);
    EXPECT_EQ(spec.pens.at(0).width, 5);
    EXPECT_EQ(place.client.width, 640);
    EXPECT_EQ(place.client.height, 480);
    EXPECT_EQ(place.position.x, -1);
    EXPECT_EQ(spec.marginLeft, 0);
    EXPECT_EQ(spec.marginRight, 5);
    EXPECT_EQ(spec.marginTop, 5);
    // The same spec and placement are reused; without options, the pen width returns to 3, the
    // client width takes the 1000-pixel surface width, and the position is 0, 0.
    ASSERT_EQ(chartBuild(StrView("T"), StrView(""), StrView(""), StrView(""), StrView("A#"), 0, 2, {1000, 600}, spec,
                         place), 0);
    EXPECT_EQ(spec.pens.at(0).width, 3);
    EXPECT_EQ(place.client.width, 1000);
    EXPECT_EQ(place.position.x, 0);
    EXPECT_EQ(place.position.y, 0);
}

TEST_F(Chart, EscClosesTheWindowAndTheCallReturns0) {
    makeArray("A#", {1, 2, 3});
    auto fake = std::make_unique<ChartFake>();
    ChartFake* ui = fake.get();
    platform::install(std::move(fake));
    // A key event with window 0, so runUntil sends it to the top window.
    ui->script.push_back({platform::EventKind::Key, 0, 0, platform::vk::ESCAPE, false, false});
    EXPECT_EQ(showStatistics(StrView("Monthly sales"), StrView(""), StrView(""), StrView(""), StrView("A#"), 3, -1), 0);
    // The canvas was painted once before ESC destroyed the window, leaving no window in the fake
    // or in the window layer.
    EXPECT_EQ(ui->painted, 1);
    EXPECT_TRUE(ui->windows.empty());
    EXPECT_EQ(WinCount(), 0);
    // A second chart can open after the first closed.
    ui->script.push_back({platform::EventKind::Close, 0});
    EXPECT_EQ(showStatistics(StrView("Again"), StrView(""), StrView(""), StrView(""), StrView("A#"), 3, -1), 0);
    EXPECT_EQ(ui->painted, 2);
}

TEST_F(Chart, RightButtonMenuPrintsSavesAndExits) {
    makeArray("A#", {1, -2, 3});
    testsupport::TempDir dir;
    auto fake = std::make_unique<ChartFake>();
    ChartFake* ui = fake.get();
    platform::install(std::move(fake));
    platform::Event right{platform::EventKind::ContextMenu, 0};
    right.at = {50, 60};
    ui->fileAnswer = (dir.path() / "menu.csv").string();
    // Print (item 2 of the menu): the window stays open until the loop ends.
    ui->popupAnswer = 1;
    ui->script.push_back(right);
    EXPECT_EQ(showStatistics(StrView("T"), StrView(""), StrView("SCRWID=400 SCRHIG=300"), StrView("a,b,c"),
                             StrView("A#"), 0, -1), 0);
    EXPECT_EQ(ui->printed, 1);
    EXPECT_EQ(ui->popupItems, (std::vector<std::string>{"Exit", "Print", "Save"}));
    WinLayerReset();

    // Answer 2 picks "Save": one save dialog whose fourth filter is "*.csv", and the file is
    // written to fileAnswer with labels in the first column and values with two decimals.
    ui->popupAnswer = 2;
    ui->script.push_back(right);
    EXPECT_EQ(showStatistics(StrView("T"), StrView(""), StrView(""), StrView("a,b,c"), StrView("A#"), 0, -1), 0);
    ASSERT_EQ(ui->fileDialogs.size(), 1u);
    EXPECT_TRUE(ui->fileDialogs[0].save);
    ASSERT_EQ(ui->fileDialogs[0].filters.size(), 4u);
    EXPECT_EQ(ui->fileDialogs[0].filters[3].patterns, "*.csv");
    EXPECT_EQ(dir.read("menu.csv"), "label,A#\r\na,1.00\r\nb,-2.00\r\nc,3.00\r\n");
    WinLayerReset();

    // Answer 0 picks "Exit", which closes the window.
    ui->popupAnswer = 0;
    ui->script.push_back(right);
    EXPECT_EQ(showStatistics(StrView("T"), StrView(""), StrView(""), StrView(""), StrView("A#"), 0, -1), 0);
    EXPECT_TRUE(ui->windows.empty());
}

// With PRECIS 2, raw 150 becomes 1.50 and raw -1 becomes -0.01; with PRECIS 0, raw numbers are
// written as they are. A label holding a comma or quotes is enclosed in double quotes, with inner
// quotes doubled. The legend names the first column, and the second falls back to its array name
// B#.
TEST_F(Chart, CsvHoldsTheNumbersWithPrecisDecimalsAndQuotedLabels) {
    struct Case { std::int16_t precis; std::vector<std::int64_t> a, b; std::string expected; };
    const Case cases[] = {
        {2, {150, -225, 100000}, {0, 3, -1},
         "label,North,B#\r\nJan,1.50,0.00\r\n\"A,B\",-2.25,0.03\r\n\"Say \"\"hi\"\"\",1000.00,-0.01\r\n"},
        {0, {7, -3, 1234567}, {0, 0, 12},
         "label,North,B#\r\nJan,7,0\r\n\"A,B\",-3,0\r\n\"Say \"\"hi\"\"\",1234567,12\r\n"},
    };
    for (const Case& c : cases) {
        // PRECIS is set before the store restarts and again after varInit, so the arrays below are
        // made under this case's precision.
        ASSERT_EQ(sysSet(SysVar::PRECIS, c.precis), 0);
        varShutdown();
        ASSERT_EQ(varInit(), 0);
        ASSERT_EQ(sysSet(SysVar::PRECIS, c.precis), 0);
        makeArray("A#", c.a, true);
        makeArray("B#", c.b, true);
        testsupport::TempDir dir;
        ChartSpec spec;
        ASSERT_EQ(build("A#,B#", 0, 3, spec, "Jan,'A,B','Say \"hi\"'", "North"), 0);
        EXPECT_EQ(chartSaveTo(spec, StrView("numbers.csv"), {1280, 800}), 0);
        EXPECT_EQ(dir.read("numbers.csv"), c.expected) << c.precis;
    }
    // Windows-1252 labels arrive as UTF-8.
    ChartSpec spec;
    testsupport::TempDir dir;
    // PRECIS is still 0 from the last case, so the one point of A#, raw 7, is written as 7; the
    // upper-case ".CSV" extension is accepted too.
    ASSERT_EQ(build("A#", 0, 1, spec, "Caf\xe9 \x80", ""), 0);
    EXPECT_EQ(chartSaveTo(spec, StrView("u.CSV"), {1280, 800}), 0);
    EXPECT_EQ(dir.read("u.CSV"), "label,A#\r\nCaf\xc3\xa9 \xe2\x82\xac,7\r\n");
}

// The replay file holds one answer per line, and each unattended showStatistics reads the next: a
// CSV name saves, an empty line saves nothing, and a name the chart cannot write fails with that
// name as detail and creates no file.
TEST_F(Chart, UnattendedRunsSaveToTheNamedFileOrNothing) {
    makeArray("A#", {1, 2, 3});
    testsupport::TempDir dir;
    const std::string answers = dir.write("in.txt", "out.csv\r\n\r\nchart.bmp\r\n");
    ASSERT_EQ(ReplayOpen(StrView(answers)), 0);
    auto show = [] {
        return showStatistics(StrView("T"), StrView("Total"), StrView(""), StrView("x,y,z"), StrView("A#"), 3, -1);
    };
    EXPECT_EQ(show(), 0);
    EXPECT_EQ(dir.read("out.csv"), "label,Total\r\nx,1.00\r\ny,2.00\r\nz,3.00\r\n");
    EXPECT_EQ(show(), 0);  // the empty line: not saved
    ErrorDetailClear();
    EXPECT_EQ(show(), err::BADINPUTDATA);  // an extension the chart cannot write
    EXPECT_EQ(ErrorDetailGet().str(), "chart.bmp");
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "chart.bmp"));
    // The console backend draws no images: the name is given with 131.
    ReplayClose();
    ChartSpec spec;
    ASSERT_EQ(build("A#", 0, 3, spec), 0);
    EXPECT_EQ(chartSaveTo(spec, StrView("c.png"), {1280, 800}), err::FILEIO);
}

}  // namespace
}  // namespace rt
