// The drawn printer over a recording print job: page geometry, paging by
// lines, the control characters' fonts, the printer choice (dialog, replay,
// WINPRN$) and its failures, reached through the WINPRN device.
#include "output/drawn.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/files.h"
#include "core/strstack.h"
#include "lang/eval.h"
#include "lang/sysvars.h"
#include "lang/varstore.h"
#include "output/device.h"
#include "output/printermap.h"
#include "platform/platform.h"
#include "shell/replay.h"
#include "tests/support/runtime_fixture.h"

using namespace rt;

namespace {

// What a job received, in order.
struct Drawn {
    // The number of newPage calls the job had received when the text was drawn, so the lines of
    // the first page carry 1 and the printer must start a page before its first line.
    int page;
    platform::Point at;
    std::string text;
    platform::PrintFont font;
};
// One log is shared by the fake backend and every job it starts, so it lasts across jobs. The
// specs and texts fields grow with each job in a test and are never cleared between them.
struct JobLog {
    std::vector<platform::PrintJobSpec> specs;
    std::vector<Drawn> texts;
    int pages = 0;
    bool finished = false;
    // The font last given to setFont. The text method copies it into each Drawn, so a later
    // setFont does not change texts already recorded.
    platform::PrintFont font;
};

// Every character is 10 pixels wide, whatever the font.
class RecordingJob final : public platform::PrintJob {
public:
    // With failText set, text returns false and records nothing. This makes a drawing failure that
    // leaves the text log unchanged.
    RecordingJob(std::shared_ptr<JobLog> log, platform::Size page, bool failText)
        : log_(std::move(log)), page_(page), failText_(failText) {}
    platform::Size pageSize() const override { return page_; }
    std::string printerName() const override { return "recorder"; }
    // Counts pages and never fails, so paging errors cannot come from here.
    bool newPage() override {
        ++log_->pages;
        return true;
    }
    void setFont(const platform::PrintFont& f) override { log_->font = f; }
    // Widths depend on byte count alone. After "AB" the next piece starts 2 × 10 = 20 pixels
    // further right.
    int textWidth(std::string_view t) const override { return static_cast<int>(t.size()) * 10; }
    bool text(platform::Point at, std::string_view t) override {
        if (failText_) return false;
        log_->texts.push_back({log_->pages, at, std::string(t), log_->font});
        return true;
    }
    bool finish() override {
        log_->finished = true;
        return true;
    }

private:
    std::shared_ptr<JobLog> log_;
    platform::Size page_;
    bool failText_;
};

// The backend installed for each test. Its answer, page and failText fields set what the next
// startPrintJob does, and windows sets what windowsAvailable reports.
class PrinterFake final : public platform::Backend {
public:
    std::shared_ptr<JobLog> log = std::make_shared<JobLog>();
    platform::Size page{4800, 6400};
    platform::PrintResult answer = platform::PrintResult::Printed;
    bool failText = false;
    bool windows = true;

    const char* name() const override { return "printer-fake"; }
    platform::Answer messageBox(std::string_view, std::string_view, unsigned) override { return platform::Answer::Ok; }
    bool hasMainWindow() const override { return false; }
    void discardPendingEvents() override {}
    void pumpEvents() override {}
    platform::FontMetrics systemFontMetrics() const override { return {7, 13}; }
    platform::FontMetrics fontMetrics(const platform::FontSpec&) const override { return {7, 13}; }
    bool windowsAvailable() const override { return windows; }
    // The spec is logged before the answer is checked, so cancelled and failed starts still show
    // what was asked. Only Printed gives back a job.
    std::unique_ptr<platform::PrintJob> startPrintJob(const platform::PrintJobSpec& spec,
                                                      platform::PrintResult& result) override {
        log->specs.push_back(spec);
        result = answer;
        if (answer != platform::PrintResult::Printed) return nullptr;
        return std::make_unique<RecordingJob>(log, page, failText);
    }
};

// The fixture keeps a raw pointer to the fake after handing ownership to the platform. The pointer
// stays valid until TearDown installs the console backend.
class DrawnPrinter : public testsupport::RuntimeTest {
protected:
    PrinterFake* fake = nullptr;

