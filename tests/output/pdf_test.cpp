// PDF documents of the output devices, read back with the poppler tools
// (pdfinfo, pdftotext, pdffonts, pdfimages): pages, text per page, fonts,
// Windows-1252 letters, the picture on every page and the font sizes of the
// control characters (from word widths: a Courier character is 0.6 em wide).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "core/envstr.h"
#include "core/environ.h"
#include "core/errors.h"
#include "core/strstack.h"
#include "lang/varstore.h"
#include "output/pdf.h"
#include "tests/support/runtime_fixture.h"

using namespace rt;
using testsupport::show;
namespace fs = std::filesystem;

namespace {

// Runs a shell command and returns everything it wrote to standard output. fread keeps the bytes
// exactly as read. A command that cannot be started gives an empty string, so the callers'
// searches and regexes then fail to match. Standard error is not captured.
std::string run(const std::string& cmd) {
    std::string out;
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return out;
    char buf[4096];
    std::size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    pclose(p);
    return out;
}

// Only pdftotext is probed. pdfinfo, pdffonts and pdfimages are called later without a check of
// their own.
bool havePoppler() { return std::system("pdftotext -v >/dev/null 2>&1") == 0; }

// Uses TRENDOR_TEST_SOURCE when it is set and the current directory otherwise, then appends
// demo/pdf_header.png.
fs::path demoPicture() {
    const char* src = std::getenv("TRENDOR_TEST_SOURCE");
    return fs::path(src ? src : ".") / "demo" / "pdf_header.png";
}

// A device as the device layer keeps it: the position before each piece,
// lines counted on CR LF, a new page after pageLength lines.
struct Device {
    // Filled in by PdfOpen through the reference passed in open().
    std::uint16_t slot = 0;
    std::uint16_t pageLength = 72;
    // Handed to PdfWrite as the place where each piece starts, then advanced by write() so the
    // next piece starts where this one ended.
    PdfPosition pos;

    ErrCode write(const std::string& text) {
        ErrCode rc = PdfWrite(slot, pos, StrView(text));
        std::string_view rest(text);
        for (;;) {
            std::size_t crlf = rest.find("\r\n");
            if (crlf == std::string_view::npos) {
                // Text after the last CR LF only moves the column: "PEND" written at column 1
                // leaves column 5.
                pos.column = static_cast<std::uint16_t>(pos.column + rest.size());
                break;
            }
            rest.remove_prefix(crlf + 2);
            pos.column = 1;
            if (++pos.line > pageLength) pos.line = 1;
        }
        return rc;
    }
};

// One word of pdftotext -bbox output. yMax is matched but not kept.
struct Word {
    std::string text;
    double xMin, yMin, xMax;
    // A Courier glyph is 0.6 em wide, so n characters at size s span 0.6·n·s points, and dividing
    // by 0.6·n gives s back. Example: "TOTAL" 18 points wide gives 18 / (0.6·5) = 6.
    double size() const { return (xMax - xMin) / (0.6 * static_cast<double>(text.size())); }
};

class PdfTest : public testsupport::RuntimeTest {
protected:
    // PdfOpen fails with FILENOTFOUND when the header picture is missing (see
    // TheHeaderPictureIsSearchedInTheApplicationFolder). So every test gets a copy of the demo
    // picture under PDF_HEADER_PICTURE in a fresh app folder, and DOCPATH points there.
    void SetUp() override {
        RuntimeTest::SetUp();
        if (!havePoppler()) GTEST_SKIP() << "poppler-utils (pdftotext) not installed";
        app = dir.path() / "app";
        fs::create_directories(app);
        fs::copy_file(demoPicture(), app / PDF_HEADER_PICTURE);
        EnvSet(envstr::DOCPATH, StrView(app.string()));
    }
    void TearDown() override {
        // Slots belong to the PDF layer, not to the fixture. Closing every busy one into left.pdf
        // keeps a test that stopped early from leaving slots taken for the next test.
        for (std::uint16_t s = 1; s <= PDF_SLOTS; ++s)
            if (PdfSlotBusy(s)) PdfClose(s, StrView((dir.path() / "left.pdf").string()), false);
        RuntimeTest::TearDown();
    }

