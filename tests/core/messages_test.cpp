/*
 * Checks the message catalogue, the message boxes built on it, and the error names and texts.
 * MsgText takes a four-digit code, optionally followed by a default. When a language file
 * VK_LANG_xx.MSJ is found and loaded, it replaces every text within its span of numbers; otherwise
 * the caller's default, then a compiled-in text, is used. The catalogue is loaded on the first
 * lookup and kept in the string work area. MsgCatalogState reports 0 before loading, 1 without a
 * file and 2 with one. MsgBox, MsgAsk and ErrorShow draw through the fake backend, which records
 * each box and answers with a preset button.
 */
#include <gtest/gtest.h>

#include <string>

#include "core/errors.h"
#include "core/errtext.h"
#include "core/messages.h"
#include "core/strarea.h"
#include "core/strfuncs.h"
#include "core/strstack.h"
#include "tests/core/fake_backend.h"
#include "tests/support/runtime_fixture.h"

using namespace rt;
using testsupport::show;

namespace {

StrDesc S(const char* s) { return StrFromTerminated(s); }
// Looks up a message code and returns its text as a std::string for comparison.
std::string msg(const char* code) { return show(MsgText(S(code))); }

// Gives each catalogue test a fresh temporary folder, where language files are written under their
// bare names and found by the lookup.
class Catalogue : public testsupport::RuntimeTest {
protected:
    void SetUp() override {
        RuntimeTest::SetUp();
        dir_ = std::make_unique<testsupport::TempDir>();
    }
    void TearDown() override {
        // The temporary folder is removed before the base fixture tears down the runtime.
        dir_.reset();
        RuntimeTest::TearDown();
    }
    // Entry 4 is the language code and entry 5 a comma list of data folders, as the tests below
    // use them.
    void setEnv(std::uint16_t entry, const std::string& v) { ASSERT_EQ(AreaSet(area::ENV, entry, StrView(v)), 0); }
    testsupport::TempDir& dir() { return *dir_; }
    std::unique_ptr<testsupport::TempDir> dir_;
};

TEST_F(Catalogue, WithoutAFileCallerDefaultsThenCompiledTexts) {
    // Without a language file, a default written after the code wins; with only the code the
    // compiled text is used, and some numbers have no text at all.
    EXPECT_EQ(msg("0031 My text"), "My text");
    EXPECT_EQ(msg("0031"), "Process not defined");
    EXPECT_EQ(msg("0069"), "");
    EXPECT_EQ(msg("0076"), "");
    // State 1 means the catalogue was set up without a language file.
    EXPECT_EQ(MsgCatalogState(), 1);
}

TEST_F(Catalogue, CompiledTextsAreExact) {
    struct Case { const char* code; const char* text; } cases[] = {
        {"0001", "Unable to initialize String area"},
        {"0008", "Warning "},
        {"0011", "Yy,Nn"},
        {"0017", "Bad params for screen field %s\r\n (%s)"},
        {"0019", ".,'0123456789.-D',' NY','  ,NO,YES'"},
        {"0033", "Remember your Safety Copies\n\r\xBF" "Do you want to Close Program? (%i Screens, %i Windows)"},
        {"0039", "Continue?"},
        {"0040", "View Log?"},
        {"0077", "PgUp/PgDn Avail."},
        {"0080", "(Bigger than),(Smaller than),(Equal to),(From),(To)  ,(No Equal to)"},
        {"0089", "Relative,Secuential,Delimited,List"},
        {"0090", "Database access"},
        {"0110", "'Reports','\tCreate New,[$]','\tReports,[$]%APNAME%report.ppn'"},  // tabs inside quotes
        {"0120", "'Help','\tHelp,Help','\tAbout,Help About'"},
        {"0130", "Exit,Print,Save"},
        {"1001", "Graphical Stat View Config"},
        {"1005", "'Group Expression (Line):':'A255','Values Expression:':'A255','Start Expression (Reset):':'A255','Scan Condition:':'A255','Store Variables:':'A255'"},
    };
    // Each listed code must return exactly this text, including blanks, tabs, CR/LF and a byte
    // above 127.
    for (auto& c : cases) EXPECT_EQ(msg(c.code), c.text) << c.code;
    // Every compiled-in number is reachable, and no other number has a text.
    int present = 0;
    // Scans every code from 0000 to 1100 and counts each one with a non-empty text.
    for (int n = 0; n <= 1100; ++n) {
        char code[8];
        std::snprintf(code, sizeof code, "%04d", n);
        // Releases each lookup's strings so a thousand lookups do not pile up on the string stack.
        StrScope scope;
        if (MsgText(S(code)).len) ++present;
    }
    // The count must match exactly, so adding or dropping a compiled text breaks this check.
    EXPECT_EQ(present, 39 + 46 + 25 + 5);
}

TEST_F(Catalogue, LanguageFileTextsReplaceEveryDefaultInItsRange) {
    setEnv(4, "EN");
    // Lines may end in CR LF, LF or CR, or the file may end without one. A line that does not
    // start with a number is skipped, and "\\n" inside a text becomes CR LF.
    dir().write("VK_LANG_EN.MSJ",
                "0010 Ten\r\n"
                "0012 Line one\\nLine two\r\n"
                "comment line\r\n"
                "0015 Fifteen\n"
                "0014 Out of order\r"
                "0016\r\n"
                "0020 Twenty");
    EXPECT_EQ(msg("0010"), "Ten");
    // The file spans 0010 to 0020, so a number inside that span with no line has an empty text,
    // and the caller's default is ignored.
    EXPECT_EQ(msg("0011"), "");                  // missing between two lines
    EXPECT_EQ(msg("0011 My default"), "");      // the file wins over the caller's default
    EXPECT_EQ(msg("0012"), "Line one\r\nLine two");
    // 0014 comes after 0015, and a number not above the previous one is dropped.
    EXPECT_EQ(msg("0014"), "");                  // numbers must ascend
    EXPECT_EQ(msg("0015"), "Fifteen");
    // A number with no text loads as an empty text.
    EXPECT_EQ(msg("0016"), "");
    EXPECT_EQ(msg("0020"), "Twenty");
    EXPECT_EQ(MsgCatalogState(), 2);
    // Outside the file's numbers: the caller's default, then the compiled text.
    EXPECT_EQ(msg("0009"), "Error ");
    EXPECT_EQ(msg("0031 Mine"), "Mine");
    EXPECT_EQ(msg("0031"), "Process not defined");
}

TEST_F(Catalogue, LoadedOnceAndKeptInTheStringArea) {
    setEnv(4, "EN");
    dir().write("VK_LANG_EN.MSJ", "0001 One\r\n");
    EXPECT_EQ(msg("0001"), "One");
    // Changing the file and the language after the first lookup has no effect, because the
    // catalogue is not reloaded.
    dir().write("VK_LANG_EN.MSJ", "0001 Changed\r\n");
    setEnv(4, "ES");
    EXPECT_EQ(msg("0001"), "One");
    // The loaded texts live in the work area's messages entry, which here holds the single text
    // "One".
    EXPECT_EQ(show(AreaGet(area::WORK, area::WORK_MESSAGES)), "One");
}

TEST_F(Catalogue, FilesOf256LinesOrMoreAreNotUsed) {
    setEnv(4, "EN");
    std::string lines;
    // 256 lines make the file too long, so it is ignored and the state stays 1.
    for (int i = 1; i <= 256; ++i) lines += "0" + std::to_string(100 + i) + " text\r\n";
    dir().write("VK_LANG_EN.MSJ", lines);
    EXPECT_EQ(msg("0031"), "Process not defined");
    EXPECT_EQ(MsgCatalogState(), 1);
}

TEST_F(Catalogue, A255LineFileIsUsed) {
    setEnv(4, "EN");
    // One unnumbered line plus 254 numbered ones make 255 lines, which is still loaded.
    std::string lines = "not numbered\n";  // every line counts, numbered or not
    for (int i = 1; i <= 254; ++i) lines += "0" + std::to_string(100 + i) + " t" + std::to_string(i) + "\n";
    dir().write("VK_LANG_EN.MSJ", lines);
    EXPECT_EQ(msg("0101"), "t1");
    EXPECT_EQ(msg("0354"), "t254");
    EXPECT_EQ(MsgCatalogState(), 2);
}

TEST_F(Catalogue, OnlyTheFirst256NumbersAreKept) {
    setEnv(4, "EN");
    // From the first number, 256 slots are kept: 0100 through 0355. 0356 falls outside and takes
    // the default, while 0200 is inside the span with no line and so is empty.
    dir().write("VK_LANG_EN.MSJ", "0100 First\n0355 Last kept\n0356 Too far\n");
    EXPECT_EQ(msg("0355"), "Last kept");
    EXPECT_EQ(msg("0356 dflt"), "dflt");
    EXPECT_EQ(msg("0200"), "");
}

TEST_F(Catalogue, WithoutALanguageTheFirstFileInNameOrderIsTaken) {
    // With no language set, the file whose name sorts first is used (DE before FR), not the one
    // written first.
    dir().write("VK_LANG_FR.MSJ", "0001 Un\n");
    dir().write("VK_LANG_DE.MSJ", "0001 Eins\n");
    EXPECT_EQ(msg("0001"), "Eins");
}

TEST_F(Catalogue, LooksInTheDataFoldersAndMatchesNamesInAnyCase) {
    setEnv(4, "ES");
    dir().write("data/vk_lang_es.msj", "0001 Uno\n");
    dir().write("VK_LANG_ES.MSJ", "0001 Not this one\n");
    // The first listed folder is missing and is passed over; the file in the data folder is taken
    // over the one in the current folder, and its lower-case name still matches.
    setEnv(5, "missing," + (dir().path() / "data").string());
    EXPECT_EQ(msg("0001"), "Uno");
}

TEST_F(Catalogue, AFileWithoutNumberedLinesLoadsNothing) {
    setEnv(4, "EN");
    // A file with lines but no numbered line counts as no file, so the state is 1.
    dir().write("VK_LANG_EN.MSJ", "hello\nworld\n");
    EXPECT_EQ(msg("0031"), "Process not defined");
    EXPECT_EQ(MsgCatalogState(), 1);
}

// --- Message boxes -------------------------------------------------------------

class MessageBoxes : public testsupport::RuntimeTest {
protected:
    // Records every box instead of showing it.
    testsupport::FakeBackendScope ui;
};

TEST_F(MessageBoxes, KindsGiveStyleAndDefaultTitle) {
    // Each kind maps to a style and a default title; 7 and -1 lie outside the table and get style
    // 0 and the request title.
    struct Case { int kind; unsigned style; const char* title; } cases[] = {
        {0, 0x40, "Information Request"}, {1, 0x30, "Information Message"}, {2, 0x41, "Information Request"},
        {3, 0x10, "Fatal Error Ocurred"}, {4, 0x15, "Information Message"}, {5, 0x44, "Information Request"},
        {6, 0x43, "Information Request"}, {7, 0x00, "Information Request"}, {-1, 0x00, "Information Request"},
    };
    for (auto& c : cases) {
        MsgBox(S("hello"), S(""), c.kind);
        ASSERT_FALSE(ui->boxes.empty());
        EXPECT_EQ(ui->boxes.back().style, c.style) << c.kind;
        EXPECT_EQ(ui->boxes.back().title, c.title) << c.kind;
        EXPECT_EQ(ui->boxes.back().text, "hello");
    }
    // A non-empty title replaces the default.
    MsgBox(S("x"), S("My title"), 3);
    EXPECT_EQ(ui->boxes.back().title, "My title");
}

TEST_F(MessageBoxes, AnswersComeFromMessage0011) {
    using platform::Answer;
    // Ok, Retry and Yes give the first letter of message 0011 ("Yy,Nn"), No gives the letter after
    // the comma, and every other answer gives 3.
    struct Case { Answer a; int result; } cases[] = {
        {Answer::Ok, 'Y'}, {Answer::Retry, 'Y'}, {Answer::Yes, 'Y'}, {Answer::No, 'N'},
        {Answer::Cancel, 3}, {Answer::Abort, 3}, {Answer::Ignore, 3},
    };
    for (auto& c : cases) {
        ui->answer = c.a;
        EXPECT_EQ(MsgBox(S("q"), S(""), 6), c.result);
    }
    ui->answer = Answer::Yes;
    // MsgAsk uses style 0x44, the same as kind 5, and gives 1 for Yes and 0 for No.
    EXPECT_EQ(MsgAsk(S("Sure?")), 1);
    EXPECT_EQ(ui->boxes.back().style, 0x44u);
    ui->answer = Answer::No;
    EXPECT_EQ(MsgAsk(S("Sure?")), 0);
}

TEST_F(MessageBoxes, AnswersFollowTheLanguageFile) {
    testsupport::TempDir dir;
    AreaSet(area::ENV, 4, S("ES"));
    // The file supplies both answer letters and message 0014, which becomes the request title.
    dir.write("VK_LANG_ES.MSJ", "0011 Ss,Nn\n0014 Pregunta\n");
    ui->answer = platform::Answer::Yes;
    // Yes now gives 'S', and MsgAsk still yields 1 with the file's letters.
    EXPECT_EQ(MsgBox(S("q"), S(""), 5), 'S');
    EXPECT_EQ(ui->boxes.back().title, "Pregunta");
    EXPECT_EQ(MsgAsk(S("q")), 1);
}

TEST_F(MessageBoxes, PendingEventsAreDiscardedOnlyWithoutAMainWindow) {
    MsgBox(S("a"), S(""), 0);
    // With no main window, pending events are discarded before the box is shown; with one, they
    // are left alone.
    EXPECT_TRUE(ui->boxes.back().afterDiscard);
    ui->mainWindow = true;
    MsgBox(S("b"), S(""), 0);
    EXPECT_FALSE(ui->boxes.back().afterDiscard);
}

TEST_F(MessageBoxes, AViewIntoTheStringAreaSurvivesTheCatalogueLoad) {
    testsupport::TempDir dir;
    AreaSet(area::ENV, 4, S("EN"));
    dir.write("VK_LANG_EN.MSJ", "0014 Title from file\n");
    // The box text is a view into work entry 20 of the string area.
    AreaSet(area::WORK, 20, S("text kept in the area"));
    // The catalogue is not loaded yet, so the box's own title lookup triggers the load while the
    // view is in use.
    ASSERT_EQ(MsgCatalogState(), 0);
    MsgBox(AreaGet(area::WORK, 20), S(""), 0);  // the lookup of the title loads the catalogue
    EXPECT_EQ(ui->boxes.back().text, "text kept in the area");
    // Both the viewed text and the file's title must come out intact after the load has written
    // into the area.
    EXPECT_EQ(ui->boxes.back().title, "Title from file");
}

// --- Error names, texts and the error dialog --------------------------------------

class ErrorTexts : public testsupport::RuntimeTest {
protected:
    testsupport::FakeBackendScope ui;
};

TEST_F(ErrorTexts, NamesByPosition) {
    // Names are taken by position from 122 upward; 0, 121, 174, 182, 186 and 65535 give
    // "Undefined".
    struct Case { ErrCode code; const char* name; } cases[] = {
        {122, "User Canceled"}, {127, "Out of Data"}, {143, "Screen Environ"}, {145, "OUTOFMEMORY"},
        {163, "BADINPUTDATA"}, {164, "File Not Found"}, {173, "SYSTEMCMDERROR"}, {174, "Undefined"},
        {175, "Permission Denied"}, {181, "Variable ScreenField"}, {182, "Undefined"}, {183, "Data Already exist"},
        {185, "Graphic Support Low"}, {186, "Undefined"}, {121, "Undefined"}, {0, "Undefined"}, {65535, "Undefined"},
    };
    for (auto& c : cases) EXPECT_EQ(show(ErrorName(c.code)), c.name) << c.code;
}

TEST_F(ErrorTexts, Shapes) {
    // Records OUTOFMEMORY in the DynStrings context and attaches the detail "x".
    ErrorRecordSet(1, ctx::DynStrings, err::OUTOFMEMORY, 0);
    ErrorDetail(err::OUTOFMEMORY, S("x"));
    // A recorded error shows as "Error NAME(Context): detail".
    EXPECT_EQ(show(ErrorText(145)), "Error OUTOFMEMORY(DynStrings): x");
    // 65535 is not looked up itself; the recorded code's text is returned instead.
    EXPECT_EQ(show(ErrorText(65535)), "Error OUTOFMEMORY(DynStrings): x");  // the recorded code
    EXPECT_EQ(show(ErrorText(122)), "User Canceled");
    // Other codes have their own forms: 122 is the bare name, 60 a warning word and 0 the success
    // text.
    EXPECT_EQ(show(ErrorText(60)), "Warning ");
    EXPECT_EQ(show(ErrorText(0)), "Process Completed Succesfully");
    // While a detail is set, 126 and 121 show only the detail.
    EXPECT_EQ(show(ErrorText(126)), "x");
    EXPECT_EQ(show(ErrorText(121)), "x");
    // Clearing the record also drops the detail, so 126 and 121 fall back to their own texts, and
    // 164 shows no suffix.
    ErrorRecordClear();
    EXPECT_EQ(show(ErrorText(126)), "Bad user data");
    EXPECT_EQ(show(ErrorText(121)), "Undefined");
    EXPECT_EQ(show(ErrorText(164)), "Error File Not Found");
    EXPECT_EQ(show(ErrorText(65535)), "Error Undefined");
    // Here the detail is set before the record, and the text still names the context and the
    // detail.
    ErrorDetail(err::FILENOTFOUND, S("D:\\data\\x.dat"));
    ErrorRecordSet(1, ctx::Streams, err::FILENOTFOUND, 0);
    EXPECT_EQ(show(ErrorText(164)), "Error File Not Found(Streams): D:\\data\\x.dat");
}

// A failure reported in one step: the detail always follows the newest
// report, the record keeps the first error of 128 or more.
TEST_F(ErrorTexts, ErrorReportKeepsTheFirstErrorAndTheNewestDetail) {
    // A code below 128 is returned as given and leaves the record empty, but still sets the
    // detail.
    EXPECT_EQ(ErrorReport(ctx::DataFile, 60, S("a warning")), 60);
    EXPECT_EQ(ErrorRecordGet(), 0u);
    EXPECT_EQ(show(ErrorDetailGet()), "a warning");
    EXPECT_EQ(ErrorReport(ctx::DataFile, err::FILENOTFOUND, S("first")), err::FILENOTFOUND);
    // The true flag appends the new detail after CR LF; the record keeps the first report's code
    // and context.
    EXPECT_EQ(ErrorReport(ctx::Streams, err::DISKIO, S("second"), true), err::DISKIO);
    EXPECT_EQ(ErrorRecordCode(), err::FILENOTFOUND);
    EXPECT_EQ(ErrorRecordContext(), ctx::DataFile);
    EXPECT_EQ(show(ErrorDetailGet()), "first\r\nsecond");
}

TEST_F(ErrorTexts, ErrorShowUsesTheDialogAndRemovesTheDetail) {
    EXPECT_EQ(ErrorDetail(err::FILENOTFOUND, S("name")), err::FILENOTFOUND);
    // ErrorShow returns the code it was given and shows a fatal-style box.
    EXPECT_EQ(ErrorShow(164), 164);
    ASSERT_EQ(ui->boxes.size(), 1u);
    EXPECT_EQ(ui->boxes[0].text, "Error File Not Found: name");
    EXPECT_EQ(ui->boxes[0].title, "Fatal Error Ocurred");
    EXPECT_EQ(ui->boxes[0].style, 0x10u);
    // After the box is shown, the detail is empty.
    EXPECT_EQ(show(ErrorDetailGet()), "");
    AreaSet(area::WORK, area::WORK_LOGPATH, S("keep.log"));
    ErrorDetail(125, S("w"));
    // 125 shows as an information box with style 0x30 and the text "Type Warning".
    ErrorShow(125);
    EXPECT_EQ(ui->boxes[1].text, "Type Warning");
    EXPECT_EQ(ui->boxes[1].title, "Information Message");
    EXPECT_EQ(ui->boxes[1].style, 0x30u);
    EXPECT_EQ(show(AreaGet(area::WORK, area::WORK_LOGPATH)), "keep.log");  // later entries stay in place
}

TEST_F(ErrorTexts, AnErrorValueAsBoxTextShowsItsErrorText) {
    // An error value passed as box text is replaced by that error's text.
    MsgBox(StrErrorValue(err::FILENOTFOUND), S(""), 3);
    EXPECT_EQ(ui->boxes.back().text, "Error File Not Found");
}

}  // namespace