    void SetUp() override {
        testsupport::RuntimeTest::SetUp();
        ASSERT_EQ(varInit(), 0);
        ASSERT_EQ(evalInit(), 0);
        PrinterMapReset();
        auto backend = std::make_unique<PrinterFake>();
        fake = backend.get();
        platform::install(std::move(backend));
        sysSet(SysVar::SYSCOMPAT, SYSCOMPAT_SYSTEM_PRINTERS);
    }
    void TearDown() override {
        // Ends any drawn job a failed assertion left open, while the fake that started it is still
        // installed.
        DrawnClose();
        ReplayClose();
        platform::install(platform::makeConsoleBackend());
        PrinterMapReset();
        FileCloseAll();
        evalShutdown();
        varShutdown();
        testsupport::RuntimeTest::TearDown();
    }
    // Prints `lines` (each followed by CR LF) on the device `text`.
    ErrCode print(const std::string& text, const std::vector<std::string>& lines) {
        StrScope scope;
        DeviceRecord rec;
        ErrCode e = DeviceOpen(StrView(text), rec);
        if (e) return e;
        for (const std::string& line : lines) {
            e = DevicePrint(rec, StrView(line + "\r\n"));
            if (e) break;
        }
        ErrCode c = DeviceClose(rec);
        return e ? e : c;
    }
    static std::vector<std::string> numbered(int n) {
        std::vector<std::string> lines;
        for (int i = 1; i <= n; ++i) lines.push_back("LINE " + std::to_string(i));
        return lines;
    }
};

struct GeometryCase {
    int width, height;
    bool landscape;
    // In every row, pageEnd is 97 % of the height and top is 5 % of it, both truncated. Left is
    // four fifths of top. linesPerPage is (pageEnd − top) / advance rounded down, for example
    // (6208 − 320) / 92 = 64 and (4656 − 240) / 122 = 36.
    int unit, top, left, advance, pageEnd, lines;
};
// Letter at 600 dots per inch less the margins, both ways; and an A4 page.
const GeometryCase kGeometry[] = {
    {4800, 6400, false, 105, 320, 256, 92, 6208, 64},
    {6400, 4800, true, 82, 240, 192, 122, 4656, 36},
    {4760, 6814, false, 104, 340, 272, 97, 6609, 64},
};

TEST(DrawnGeometry, FollowsThePrintableArea) {
    for (const GeometryCase& c : kGeometry) {
        const DrawnGeometry g = DrawnGeometryOf(c.width, c.height);
        // Names the page size, so a failing check shows which row broke.
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        EXPECT_EQ(g.landscape, c.landscape);
        EXPECT_EQ(g.unit, c.unit);
        EXPECT_EQ(g.top, c.top);
        EXPECT_EQ(g.left, c.left);
        EXPECT_EQ(g.advance, c.advance);
        EXPECT_EQ(g.pageEnd, c.pageEnd);
        EXPECT_EQ(g.linesPerPage, c.lines);
    }
}

TEST(DrawnGeometry, FontSizesFromTheUnit) {
    // Height is three quarters of the unit, 105 × 3 / 4 = 78.75, truncated to 78.
    EXPECT_EQ(DrawnFontHeight(105), 78);
    EXPECT_EQ(DrawnFontHeight(256 + 100), 75);  // only the low 8 bits of the unit count
    // Normal width is half the unit, 105 / 2 = 52. Size 64 gives 32 whatever the unit, and 208
    // gives 104, twice the normal width. With unit 300, half is 150, and only its low 7 bits
    // remain.
    EXPECT_EQ(DrawnFontWidth(DrawnFont{0}, 105), 52);
    EXPECT_EQ(DrawnFontWidth(DrawnFont{64}, 105), 32);
    EXPECT_EQ(DrawnFontWidth(DrawnFont{208}, 105), 104);
    EXPECT_EQ(DrawnFontWidth(DrawnFont{0}, 300), 150 & 0x7F);
}

struct LineFontCase {
    const char* line;
    // consumed is how many leading bytes DrawnLineFont takes as control characters, and so leaves
    // undrawn. before is the font in effect from earlier lines, and after is the font it must
    // leave.
    std::size_t consumed;
    DrawnFont before, after;
};
const DrawnFont kBoldCondensed{64, true, false, false};
const LineFontCase kLineFonts[] = {
    {"\x1C\x0FTOTAL", 2, {}, kBoldCondensed},
    {"plain", 0, kBoldCondensed, kBoldCondensed},               // no control: the font stays
    {"\x12next", 1, kBoldCondensed, {}},                         // a size alone: normal, no styles
    {"\x11\x1D\x1Fkeep", 3, kBoldCondensed, kBoldCondensed},     // "off" characters are no style
    {"\x10\x1Eu", 2, {64}, {0, false, true, true}},              // styles alone: normal size
    {"\x0E\x14wide then normal", 2, {}, {}},                     // the last size wins
    {"\x0E", 1, {}, {208}},
    {"A\x0F", 0, {}, {}},                                        // only a leading run counts
};

TEST(DrawnLineFont, LeadingControlCharactersMakeTheFont) {
    for (const LineFontCase& c : kLineFonts) {
        DrawnFont font = c.before;
        // The font is passed in and changed in place. A line with no leading control keeps the
        // font it was given, so one font holds over several lines.
        EXPECT_EQ(DrawnLineFont(StrView(c.line), font), c.consumed) << testing::PrintToString(c.line);
        EXPECT_TRUE(font == c.after) << testing::PrintToString(c.line) << " size " << font.size;
    }
}

struct PagingCase {
    const char* device;
    platform::Size page;
    int perPage;
};
// Runs the fixture once per PagingCase.
class DrawnPaging : public DrawnPrinter, public testing::WithParamInterface<PagingCase> {};

// One line more than a page holds goes to a second page at the top; the
// page's lines are one advance apart from the left margin down. 6500 pixels
// high the 97 % mark alone would let a 65th line onto the page.
TEST_P(DrawnPaging, APageHoldsItsLinesAndTheNextOneStartsAPage) {
    const PagingCase& c = GetParam();
    fake->page = c.page;
    // One line more than a page holds, so exactly one line must spill over.
    ASSERT_EQ(print(c.device, numbered(c.perPage + 1)), 0);
    ASSERT_EQ(fake->log->specs.size(), 1u);
    // The landscape flag of the job follows the /LANDSCAPE option in the device text.
    EXPECT_EQ(fake->log->specs[0].landscape, std::string(c.device).find("/LANDSCAPE") != std::string::npos);
    const DrawnGeometry g = DrawnGeometryOf(c.page.width, c.page.height);
    EXPECT_EQ(g.linesPerPage, c.perPage);
    // Two newPage calls: one before the first line and one for the spilled line.
    EXPECT_EQ(fake->log->pages, 2);
    ASSERT_EQ(fake->log->texts.size(), static_cast<std::size_t>(c.perPage + 1));
    for (int i = 0; i < c.perPage; ++i) {
        const Drawn& d = fake->log->texts[static_cast<std::size_t>(i)];
        EXPECT_EQ(d.page, 1) << d.text;
        EXPECT_EQ(d.at.x, g.left) << d.text;
        EXPECT_EQ(d.at.y, g.top + i * g.advance) << d.text;
    }
    const Drawn& last = fake->log->texts.back();
    EXPECT_EQ(last.text, "LINE " + std::to_string(c.perPage + 1));
    EXPECT_EQ(last.page, 2);
    EXPECT_EQ(last.at.y, g.top);
    EXPECT_TRUE(fake->log->finished);
}

INSTANTIATE_TEST_SUITE_P(Pages, DrawnPaging,
                         testing::Values(PagingCase{"WINPRN", {4800, 6400}, 64},
                                         PagingCase{"WINPRN", {4800, 6500}, 64},
                                         PagingCase{"WINPRN /LANDSCAPE", {6400, 4800}, 36}));

TEST_F(DrawnPrinter, ExactlyAFullPageStartsNoSecondPage) {
    // Sixty-four lines fill the page exactly. The line end after the last one must not open an
    // empty second page.
    ASSERT_EQ(print("WINPRN", numbered(64)), 0);
    EXPECT_EQ(fake->log->pages, 1);
}

// A line starting with 0x1C 0x0F is condensed bold, and so are the lines
// after it until one starts with 0x12; the control characters are not drawn.
TEST_F(DrawnPrinter, ControlCharactersChangeTheFontOfTheFollowingLines) {
    // The literal is split after "\x0F" because the hex escape would otherwise take the following
    // C as a third hex digit.
    ASSERT_EQ(print("WINPRN", {"normal", "\x1C\x0F" "CONDENSED BOLD", "still", "\x12" "NORMAL", "\x10\x1E" "under"}),
              0);
    const auto& t = fake->log->texts;
    ASSERT_EQ(t.size(), 5u);
    const int unit = DrawnGeometryOf(4800, 6400).unit;
    const std::string texts[] = {"normal", "CONDENSED BOLD", "still", "NORMAL", "under"};
    // Condensed lines are 32 wide. Every other line here is half the unit wide.
    const int widths[] = {unit / 2, 32, 32, unit / 2, unit / 2};
    // Bold shows up as weight 700 and normal as 400.
    const int weights[] = {400, 700, 700, 400, 400};
    for (std::size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(t[i].text, texts[i]);
        EXPECT_EQ(t[i].font.face, "DejaVu Sans Mono");
        EXPECT_EQ(t[i].font.height, unit * 3 / 4) << i;
        EXPECT_EQ(t[i].font.width, widths[i]) << i;
        EXPECT_EQ(t[i].font.weight, weights[i]) << i;
    }
    EXPECT_TRUE(t[4].font.underline);
    EXPECT_TRUE(t[4].font.italic);
    EXPECT_FALSE(t[3].font.underline);
}

TEST_F(DrawnPrinter, TextWithoutLineEndContinuesOnTheSameLine) {
    StrScope scope;
    DeviceRecord rec;
    ASSERT_EQ(DeviceOpen(StrView("WINPRN"), rec), 0);
    ASSERT_EQ(DevicePrint(rec, StrView("AB")), 0);
    // The text before CR LF carries on after "AB" on the same line. EF starts the next line at the
    // left margin.
    ASSERT_EQ(DevicePrint(rec, StrView("CD\r\nEF")), 0);
    ASSERT_EQ(DeviceClose(rec), 0);
    const auto& t = fake->log->texts;
    const DrawnGeometry g = DrawnGeometryOf(4800, 6400);
    // Three texts, so "EF", which has no line end, is still drawn when the device closes.
    ASSERT_EQ(t.size(), 3u);
    EXPECT_EQ(t[1].text, "CD");
    EXPECT_EQ(t[1].at.x, g.left + 20);
    EXPECT_EQ(t[1].at.y, g.top);
    EXPECT_EQ(t[2].at.x, g.left);
    EXPECT_EQ(t[2].at.y, g.top + g.advance);
}

TEST_F(DrawnPrinter, TheDialogChoosesUnlessInputIsReplayed) {
    ASSERT_EQ(print("WINPRN", {"x"}), 0);
    ASSERT_EQ(fake->log->specs.size(), 1u);
    // No replay is open and windows are available, so the job asks the user for a printer.
    EXPECT_TRUE(fake->log->specs[0].askUser);

    testsupport::TempDir dir;
    dir.write("in.txt", "answer\r\n");
    {
        StrScope scope;
        ASSERT_EQ(ReplayOpen(StrView("in.txt")), 0);
        // While the replay is open, the WINPRN$ value names the printer, and no dialog is shown.
        ASSERT_EQ(varAssignText(StrView("WINPRN$"), StrView("office"), true), 0);
    }
    ASSERT_EQ(print("WINPRN /LANDSCAPE", {"x"}), 0);
    ASSERT_EQ(fake->log->specs.size(), 2u);
    EXPECT_FALSE(fake->log->specs[1].askUser);
    EXPECT_EQ(fake->log->specs[1].printer, "office");
    EXPECT_TRUE(fake->log->specs[1].landscape);
    // Choosing the printer from WINPRN$ used no line of the replay file, so the replay is still
    // open.
    EXPECT_TRUE(ReplayActive());  // the printer took no line of the INPUT file
}

TEST_F(DrawnPrinter, WithoutWindowsTheDefaultPrinterIsTaken) {
    fake->windows = false;
    ASSERT_EQ(print("WINPRN", {"x"}), 0);
    ASSERT_EQ(fake->log->specs.size(), 1u);
    // Without windows no dialog can be asked for, and no printer name is passed, so the platform
    // takes its default.
    EXPECT_FALSE(fake->log->specs[0].askUser);
    EXPECT_EQ(fake->log->specs[0].printer, "");
}

TEST_F(DrawnPrinter, CancelledDialogFailedJobAndFailedDrawing) {
    fake->answer = platform::PrintResult::Cancelled;
    // A cancelled dialog gives USERCANCELED. A failed start and a failed text both give
    // DEVICEIOERROR.
    EXPECT_EQ(print("WINPRN", {"x"}), err::USERCANCELED);
    fake->answer = platform::PrintResult::Failed;
    EXPECT_EQ(print("WINPRN", {"x"}), err::DEVICEIOERROR);
    fake->answer = platform::PrintResult::Printed;
    fake->failText = true;
    EXPECT_EQ(print("WINPRN", {"x"}), err::DEVICEIOERROR);
    // After the failures a job can be started again.
    fake->failText = false;
    EXPECT_EQ(print("WINPRN", {"x"}), 0);
    // Only the last print recorded text. The cancelled and failed starts made no job, and the
    // failing job's text calls returned before logging.
    EXPECT_EQ(fake->log->texts.size(), 1u);
}

TEST_F(DrawnPrinter, OneJobAtATime) {
    StrScope scope;
    ASSERT_EQ(DrawnOpen(StrView("WINPRN"), StrView("one")), 0);
    // A second open while a job is running is refused, and the first job stays open.
    EXPECT_EQ(DrawnOpen(StrView("WINPRN"), StrView("two")), err::DEVICEIOERROR);
    EXPECT_EQ(DrawnClose(), 0);
    // Writing after the job is closed is rejected as a bad file number.
    EXPECT_EQ(DrawnWrite(StrView("late")), err::BADFILENUMBER);
}

}  // namespace