    std::string file(const std::string& name) const { return (dir.path() / name).string(); }

    // EXPECT rather than ASSERT because fatal assertions can only be used in functions returning
    // void. On failure the Device is still returned, with whatever slot PdfOpen left in it.
    Device open() {
        Device d;
        EXPECT_EQ(PdfOpen(d.pos, d.slot), err::OK);
        return d;
    }
    ErrCode close(Device& d, const std::string& name) { return PdfClose(d.slot, StrView(file(name)), false); }

    // Gives -1 when pdfinfo prints no Pages line, for example when the file is missing, so a
    // page-count assertion fails instead of stoi throwing.
    int pages(const std::string& name) {
        std::smatch m;
        std::string info = run("pdfinfo '" + file(name) + "'");
        std::regex re("Pages:\\s+(\\d+)");
        return std::regex_search(info, m, re) ? std::stoi(m[1]) : -1;
    }
    // The text lines of one page (pdftotext -layout), trailing empty lines dropped.
    std::vector<std::string> pageLines(const std::string& name, int page) {
        std::string n = std::to_string(page);
        // Giving -f and -l the same number limits the output to that one page. The trailing "-"
        // sends the text to standard output.
        std::string text = run("pdftotext -layout -f " + n + " -l " + n + " '" + file(name) + "' -");
        std::vector<std::string> lines;
        std::istringstream in(text);
        std::string l;
        while (std::getline(in, l)) {
            // pdftotext ends each page with a form feed, which would otherwise stick to the last
            // line read.
            if (!l.empty() && l.back() == '\f') l.pop_back();
            lines.push_back(l);
        }
        while (!lines.empty() && lines.back().find_first_not_of(' ') == std::string::npos) lines.pop_back();
        return lines;
    }
    std::vector<Word> words(const std::string& name) {
        // -bbox writes each word as an HTML element with its box in points, y measured from the
        // top of the page. The regex keeps xMin, yMin, xMax and the text, in document order.
        std::string html = run("pdftotext -bbox '" + file(name) + "' -");
        std::regex re("<word xMin=\"([0-9.]+)\" yMin=\"([0-9.]+)\" xMax=\"([0-9.]+)\" yMax=\"[0-9.]+\">([^<]*)</word>");
        std::vector<Word> out;
        for (auto it = std::sregex_iterator(html.begin(), html.end(), re); it != std::sregex_iterator(); ++it)
            out.push_back({(*it)[4], std::stod((*it)[1]), std::stod((*it)[2]), std::stod((*it)[3])});
        return out;
    }

