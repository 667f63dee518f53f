// The device and report limits questions on the console backend: device
// texts built from the dialog's choices, the controls each device enables,
// the replayed answers, DEV's typed device text and the limits screen.
#include "screens/devdialogs.h"

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <sstream>

#include "core/messages.h"
#include "core/paths.h"
#include "data/dictionary.h"
#include "data/sqlmulti.h"
#include "datafile/datafile.h"
#include "datafile/dfbind.h"
#include "tests/screens/screens_fake.h"
#include "tests/screens/screens_fixture.h"

using namespace rt;

namespace screentest {
namespace {

// Fixture for the device and limits tests: each test gets its own temporary folder, into which
// replay writes the answer lines before opening them as the replay source.
class DevDialogsTest : public ScreensTest {
protected:
    testsupport::TempDir dir;
    // The ASSERT here ends only this helper, not the calling test, so a failed open shows up as
    // the test's later expectations failing.
    void replay(const std::string& lines) {
        std::string p = dir.write("input.txt", lines);
        ASSERT_EQ(ReplayOpen(StrView(p)), 0);
    }
    // An error descriptor becomes "<error>" so every check can compare plain strings, including
    // cases that expect a failure.
    static std::string text(StrDesc s) { return s.isError() ? "<error>" : s.str(); }
    void TearDown() override {
        // The limits runner installed by some tests is cleared here, before the base teardown, so
        // recordRun never answers a later test.
        LimitsReportSet(nullptr);
        ScreensTest::TearDown();
    }
};

// Each row is device, speed, line, lines, width, step, view and expected text. Options follow the
// device in the order /LP, /WD, /ST, /VW and only when non-empty. COM1: with no speed or line gets
// "9600,N,8,1". The quotes around 'O,7,2' are dropped. An empty device gives an empty text even
// when Lines is 66.
TEST_F(DevDialogsTest, ChoicesBuildTheDeviceText) {
    struct Case {
        const char *device, *speed, *line, *lines, *width, *step, *view, *expect;
    };
    const Case cases[] = {
        {"COM2:", "2400", "'O,7,2'", "", "", "", "", "COM2:2400,O,7,2"},
        {"COM2:", "2400", "'O,7,2'", "60", "80", "", "", "COM2:2400,O,7,2 /LP:60 /WD:80"},
        {"COM1:", "", "", "", "", "", "", "COM1:9600,N,8,1"},
        {"LPT3", "", "", "66", "", "", "", "LPT3 /LP:66"},
        {"LPT3", "", "", "66", "", "2", "", "LPT3 /LP:66 /ST:2"},
        {"LPT3", "", "", "66", "", "2", "N", "LPT3 /LP:66 /ST:2 /VW:N"},
        {"CON", "", "", "", "132", "", "", "CON /WD:132"},
        {"WINPRN", "", "", "", "", "", "", "WINPRN"},
        {"", "", "", "66", "", "", "", ""},  // nothing selected
    };
    for (const Case& c : cases) {
        // Each case opens its own StrScope, so the strings built for one row belong to that row
        // only.
        StrScope scope;
        DeviceChoice ch;
        ch.device = StrView(c.device);
        ch.speed = StrView(c.speed);
        ch.line = StrView(c.line);
        ch.lines = StrView(c.lines);
        ch.width = StrView(c.width);
        ch.step = StrView(c.step);
        ch.view = StrView(c.view);
        EXPECT_EQ(text(DeviceTextBuild(ch)), c.expect) << c.device;
    }
}

TEST_F(DevDialogsTest, PdfWithViewWritesANewTemporaryFileAndKeepsTheOptions) {
    // The normalised temporary folder is copied into a std::string inside its own scope, so it
    // stays usable after that scope ends.
    std::string folder;
    {
        StrScope scope;
        folder = text(PathNormalize(StrView(dir.path().string())));
    }
    // TEMP points at the test folder, so the new file for a viewed PDF or TXT is expected to start
    // with that folder.
    setenv("TEMP", dir.path().string().c_str(), 1);
    for (const char* dev : {"PDF", "TXT"}) {
        StrScope scope;
        DeviceChoice ch;
        ch.device = StrView(dev);
        ch.lines = StrView("50");
        ch.view = StrView("Y");
        std::string t = text(DeviceTextBuild(ch));
        // The extension is followed by a space, so the text after the match holds only the
        // options, here "/LP:50 /VW:Y".
        std::string ext = std::string(".") + dev + " ";
        ASSERT_NE(t.find(ext), std::string::npos) << t;
        // rfind with position 0 returns 0 only when t starts with the folder and a backslash.
        EXPECT_EQ(t.rfind(folder + "\\", 0), 0u) << t;
        EXPECT_EQ(t.substr(t.find(ext) + ext.size()), "/LP:50 /VW:Y") << t;
    }
    unsetenv("TEMP");
}

TEST_F(DevDialogsTest, PdfWithoutViewAsksForTheFileName) {
    // The save-file dialog takes its answer from the replay; an empty one cancels.
    replay("out/report.pdf\r\n\r\n");
    StrScope scope;
    DeviceChoice ch;
    ch.device = StrView("PDF");
    ch.view = StrView("N");
    ch.width = StrView("90");
    // The first replay line is the file name, followed by width then view. The second, empty line
    // cancels the save dialog, so the same choice then gives an empty text.
    EXPECT_EQ(text(DeviceTextBuild(ch)), "out/report.pdf /WD:90 /VW:N");
    EXPECT_EQ(text(DeviceTextBuild(ch)), "");
}

// Each row gives the control mask and the printer map flag for one device. CON and LPT1 to LPT6
// share 0x1C, PDF and TXT 0x3C, and the COM ports 0x1F. DEV, WINPRN and LPT7 get 0. Only LPT1 to
// LPT6 have a printer map, so LPT7 has neither.
TEST_F(DevDialogsTest, EachDeviceEnablesItsControls) {
    struct Case {
        const char* device;
        unsigned mask;
        bool printerMap;
    };
    const Case cases[] = {
        {"CON", 0x1C, false},  {"LPT1", 0x1C, true}, {"LPT6", 0x1C, true},   {"PDF", 0x3C, false},
        {"TXT", 0x3C, false},  {"COM1:", 0x1F, false}, {"COM2:", 0x1F, false}, {"DEV", 0, false},
        {"WINPRN", 0, false}, {"LPT7", 0, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(DeviceControlMask(StrView(c.device)), c.mask) << c.device;
        EXPECT_EQ(DeviceHasPrinterMap(StrView(c.device)), c.printerMap) << c.device;
    }
}

TEST_F(DevDialogsTest, ReplayAnswersTheDeviceQuestionAndOutputRecordsIt) {
    std::string out = dir.path().string() + "/output.txt";
    // Output is opened before any answer is given, so each replayed answer is written to it.
    ASSERT_EQ(OutputOpen(StrView(out)), 0);
    replay("LPT2 /WD:132\r\n'COM1:4800,N,8,1'\r\n");
    {
        StrScope scope;
        EXPECT_EQ(text(DeviceAsk(StrView("CON"))), "LPT2 /WD:132");
        // The quotes around the replayed line are removed both from the returned text and, as the
        // file check shows, from what output records.
        EXPECT_EQ(text(DeviceAsk(StrView("CON"))), "COM1:4800,N,8,1");
        // At the end of the file replay stops; with no windows the question is cancelled.
        EXPECT_EQ(text(DeviceAsk(StrView("CON"))), "");
        EXPECT_FALSE(ReplayActive());
    }
    // Output is closed before the file is read back. The cancelled third question adds no line, so
    // only the two answers appear, each ending in CR LF.
    OutputClose();
    std::ifstream f(out, std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    EXPECT_EQ(ss.str(), "LPT2 /WD:132\r\nCOM1:4800,N,8,1\r\n");
}

// DeviceSelect reads a device answer. DEV asks next for a typed device text, and an empty typed
// text goes back to the device question, possibly more than once as the third row shows. Any other
// answer is returned as it stands, and an empty first answer cancels.
TEST_F(DevDialogsTest, DevAsksForADeviceTextAndAnEmptyOneAsksAgain) {
    struct Case {
        const char* lines;
        const char* expect;
    };
    const Case cases[] = {
        {"DEV\r\nLPT2 /WD:132\r\n", "LPT2 /WD:132"},
        {"DEV\r\n\r\nLPT4\r\n", "LPT4"},            // empty value: the device question again
        {"DEV\r\n\r\nDEV\r\nCON /LP:20\r\n", "CON /LP:20"},
        {"LPT1 /LP:66\r\n", "LPT1 /LP:66"},
        {"\r\n", ""},                                // an empty device answer cancels
    };
    for (const Case& c : cases) {
        // SYSCOMPAT is zeroed first, so the check below shows that DeviceSelect itself sets bit
        // 128.
        sysSet(SysVar::SYSCOMPAT, 0);
        ScreenRememberedReset();  // a blank replay line keeps the remembered value
        replay(c.lines);
        StrScope scope;
        EXPECT_EQ(text(DeviceSelect(StrView(""))), c.expect) << c.lines;
        EXPECT_EQ(sysGet(SysVar::SYSCOMPAT) & 128, 128);
        ReplayClose();
        // After each case the dialogs must leave no window open.
        EXPECT_EQ(ScreenWindowCount(), 0);
    }
}

std::string g_condition;
int g_runs = 0;
DeviceHook g_hook = nullptr;
// recordRun is installed as the report runner. It keeps the condition and hook of its last call
// and counts the calls; the tests reset the globals before each case.
ErrCode recordRun(StrDesc condition, void*, DeviceHook hook) {
    g_condition = condition.str();
    g_hook = hook;
    ++g_runs;
    return 0;
}

// The replayed "A,M" fills both 'A4' fields, and each value is padded to 4 characters, so the
// condition is CODE$>='A   '&&CODE$<='M   '. With no replay the question is cancelled and the
// runner never runs. LIMITS_NO_QUESTIONS and an empty spec both run it once with an empty
// condition.
TEST_F(DevDialogsTest, LimitsScreenGivesTheRunnerItsCondition) {
    struct Case {
        const char* spec;
        unsigned flags;
        const char* lines;  // null: no replay
        ErrCode code;
        int runs;
        const char* condition;
    };
    const Case cases[] = {
        {"'From:':'A4':CODE$>=,'To:':'A4':CODE$<=", 0, "A,M\r\n", 0, 1, "CODE$>='A   '&&CODE$<='M   '"},
        {"'From:':'A4':CODE$>=,'To:':'A4':CODE$<=", 0, nullptr, err::USERCANCELED, 0, ""},
        {"'From:':'A4':CODE$>=,'To:':'A4':CODE$<=", LIMITS_NO_QUESTIONS, nullptr, 0, 1, ""},
        {"", 0, nullptr, 0, 1, ""},
    };
    LimitsReportSet(&recordRun);
    for (const Case& c : cases) {
        // "unset" lets a run that received an empty condition be told apart from no run at all.
        g_condition = "unset";
        g_runs = 0;
        g_hook = nullptr;
        if (c.lines) replay(c.lines);
        StrScope scope;
        EXPECT_EQ(LimitsAsk(StrView(c.spec), c.flags, nullptr, &DeviceSelect), c.code) << c.spec;
        EXPECT_EQ(g_runs, c.runs) << c.spec;
        if (c.runs) {
            EXPECT_EQ(g_condition, c.condition) << c.spec;
            EXPECT_EQ(g_hook, &DeviceSelect);
        }
        // Replay is closed in every case, whether or not that case opened one.
        ReplayClose();
    }
}

}  // namespace
}  // namespace screentest

namespace screentest {
namespace {

// An open table CODE (CLIENT A8, NAME A20) for the limits labels: a
// reference names the field, then the table in braces.
class LimitsLabelsTest : public DevDialogsTest {
protected:
    // The dictionary is reset and the multi-table and data file layers are started before table
    // CODE is defined. Its default keys are built and it is opened, so the label references can
    // find CLIENT and NAME.
    void SetUp() override {
        DevDialogsTest::SetUp();
        ASSERT_EQ(dictionaryReset(), 0);
        sqlMultiInit();
        dataFileBind();
        ASSERT_EQ(defineTable(0, StrView("CODE"), StrView("")), 0);
        ASSERT_EQ(addField(StrView("CLIENT"), 8, 'A'), 0);
        ASSERT_EQ(addField(StrView("NAME"), 20, 'A'), 0);
        // The table just defined is the last one, so tableCount() is its number for both key
        // building and opening.
        ASSERT_EQ(defaultKeysUpTo(tableCount()), 0);
        ASSERT_EQ(openFile(tableCount(), 0), 0);
    }
    void TearDown() override {
        // Teardown runs in reverse of setup: data files, then the multi-table layer, then the
        // dictionary.
        dataFilesShutdown();
        sqlMultiShutdown();
        dictionaryReset();
        DevDialogsTest::TearDown();
    }
    static std::string labels(const std::string& spec) {
        StrScope scope;
        return text(LimitsSpecLabels(StrView(spec)));
    }
};

// A label naming a field in braces becomes the field name plus a qualifier taken from its
// operator: >= From, <= To, > Bigger than, < Smaller than, == Equal to, <> No Equal to. "(To)  "
// is padded to the width of "(From)".
TEST_F(LimitsLabelsTest, DataFileFieldsAreLabelledWithTheirNameAndTheOperatorsQualifier) {
    struct Case {
        const char* spec;
        const char* expect;
    };
    const Case cases[] = {
        {"'CLIENT{CODE}':'A8':CLIENT{CODE}>=,'CLIENT{CODE}':'A8':CLIENT{CODE}<=",
         "'CLIENT (From):':'A8':CLIENT{CODE}>=,'CLIENT (To)  :':'A8':CLIENT{CODE}<="},
        {"'NAME{CODE}':'A20':NAME{CODE}>", "'NAME (Bigger than):':'A20':NAME{CODE}>"},
        {"'NAME{CODE}':'A20':NAME{CODE}<", "'NAME (Smaller than):':'A20':NAME{CODE}<"},
        {"'NAME{CODE}':'A20':NAME{CODE}==", "'NAME (Equal to):':'A20':NAME{CODE}=="},
        {"'NAME{CODE}':'A20':NAME{CODE}<>", "'NAME (No Equal to):':'A20':NAME{CODE}<>"},
        // Without an operator the first field is "from", the second "to", others plain.
        {"'CLIENT{CODE}':'A8':C$,'CLIENT{CODE}':'A8':D$,'NAME{CODE}':'A20':E$",
         "'CLIENT (From):':'A8':C$,'CLIENT (To)  :':'A8':D$,'NAME:':'A20':E$"},
        // Ordinary labels and position prefixes stay as written.
        {"'From:':'A4':CODE$>=,'{2,3}To:':'A4':CODE$<=", "'From:':'A4':CODE$>=,'{2,3}To:':'A4':CODE$<="},
    };
    for (const Case& c : cases) EXPECT_EQ(labels(c.spec), c.expect) << c.spec;
    // A reference to a table that does not exist makes the whole spec fail.
    EXPECT_EQ(labels("'CLIENT{NOSUCH}':'A8':X$>="), "<error>");
}

// Both fields are A8, so the replayed B100 and C200 are padded to 8 characters inside the two
// terms joined by &&.
TEST_F(LimitsLabelsTest, TheLimitsScreenOfDataFileFieldsYieldsAConditionOfTwoTerms) {
    LimitsReportSet(&recordRun);
    g_condition = "unset";
    g_runs = 0;
    replay("B100,C200\r\n");
    StrScope scope;
    EXPECT_EQ(LimitsAsk(StrView("'CLIENT{CODE}':'A8':CLIENT{CODE}>=,'CLIENT{CODE}':'A8':CLIENT{CODE}<="), 0, nullptr,
                        &DeviceSelect),
              0);
    EXPECT_EQ(g_runs, 1);
    EXPECT_EQ(g_condition, "CLIENT{CODE}>='B100    '&&CLIENT{CODE}<='C200    '");
}

}  // namespace
}  // namespace screentest

namespace screentest {
namespace {

std::vector<std::string> g_boxes;
// The message answerer records each box text and answers Ok, so a box never waits for input.
bool recordBox(unsigned, StrDesc text, StrDesc, platform::Answer& answer) {
    g_boxes.push_back(text.isError() ? "<error>" : text.str());
    answer = platform::Answer::Ok;
    return true;
}
std::vector<int> g_edited;
// The printer map editor records which port it was asked to edit.
ErrCode recordEditor(std::uint16_t port) {
    g_edited.push_back(port);
    return 0;
}

// The device dialog on a window system kept in memory.
class DeviceDialogTest : public DevDialogsTest {
protected:
    ScreensFake* ui = nullptr;
    MsgAnswerer previous = nullptr;
    // The fake window system is installed as the platform, and ui keeps a raw pointer to it after
    // ownership moves. The previous answerer is saved so TearDown can put it back.
    void SetUp() override {
        DevDialogsTest::SetUp();
        auto b = std::make_unique<ScreensFake>();
        ui = b.get();
        platform::install(std::move(b));
        FontReset();
        WinLayerInit();
        g_boxes.clear();
        g_edited.clear();
        previous = MsgAnswererSet(recordBox);
        DevicePrinterMapEditorSet(recordEditor);
    }
    // Teardown undoes SetUp in reverse and reinstalls the console backend, so later tests do not
    // run on the fake.
    void TearDown() override {
        DevicePrinterMapEditorSet(nullptr);
        MsgAnswererSet(previous);
        WinLayerReset();
        platform::install(platform::makeConsoleBackend());
        DevDialogsTest::TearDown();
    }
    std::string ask(const std::string& current) {
        StrScope scope;
        return text(DeviceAsk(StrView(current)));
    }
    // Types `text` into edit `id` after clearing it.
    void fill(int id, const std::string& text) {
        // Actions are queued on the fake and played once ask opens the dialog. The probe empties
        // the edit at that moment, so the typed text replaces what the dialog put there.
        ui->click(id);
        ui->probe([this, id] { ui->setText(WinTop(), id, ""); });
        ui->type(text);
    }
    bool enabled(int id) {
        // A control that does not exist counts as disabled.
        const ScreensFake::Control* c = ui->control(WinTop(), id);
        return c && c->enabled;
    }
    // The three combos take consecutive identifiers from COMBO_BASE: the device list, then speed,
    // then line.
    static constexpr int LIST = devdlg::COMBO_BASE, SPEED = devdlg::COMBO_BASE + 1, LINE = devdlg::COMBO_BASE + 2;
};

TEST_F(DeviceDialogTest, ChoicesMadeInTheDialogGiveTheDeviceText) {
    // COM2:, 2400 and 'O,7,2' with a width.
    ui->choose(LIST, 10);
    ui->choose(SPEED, 2);
    ui->choose(LINE, 7);
    fill(devdlg::LINES, "");
    fill(devdlg::WIDTH, "80");
    fill(devdlg::VIEW, "");
    ui->command(devdlg::OK);
    EXPECT_EQ(ask(""), "COM2:2400,O,7,2 /WD:80");
    EXPECT_FALSE(ui->starved);
    EXPECT_EQ(WinCount(), 0);

    // LPT3 with Lines 66 and Width empty, confirmed by Enter; View keeps its "Y".
    ui->choose(LIST, 3);
    fill(devdlg::LINES, "66");
    fill(devdlg::WIDTH, "");
    ui->key(platform::vk::RETURN);
    EXPECT_EQ(ask(""), "LPT3 /LP:66 /VW:Y");

    // A double click on a device confirms; the edits start from the current text.
    ui->choose(LIST, 1);
    ui->script.push_back({{platform::EventKind::DoubleClick, 0, LIST, 0, false, false}, {}});
    // The options parsed from the current text (/LP:60, /WD:132, /ST:2) fill the edits, so they
    // carry over to the newly chosen LPT1.
    EXPECT_EQ(ask("CON /LP:60 /WD:132 /ST:2"), "LPT1 /LP:60 /WD:132 /ST:2 /VW:Y");
    EXPECT_FALSE(ui->starved);
}

// Rows and devices: 0 CON, 1 LPT1, 7 PDF, 9 COM1:, 11 DEV, 12 WINPRN. The flags are the enabled
// states of speed, line, lines, width, step, view and the printer map button.
TEST_F(DeviceDialogTest, TheWindowItsControlsAndWhatEachDeviceEnables) {
    struct Case {
        int row;
        bool speed, line, lines, width, step, view, printerMap;
    };
    const Case cases[] = {
        {0, false, false, true, true, true, false, false},   // CON
        {1, false, false, true, true, true, false, true},    // LPT1
        {7, false, false, true, true, true, true, false},    // PDF
        {9, true, true, true, true, true, false, false},     // COM1:
        {11, false, false, false, false, false, false, false},  // DEV
        {12, false, false, false, false, false, false, false},  // WINPRN
    };
    // The first probe checks the dialog as it opens: title, 13 devices with row 0 selected and
    // focused, default speed and line lists, View "Y", Lines "66", and a layout where controls
    // neither overflow nor overlap.
    ui->probe([this] {
        platform::WinHandle h = WinTop();
        const ScreensFake::Win* w = ui->win(h);
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(w->spec.title, "Device Selection");
        const ScreensFake::Control* list = ui->control(h, LIST);
        ASSERT_NE(list, nullptr);
        EXPECT_EQ(list->spec.items.size(), 13u);
        EXPECT_EQ(list->row, 0);
        EXPECT_EQ(ui->focusOf(h), LIST);
        EXPECT_EQ(ui->control(h, SPEED)->spec.items.front(), "9600");
        EXPECT_EQ(ui->control(h, LINE)->spec.items.back(), "O,7,2");
        EXPECT_EQ(ui->control(h, devdlg::VIEW)->spec.text, "Y");
        EXPECT_EQ(ui->control(h, devdlg::LINES)->spec.text, "66");
        ASSERT_NE(ui->control(h, devdlg::PRINTER_MAP), nullptr);
        // Every control lies inside the client area, and no two overlap
        // (the buttons stand below the device list, not on its last row).
        for (const auto& [id, c] : w->controls) {
            EXPECT_LE(c.spec.rect.x + c.spec.rect.width, w->client.width) << id;
            EXPECT_LE(c.spec.rect.y + c.spec.rect.height, w->client.height) << id;
            for (const auto& [other, o] : w->controls) {
                // Skipping other <= id tests each pair of controls once.
                if (other <= id) continue;
                const platform::Rect &a = c.spec.rect, &b = o.spec.rect;
                const bool apart = a.x + a.width <= b.x || b.x + b.width <= a.x || a.y + a.height <= b.y ||
                                   b.y + b.height <= a.y;
                EXPECT_TRUE(apart) << "controls " << id << " and " << other << " overlap";
            }
        }
    });
    for (const Case& c : cases) {
        ui->choose(LIST, c.row);
        ui->probe([this, c] {
            EXPECT_EQ(enabled(SPEED), c.speed) << c.row;
            EXPECT_EQ(enabled(LINE), c.line) << c.row;
            EXPECT_EQ(enabled(devdlg::LINES), c.lines) << c.row;
            EXPECT_EQ(enabled(devdlg::WIDTH), c.width) << c.row;
            EXPECT_EQ(enabled(devdlg::STEP), c.step) << c.row;
            EXPECT_EQ(enabled(devdlg::VIEW), c.view) << c.row;
            EXPECT_EQ(enabled(devdlg::PRINTER_MAP), c.printerMap) << c.row;
        });
    }
    // "Lpt Config" edits the selected port's map and the dialog stays.
    ui->choose(LIST, 4);
    // Row 4 is LPT4, so the editor is called with port 4. The dialog stays open until closeBox
    // closes it, which cancels and gives an empty text.
    ui->command(devdlg::PRINTER_MAP);
    ui->closeBox();
    EXPECT_EQ(ask("LPT4 /LP:66"), "");
    EXPECT_EQ(g_edited, std::vector<int>{4});
    EXPECT_FALSE(ui->starved);
    EXPECT_EQ(WinCount(), 0);
}

TEST_F(DeviceDialogTest, NoSelectionKeepsTheDialogAndEscCancels) {
    // Row -1 leaves no device selected. OK then shows the "No Selection done" box and keeps the
    // dialog, and Esc cancels it.
    ui->choose(LIST, -1);
    ui->command(devdlg::OK);
    ui->probe([this] { EXPECT_EQ(WinCount(), 1); });
    ui->key(platform::vk::ESCAPE);
    EXPECT_EQ(ask(""), "");
    EXPECT_EQ(g_boxes, std::vector<std::string>{"No Selection done"});
    EXPECT_FALSE(ui->starved);
    EXPECT_EQ(WinCount(), 0);
    // The combo slots are free again: the next dialog gets the same identifiers.
    ui->probe([this] { EXPECT_NE(ui->control(WinTop(), LIST), nullptr); });
    ui->closeBox();
    EXPECT_EQ(ask(""), "");
}

TEST_F(DeviceDialogTest, ReplayAnswersWithoutShowingTheDialog) {
    replay("TXT /LP:20\r\n");
    EXPECT_EQ(ask(""), "TXT /LP:20");
    // With a replay line available, the answer comes from it and the fake never sees a window.
    EXPECT_EQ(ui->windows.size(), 0u);
}

}  // namespace
}  // namespace screentest