    // A fresh folder per test. The app folder and every PDF written here live under it.
    testsupport::TempDir dir;
    fs::path app;
};

// The text of a -layout line without its outer blanks, each run of blanks
// inside taken as one (the layout spacing is approximate).
std::string trimmed(const std::string& s) {
    std::string out;
    for (char c : s)
        if (c != ' ' || (!out.empty() && out.back() != ' ')) out += c;
    while (!out.empty() && out.back() == ' ') out.pop_back();
    return out;
}

TEST_F(PdfTest, A150LineReportGivesThreePagesEachWithThePictureInCourier) {
    Device d = open();
    for (int i = 1; i <= 150; ++i) {
        char line[64];
        std::snprintf(line, sizeof line, "Line %03d  col%d  %8.2f\r\n", i, i % 7, i * 12.5);
        ASSERT_EQ(d.write(line), err::OK);
    }
    ASSERT_EQ(close(d, "r150.pdf"), err::OK);
    EXPECT_FALSE(PdfSlotBusy(d.slot));
    // PDF_TEST_KEEP=folder keeps the document for a look at its pages.
    if (const char* keep = std::getenv("PDF_TEST_KEEP"))
        fs::copy_file(file("r150.pdf"), fs::path(keep) / "r150.pdf", fs::copy_options::overwrite_existing);

    ASSERT_EQ(pages("r150.pdf"), 3);
    std::string info = run("pdfinfo '" + file("r150.pdf") + "'");
    EXPECT_NE(info.find("(A4)"), std::string::npos) << info;

    // At the default pageLength of 72, pages 1 and 2 take 72 lines each, leaving 150 − 144 = 6 for
    // page 3.
    const int expected[] = {72, 72, 6};
    // Carried across pages, so line numbers must continue from page to page with no gap and no
    // repeat.
    int next = 1;
    for (int p = 1; p <= 3; ++p) {
        std::vector<std::string> lines = pageLines("r150.pdf", p);
        std::vector<std::string> text;
        for (const std::string& l : lines)
            if (!trimmed(l).empty()) text.push_back(trimmed(l));
        ASSERT_EQ(static_cast<int>(text.size()), expected[p - 1]) << "page " << p;
        for (const std::string& l : text) {
            char want[64];
            // Single blanks and no padding on the amount, because trimmed() collapsed the layout's
            // runs of blanks.
            std::snprintf(want, sizeof want, "Line %03d col%d %.2f", next, next % 7, next * 12.5);
            EXPECT_EQ(l, want) << "page " << p;
            ++next;
        }
    }

    // Fixed pitch: the right-aligned amounts end at one x on every line.
    std::vector<Word> w = words("r150.pdf");
    int amounts = 0;
    for (const Word& x : w)
        if (x.text.find('.') != std::string::npos) {
            ++amounts;
            // The amount ends at character 24. At 10 points a Courier character is 6 points wide,
            // so from the left edge at 80 the amount ends at 80 + 6·24 = 224.
            EXPECT_NEAR(x.xMax, 80 + 0.6 * 10 * 24, 0.1) << x.text;
        }
    EXPECT_EQ(amounts, 150);

    std::string fonts = run("pdffonts '" + file("r150.pdf") + "'");
    // Courier must appear and Helvetica must not, on any page.
    EXPECT_NE(fonts.find("Courier"), std::string::npos) << fonts;
    EXPECT_EQ(fonts.find("Helvetica"), std::string::npos) << fonts;

    // One picture row per page, 595 x 56 like the file.
    std::string images = run("pdfimages -list '" + file("r150.pdf") + "'");
    // pdfimages -list prints one row per image: page, number, type, width, height. The regex takes
    // the page of each image row sized 595 by 56.
    std::regex row("^\\s*(\\d+)\\s+\\d+\\s+image\\s+595\\s+56\\b");
    std::vector<int> onPage;
    std::istringstream in(images);
    std::string l;
    std::smatch m;
    while (std::getline(in, l))
        if (std::regex_search(l, m, row)) onPage.push_back(std::stoi(m[1]));
    EXPECT_EQ(onPage, (std::vector<int>{1, 2, 3})) << images;
}

TEST_F(PdfTest, LinesStartAtEightyPointsAndAdvanceTenPoints) {
    Device d = open();
    // The empty third line yields no word, so only three words come back.
    d.write("FIRST\r\nSECOND\r\n\r\nFOURTH\r\n");
    ASSERT_EQ(close(d, "pos.pdf"), err::OK);
    std::vector<Word> w = words("pos.pdf");
    ASSERT_EQ(w.size(), 3u);
    // Every line starts at the left edge, 80 points in.
    for (const Word& x : w) EXPECT_NEAR(x.xMin, 80, 0.5) << x.text;
    // Top-down coordinates: each baseline 10 points below the one before; an
    // empty line still takes its 10 points.
    EXPECT_NEAR(w[1].yMin - w[0].yMin, 10, 0.1);
    // 20, because the empty line between SECOND and FOURTH advanced like any other line.
    EXPECT_NEAR(w[2].yMin - w[1].yMin, 20, 0.1);
    EXPECT_LT(w[0].yMin, 80);  // first baseline at 80 points below the top
    // The top of a 10-point word's box lies a few points above its baseline, so it must fall
    // between 60 and 80.
    EXPECT_GT(w[0].yMin, 60);
}

TEST_F(PdfTest, StreamsAreCompressed) {
    Device d = open();
    d.write("PLAINWORD\r\n");
    ASSERT_EQ(close(d, "c.pdf"), err::OK);
    std::ifstream f(file("c.pdf"), std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    // The word is absent from the raw bytes yet read back by pdftotext, and the FlateDecode filter
    // name is present, so the page content is stored compressed.
    EXPECT_EQ(bytes.find("PLAINWORD"), std::string::npos);
    EXPECT_NE(bytes.find("FlateDecode"), std::string::npos);
    EXPECT_EQ(trimmed(pageLines("c.pdf", 1).at(0)), "PLAINWORD");
}

TEST_F(PdfTest, Windows1252LettersComeOutRight) {
    Device d = open();
    // Windows-1252 bytes: é 0xE9, € 0x80, ñ 0xF1, º 0xBA, ü 0xFC.
    d.write("Caf\xE9 10 \x80\r\n");
    d.write("Espa\xF1" "a n\xBA 3 \xFC\r\n");
    ASSERT_EQ(close(d, "cp.pdf"), err::OK);
    std::vector<std::string> lines = pageLines("cp.pdf", 1);
    std::vector<std::string> text;
    for (const std::string& l : lines)
        if (!trimmed(l).empty()) text.push_back(trimmed(l));
    // pdftotext writes UTF-8, so the expected strings hold the UTF-8 forms of the same five
    // letters.
    EXPECT_EQ(text, (std::vector<std::string>{"Caf\xC3\xA9 10 \xE2\x82\xAC", "Espa\xC3\xB1" "a n\xC2\xBA 3 \xC3\xBC"}));
}

TEST_F(PdfTest, ControlCharactersSetTheFontSize) {
    Device d = open();
    const char* pieces[] = {
        "PLAIN\r\n",
        "\x0FTOTAL\r\n",        // small from this line on
        "AFTER\r\n",            // still small
        "\x12NORMAL\r\n",       // back to normal
        "\x0E" "BIG\r\n",       // large
        "ENDS\x14\r\n",         // large, normal from the next line
        "NEXT\r\n",
        "TAIL\x0F   \r\n",      // trimmed first: the control character ends it
        "TINY\r\n",
        "PEND", "ING\r\n",      // waiting text joins the next line
    };
    // Each piece is a separate write, so a control character's effect is checked across write
    // boundaries. "PEND" and "ING" arrive with no CR LF between them.
    for (const char* p : pieces) ASSERT_EQ(d.write(p), err::OK) << p;
    ASSERT_EQ(close(d, "sizes.pdf"), err::OK);

    struct Want { const char* text; double size; };
    // 10 points is the normal size, 6 small and 14 large, each as measured by Word::size, listed
    // in the order the words appear.
    const Want want[] = {{"PLAIN", 10}, {"TOTAL", 6}, {"AFTER", 6}, {"NORMAL", 10}, {"BIG", 14},
                         {"ENDS", 14},  {"NEXT", 10}, {"TAIL", 10}, {"TINY", 6},    {"PENDING", 6}};
    std::vector<Word> w = words("sizes.pdf");
    // The count shows that PEND and ING came out as one word and that TAIL's trailing blanks made
    // no word of their own.
    ASSERT_EQ(w.size(), std::size(want));
    for (std::size_t i = 0; i < w.size(); ++i) {
        EXPECT_EQ(w[i].text, want[i].text);
        EXPECT_NEAR(w[i].size(), want[i].size, 0.05) << want[i].text;
    }
    // Whatever the size, lines advance 10 points.
    for (std::size_t i = 1; i < w.size(); ++i) EXPECT_GT(w[i].yMin, w[i - 1].yMin) << w[i].text;
}

TEST_F(PdfTest, ANewPageStartsAtTheNormalSize) {
    Device d = open();
    // After ALSO's CR LF the line wraps to 1, so PAGETWO opens page 2. ALSO keeps the small size
    // set on the line before; PAGETWO is back to 10 points.
    d.pageLength = 2;
    d.write("\x0FSMALL\r\n");
    d.write("ALSO\r\n");
    d.write("PAGETWO\r\n");
    ASSERT_EQ(close(d, "np.pdf"), err::OK);
    ASSERT_EQ(pages("np.pdf"), 2);
    std::vector<Word> w = words("np.pdf");
    ASSERT_EQ(w.size(), 3u);
    EXPECT_NEAR(w[1].size(), 6, 0.05);
    EXPECT_NEAR(w[2].size(), 10, 0.05);
}

TEST_F(PdfTest, AnEarlierPositionOnTheSameLineStartsAPage) {
    Device d = open();
    // These calls go to PdfWrite directly, so each position is given explicitly and d.pos is not
    // advanced.
    d.pos = {5, 10};
    ASSERT_EQ(PdfWrite(d.slot, d.pos, StrView("ONE\r\n")), err::OK);
    ASSERT_EQ(PdfWrite(d.slot, {5, 12}, StrView("TWO\r\n")), err::OK);  // later: same page
    ASSERT_EQ(PdfWrite(d.slot, {5, 3}, StrView("THREE\r\n")), err::OK);  // earlier column
    ASSERT_EQ(PdfWrite(d.slot, {4, 40}, StrView("FOUR\r\n")), err::OK);  // earlier line
    ASSERT_EQ(close(d, "pp.pdf"), err::OK);
    // THREE and FOUR each open a page; ONE and TWO share page 1.
    ASSERT_EQ(pages("pp.pdf"), 3);
    // back() is the last non-blank line, because pageLines drops trailing empty lines.
    EXPECT_EQ(trimmed(pageLines("pp.pdf", 1).back()), "TWO");
    EXPECT_EQ(trimmed(pageLines("pp.pdf", 2).back()), "THREE");
    EXPECT_EQ(trimmed(pageLines("pp.pdf", 3).back()), "FOUR");
}

TEST_F(PdfTest, WithAReportPictureSeparatorLinesPrintEmpty) {
    // The report picture sits in the same app folder as the header picture, under its own name.
    fs::copy_file(demoPicture(), app / "report.png");
    ASSERT_EQ(PdfSetPagePicture(StrView("report.png")), err::OK);
    Device d = open();
    d.write("TOP\r\n");
    d.write("==========\r\n");
    d.write("A=B=C\r\n");
    // "== " still counts as a separator despite its trailing blank. LAST follows in the same
    // write.
    d.write("== \r\nLAST\r\n");
    ASSERT_EQ(close(d, "sep.pdf"), err::OK);
    EXPECT_EQ(show(PdfPagePicture()), "");  // closing clears the choice
    std::vector<Word> w = words("sep.pdf");
    ASSERT_EQ(w.size(), 3u);
    EXPECT_EQ(w[0].text, "TOP");
    // '=' characters inside a text line are dropped as well, so "A=B=C" reads as the single word
    // ABC.
    EXPECT_EQ(w[1].text, "ABC");
    EXPECT_EQ(w[2].text, "LAST");
    EXPECT_NEAR(w[1].yMin - w[0].yMin, 20, 0.1);  // the separator took a line
    // The "== " line between ABC and LAST also took a line.
    EXPECT_NEAR(w[2].yMin - w[1].yMin, 20, 0.1);

    // Without a report picture the "=" characters print.
    Device e = open();
    e.write("====\r\n");
    ASSERT_EQ(close(e, "sep2.pdf"), err::OK);
    EXPECT_EQ(trimmed(pageLines("sep2.pdf", 1).at(0)), "====");
}

TEST_F(PdfTest, TheHeaderPictureIsSearchedInTheApplicationFolder) {
    fs::remove(app / PDF_HEADER_PICTURE);
    // Preset to 99 so the test shows that a failed PdfOpen resets the slot to 0.
    std::uint16_t slot = 99;
    EXPECT_EQ(PdfOpen({}, slot), err::FILENOTFOUND);
    EXPECT_EQ(show(ErrorDetailGet()), "pdf_header.png");
    EXPECT_EQ(slot, 0);
    // A failed open leaves no slot taken.
    for (std::uint16_t s = 1; s <= PDF_SLOTS; ++s) EXPECT_FALSE(PdfSlotBusy(s));

    // A report picture that does not exist fails the same way, with its name.
    fs::copy_file(demoPicture(), app / PDF_HEADER_PICTURE);
    // Setting a picture that does not exist succeeds; the missing file is only found by PdfOpen.
    ASSERT_EQ(PdfSetPagePicture(StrView("gone.png")), err::OK);
    EXPECT_EQ(PdfOpen({}, slot), err::FILENOTFOUND);
    EXPECT_EQ(show(ErrorDetailGet()), "gone.png");
    // An empty name clears the choice, so the next open needs only the header picture.
    ASSERT_EQ(PdfSetPagePicture(StrView("")), err::OK);
    EXPECT_EQ(PdfOpen({}, slot), err::OK);
    EXPECT_EQ(PdfClose(slot, StrView(file("ok.pdf")), false), err::OK);
}

TEST_F(PdfTest, APictureMissingAtANewPageStopsTheWrite) {
    Device d = open();
    // With pageLength 2, the third write starts page 2 and so needs the header picture, which is
    // removed just before it.
    d.pageLength = 2;
    ASSERT_EQ(d.write("ONE\r\n"), err::OK);
    ASSERT_EQ(d.write("TWO\r\n"), err::OK);
    fs::remove(app / PDF_HEADER_PICTURE);
    EXPECT_EQ(d.write("THREE\r\n"), err::FILENOTFOUND);
    EXPECT_EQ(show(ErrorDetailGet()), "pdf_header.png");
    // Closing still succeeds and saves what was written before the failure: TWO is in the file,
    // THREE is not.
    EXPECT_EQ(close(d, "miss.pdf"), err::OK);
    std::string text = run("pdftotext '" + file("miss.pdf") + "' -");
    EXPECT_NE(text.find("TWO"), std::string::npos);
    EXPECT_EQ(text.find("THREE"), std::string::npos);
}

TEST_F(PdfTest, EightDocumentsAtOnceThenNoFreeSlot) {
    std::vector<std::uint16_t> open8;
    for (int i = 0; i < PDF_SLOTS; ++i) {
        std::uint16_t s = 0;
        ASSERT_EQ(PdfOpen({}, s), err::OK) << i;
        open8.push_back(s);
    }
    std::vector<std::uint16_t> sorted = open8;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(sorted, (std::vector<std::uint16_t>{1, 2, 3, 4, 5, 6, 7, 8}));
    // Preset to 7 so the test shows that a refused open resets the slot to 0.
    std::uint16_t ninth = 7;
    EXPECT_EQ(PdfOpen({}, ninth), err::OUTOFMEMORY);
    EXPECT_EQ(ninth, 0);

    // Each document keeps its own text; a closed slot can be taken again.
    for (std::uint16_t s : open8) PdfWrite(s, {}, StrView("DOC" + std::to_string(s) + "\r\n"));
    // open8[3] is closed while the other seven stay open; TearDown closes those.
    ASSERT_EQ(PdfClose(open8[3], StrView(file("d4.pdf")), false), err::OK);
    EXPECT_EQ(trimmed(pageLines("d4.pdf", 1).at(0)), "DOC" + std::to_string(open8[3]));
    std::uint16_t again = 0;
    EXPECT_EQ(PdfOpen({}, again), err::OK);
    // The slot just closed is the only free one.
    EXPECT_EQ(again, open8[3]);
    EXPECT_EQ(PdfWrite(again, {}, StrView("NEW\r\n")), err::OK);
    ASSERT_EQ(PdfClose(again, StrView(file("again.pdf")), false), err::OK);
    EXPECT_EQ(trimmed(pageLines("again.pdf", 1).at(0)), "NEW");
}

TEST_F(PdfTest, WaitingTextIsLimitedTo384Characters) {
    Device d = open();
    // PDF_PENDING_CHARS − 1 x's plus the "y" below fill the waiting text exactly to the limit. No
    // CR LF comes, so nothing is flushed.
    std::string full(PDF_PENDING_CHARS - 1, 'x');
    ASSERT_EQ(d.write(full), err::OK);
    ASSERT_EQ(d.write("y"), err::OK);
    EXPECT_EQ(d.write("z"), err::STRCONCATERR);  // refused, what waited stays
    ASSERT_EQ(d.write("\r\n"), err::OK);
    ASSERT_EQ(close(d, "long.pdf"), err::OK);
    // The line runs off the page: read a wide area.
    std::string text = run("pdftotext -raw -x 0 -y 0 -W 4000 -H 900 '" + file("long.pdf") + "' -");
    EXPECT_NE(text.find(full + "y"), std::string::npos);
    EXPECT_EQ(text.find('z'), std::string::npos);
}

TEST_F(PdfTest, UnknownSlotsAndUnwritableFiles) {
    // Slots run from 1 to PDF_SLOTS, so 0 is never a slot. Slot 3 is not open, and 9 is past the
    // eight slots.
    EXPECT_EQ(PdfWrite(0, {}, StrView("x")), err::BADINPUTDATA);
    EXPECT_EQ(PdfWrite(3, {}, StrView("x")), err::BADINPUTDATA);
    EXPECT_EQ(PdfClose(9, StrView(file("x.pdf")), false), err::BADINPUTDATA);
    Device d = open();
    d.write("X\r\n");
    // The folder does not exist, so the save fails with FILEIO, yet the slot is still freed.
    EXPECT_EQ(PdfClose(d.slot, StrView(file("no/such/folder/x.pdf")), false), err::FILEIO);
    EXPECT_FALSE(PdfSlotBusy(d.slot));
}

// A viewer asked for: the PDF viewer (VIEWER3$ here, a script recording its
// argument) is started on the saved file.
class PdfViewTest : public PdfTest {
protected:
    void SetUp() override {
        PdfTest::SetUp();
        // When the base fixture skipped because poppler is missing, the variable store is not
        // started, and varReady stays false so TearDown does not shut it down.
        if (IsSkipped()) return;
        ASSERT_EQ(varInit(), 0);
        varReady = true;
        // The script writes its argument to arg.tmp and then renames it. So viewed.txt only ever
        // appears complete, and viewed() cannot read it half-written.
        std::string script = "#!/bin/sh\nprintf '%s' \"$1\" > '" + file("arg.tmp") + "' && mv '" + file("arg.tmp") +
                             "' '" + file("viewed.txt") + "'\n";
        std::string viewer = dir.write("viewer.sh", script);
        // owner_all makes the script executable. VIEWER3$ is then set to its path.
        fs::permissions(viewer, fs::perms::owner_all);
        ASSERT_EQ(varAssignText(StrView("VIEWER3$"), StrView(viewer), true), 0);
    }
    void TearDown() override {
        if (varReady) varShutdown();
        PdfTest::TearDown();
    }
    std::string viewed() {
        // Polls up to 100 times at 50 ms, about 5 s, so the test does not depend on the viewer
        // having finished when PdfClose returns. "<not started>" turns a viewer that never ran
        // into a visible mismatch.
        for (int i = 0; i < 100 && !fs::exists(file("viewed.txt")); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        return fs::exists(file("viewed.txt")) ? dir.read("viewed.txt") : "<not started>";
    }
    bool varReady = false;
};

TEST_F(PdfViewTest, TheSavedDocumentIsOpenedWithThePdfViewer) {
    Device d = open();
    d.write("SHOWN\r\n");
    // true asks for the viewer, which must receive the full path of the saved file.
    ASSERT_EQ(PdfClose(d.slot, StrView(file("shown.pdf")), true), err::OK);
    EXPECT_EQ(viewed(), file("shown.pdf"));
    EXPECT_EQ(trimmed(pageLines("shown.pdf", 1).at(0)), "SHOWN");
}

}  // namespace
