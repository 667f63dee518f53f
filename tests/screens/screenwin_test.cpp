// ACCEPT screens in windows, over a window system kept in memory: keys
// through the fields and sections, ALARM$, cancelling and confirming, F2,
// page keys, check boxes, key maps, the layout of labels, inputs and the
// "Ok" button, scrolling and typed commands.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "core/errors.h"
#include "core/messages.h"
#include "lang/sysvars.h"
#include "screens/actions.h"
#include "screens/keys.h"
#include "screens/screenfile.h"
#include "shell/tasks.h"
#include "tests/screens/screens_fake.h"
#include "tests/screens/screens_fixture.h"

using namespace rt;
namespace vk = platform::vk;

namespace screentest {
namespace {

// One message box shown during a test: its style, text and title.
struct Box {
    unsigned style;
    std::string text, title;
};
// Every message box of the current test, in order; SetUp clears it.
std::vector<Box> g_boxes;

// Answers every box with Ok and returns true. An error text is recorded as "<error>" and an error
// title as empty, so tests can still compare strings.
bool recordBox(unsigned style, StrDesc text, StrDesc title, platform::Answer& answer) {
    g_boxes.push_back({style, text.isError() ? "<error>" : text.str(), title.isError() ? "" : title.str()});
    answer = platform::Answer::Ok;
    return true;
}

// Installs ScreensFake as the platform backend for each test, so ACCEPT screens run over windows
// kept in memory and driven by a queued script.
class ScreenWinTest : public ScreensTest {
protected:
    ScreensFake* ui = nullptr;
    MsgAnswerer previous = nullptr;
    void SetUp() override {
        ScreensTest::SetUp();
        // The raw pointer is taken before the move: after platform::install the unique_ptr is
        // empty, and ui stays valid only until TearDown installs the console backend.
        auto b = std::make_unique<ScreensFake>();
        ui = b.get();
        platform::install(std::move(b));
        FontReset();
        WinLayerInit();
        g_boxes.clear();
        // The answerer in force before is kept, so TearDown can put it back.
        previous = MsgAnswererSet(recordBox);
    }
    void TearDown() override {
        // The window layer is reset while the fake is still installed, then the console backend
        // replaces it, and only then does the base fixture tear down the runtime.
        MsgAnswererSet(previous);
        WinLayerReset();
        platform::install(platform::makeConsoleBackend());
        ScreensTest::TearDown();
    }
    // values, condition and key are filled only when code is 0; otherwise they stay empty and -1.
    struct Outcome {
        ErrCode code = 0;
        std::string values, condition;
        int key = -1;
    };
    // Runs an ACCEPT screen with the script queued; the script must end it.
    Outcome accept(const std::string& spec) {
        // The result's strings are copied into std::string inside the StrScope, before the scope
        // ends.
        StrScope scope;
        ScreenResult r = ScreenAccept(StrView("Test"), StrView(spec));
        // starved means the modal loop asked for another step after the script was used up, so
        // each test script must end with a step that closes the screen (Esc, Return on the last
        // field, Ctrl+End or a command).
        EXPECT_FALSE(ui->starved) << spec << ": the script ran out with the screen open";
        // After accept returns, every screen window and platform window must be gone.
        EXPECT_EQ(ScreenWindowCount(), 0);
        EXPECT_EQ(WinCount(), 0);
        Outcome o;
        o.code = r.code;
        if (!r.code) {
            o.values = r.values.str();
            o.condition = r.condition.str();
            o.key = r.exitKey;
        }
        return o;
    }
    // The current field as the screen and as the window system see it.
    struct Focus {
        // Stays 0 if the probe never ran; field is -1 if no screen window was current when it did.
        int field = 0;
        int control = 0;
    };
    // The probe captures f by reference and runs when the loop reaches it, after every step queued
    // before it, so f must outlive the accept call.
    void probeFocus(Focus& f) {
        ui->probe([this, &f] {
            ScreenWindow* w = ScreenWindowCurrent();
            f.field = w ? w->currentField : -1;
            f.control = ui->focusOf(WinTop());
        });
    }
    void probeStat(int& stat) {
        ui->probe([&stat] { stat = sysGet(SysVar::SCRSTAT); });
    }
    // The focused input's text at this point.
    void probeText(std::string& text, int id) {
        ui->probe([this, &text, id] { text = ui->text(WinTop(), id); });
    }
    // The negative pseudo-codes become Shift+Tab and Ctrl+End; every other value is queued as a
    // plain key.
    void keys(const std::vector<int>& list) {
        for (int k : list) {
            if (k == BACKTAB) ui->key(vk::TAB, true);
            else if (k == CTRL_END) ui->key(vk::END, false, true);
            else ui->key(k);
        }
    }
    static constexpr int BACKTAB = -2, CTRL_END = -3;
    // The screen's window (the last one created).
    const ScreensFake::Win& window() { return *ui->win(ui->last()); }
    // If the control is missing, a shared static empty Control is returned after the failed
    // EXPECT, so the test can keep reading fields without crashing.
    const ScreensFake::Control& ctl(int id) {
        const ScreensFake::Control* c = ui->control(ui->last(), id);
        static ScreensFake::Control none;
        EXPECT_NE(c, nullptr) << "no control " << id;
        return c ? *c : none;
    }
};

// Input controls are numbered INPUT_ID_BASE plus the 1-based field number, as the focus checks
// below rely on.
constexpr int IN1 = INPUT_ID_BASE + 1, IN2 = INPUT_ID_BASE + 2, IN3 = INPUT_ID_BASE + 3, IN4 = INPUT_ID_BASE + 4;

TEST_F(ScreenWinTest, KeysMoveThroughTheEditableFields) {
    const std::string four = "'A:':'A5':A$,'B:':'A5':B$,'C:':'N3':C#,'D:':'A5':D$";
    const std::string noedit = four + " /NOEDIT$=\"_SCRF2$\"";
    const std::string hidden = four + " /HIDDEN$=\"_SCRF1$\"/FD$=\"_SCRF1$\"";
    struct Case {
        const std::string* spec;
        std::vector<int> keys;
        int field;
    };
    const Case cases[] = {
        {&four, {}, 1},
        {&four, {vk::TAB}, 2},
        {&four, {vk::RETURN}, 2},
        {&four, {vk::DOWN}, 2},
        {&four, {vk::TAB, vk::TAB, vk::TAB}, 4},
        {&four, {vk::TAB, BACKTAB}, 1},
        {&four, {BACKTAB}, 1},            // Shift+Tab on the first field stays
        {&four, {vk::UP}, 1},             // Up likewise
        {&four, {vk::TAB, vk::TAB, vk::UP}, 2},
        {&four, {vk::DOWN, vk::DOWN, vk::DOWN, vk::UP, vk::UP}, 2},
        {&noedit, {vk::TAB}, 3},          // a shown-only field is passed over
        {&noedit, {vk::TAB, BACKTAB}, 1},
    };
    // The script is cleared for each case so no steps left over from an earlier case are played.
    // The probe follows the keys, and Esc always ends the screen, so every case is cancelled.
    for (const Case& c : cases) {
        ui->script.clear();
        keys(c.keys);
        Focus f;
        probeFocus(f);
        ui->key(vk::ESCAPE);
        Outcome o = accept(*c.spec);
        EXPECT_EQ(o.code, err::USERCANCELED);
        // With noedit, field 2 is shown only: Tab from field 1 lands on 3, and Shift+Tab from
        // there goes back to 1.
        EXPECT_EQ(f.field, c.field) << *c.spec << " after " << c.keys.size() << " keys";
        EXPECT_EQ(f.control, INPUT_ID_BASE + c.field) << *c.spec << " after " << c.keys.size() << " keys";
    }
}

// "abc" goes into the A5 field and "42" into the N3 field, and Return on the last field confirms.
// The numeric value comes back right-aligned in three characters (' 42'), and NAME$ holds the text
// padded to five.
TEST_F(ScreenWinTest, EnterOnTheLastFieldConfirmsWithTheTypedValues) {
    ui->type("abc");
    ui->key(vk::TAB);
    ui->type("42");
    ui->key(vk::RETURN);
    Outcome o = accept("'Name:':'A5':NAME$,'Qty:':'N3':QTY#");
    EXPECT_EQ(o.code, 0);
    EXPECT_EQ(o.values, "'abc',' 42'");
    EXPECT_EQ(o.key, lkey::ENTER);
    EXPECT_EQ(var("NAME$"), "abc  ");
    EXPECT_EQ(var("QTY#"), "42");
    EXPECT_TRUE(g_boxes.empty());
}

// Field 1 is outside the section, so the first Tab enters it at field 2. A third Tab wraps from 3
// back to 2, and Shift+Tab from 2 wraps to 3; both set bit 16 of SCRSTAT. Down stops at field 3
// without wrapping.
TEST_F(ScreenWinTest, SectionMovesWrapAndSetTheWrapBit) {
    // Fields 2 and 3 form the section; the fields in it get no inputs here.
    const std::string spec =
        "'A:':'A5':A$,'B:':'A5':B$,'C:':'A5':C$,'D:':'A5':D$ /FD$=\"A$,B$,C$,D$\":BOUNDS$=\"B$,C$\"";
    struct Case {
        std::vector<int> keys;
        int field;
        bool wrapped;
    };
    const Case cases[] = {
        {{vk::TAB}, 2, false},
        {{vk::TAB, vk::TAB}, 3, false},
        {{vk::TAB, vk::TAB, vk::TAB}, 2, true},
        {{vk::TAB, BACKTAB}, 3, true},
        {{vk::TAB, vk::DOWN, vk::DOWN, vk::DOWN}, 3, false},
        {{vk::TAB, CTRL_END}, 4, false},  // Ctrl+End leaves the separate section
    };
    for (const Case& c : cases) {
        ui->script.clear();
        keys(c.keys);
        Focus f;
        int stat = -1;
        probeFocus(f);
        probeStat(stat);
        ui->key(vk::ESCAPE);
        accept(spec);
        EXPECT_EQ(f.field, c.field) << c.keys.size() << " keys";
        // Bit 16 of SCRSTAT is the wrap bit read by the probe.
        EXPECT_EQ((stat & 16) != 0, c.wrapped) << c.keys.size() << " keys";
    }
    // ui->last() is the window of the final case: field 2 lies in the section and has no input,
    // while field 4 has one.
    EXPECT_FALSE(ui->control(ui->last(), IN2));
    EXPECT_TRUE(ui->control(ui->last(), IN4));
}

// First run: 5 fails _QTY#>10, so Return shows "Too few" and leaves the focus on field 2; Esc then
// cancels. Second run: 50 passes, and Return confirms with field 1 still empty ('').
TEST_F(ScreenWinTest, AFalseAlarmKeepsTheFocusAndShowsItsMessage) {
    const std::string spec = "'Name:':'A5':NAME$,'Qty:':'N3':QTY# /FD$=\"_NAME$,_QTY#\":ALARM$=\",'Too few';_QTY#>10\"";
    Focus f;
    ui->key(vk::TAB);
    ui->type("5");
    ui->key(vk::RETURN);
    probeFocus(f);
    ui->key(vk::ESCAPE);
    Outcome o = accept(spec);
    EXPECT_EQ(o.code, err::USERCANCELED);
    EXPECT_EQ(f.field, 2);
    EXPECT_EQ(f.control, IN2);
    ASSERT_EQ(g_boxes.size(), 1u);
    EXPECT_EQ(g_boxes[0].text, "Too few");

    // A true alarm lets Enter confirm.
    g_boxes.clear();
    ui->key(vk::TAB);
    ui->type("50");
    ui->key(vk::RETURN);
    o = accept(spec);
    EXPECT_EQ(o.code, 0);
    EXPECT_EQ(o.values, "'',' 50'");
    EXPECT_TRUE(g_boxes.empty());
}


// Action codes seen by the screen's handler (it delegates to the default one).
std::vector<std::uint16_t> g_actions;
// Logs each action code, then hands it to the default handler, so the screen behaves as before.
ErrCode recordingAction(std::uint16_t action) {
    g_actions.push_back(action);
    return ScreenDefaultAction(action);
}

// Both Esc and the close box run ON_CANCEL$ once each, so CANCELS# goes 0 → 1 → 2. The typed "new"
// is thrown away, so NAME$ keeps 'kept'.
TEST_F(ScreenWinTest, EscAndTheCloseBoxCancelThroughOnCancel) {
    const std::string spec = "'Name:':'A5':NAME$ /ON_CANCEL$=\"CANCELS#=CANCELS#+1\"";
    eval("NAME$='kept'");
    eval("CANCELS#=0");
    ui->type("new");
    ui->key(vk::ESCAPE);
    Outcome o = accept(spec);
    EXPECT_EQ(o.code, err::USERCANCELED);
    EXPECT_EQ(sysGet(SysVar::LASTKEY), lkey::ESC);
    EXPECT_EQ(var("CANCELS#"), "1");
    EXPECT_EQ(var("NAME$"), "kept");

    ui->type("new");
    ui->closeBox();
    o = accept(spec);
    EXPECT_EQ(o.code, err::USERCANCELED);
    EXPECT_EQ(sysGet(SysVar::LASTKEY), lkey::ESC);  // the close box reports Esc
    EXPECT_EQ(var("CANCELS#"), "2");
    EXPECT_EQ(var("NAME$"), "kept");
    EXPECT_TRUE(g_boxes.empty());
}

// Ctrl+End confirms from field 1 and reports key 0.
TEST_F(ScreenWinTest, CtrlEndAndTheOkButtonConfirm) {
    ui->type("abc");
    ui->key(vk::END, false, true);
    Outcome o = accept("'A:':'A5':A$,'B:':'A5':B$");
    EXPECT_EQ(o.code, 0);
    EXPECT_EQ(o.key, 0);  // Ctrl+End is reported as 0
    EXPECT_EQ(o.values, "'abc',''");

    // What was typed into the field left for the button is kept.
    ui->type("xy");
    ui->key(vk::TAB);
    ui->type("zz");
    // command first clicks the button, which moves the focus off field B, then reports
    // OK_BUTTON_ID; "zz" must survive that focus change.
    ui->command(OK_BUTTON_ID);
    o = accept("'A:':'A5':A$,'B:':'A5':B$");
    EXPECT_EQ(o.code, 0);
    EXPECT_EQ(o.values, "'xy','zz'");

    // And what was typed into a field left with the mouse.
    ScreenRememberedReset();
    ui->type("ab");
    ui->key(vk::TAB);
    ui->type("cd");
    // The mouse moves the focus back to field 1 before Ctrl+End confirms; "cd" typed into field 2
    // is still returned.
    ui->click(IN1);
    ui->key(vk::END, false, true);
    o = accept("'A:':'A5':A$,'B:':'A5':B$");
    EXPECT_EQ(o.values, "'ab','cd'");
}

// F1 + 1 is the F2 key. First run: nothing was loaded, so F2 blanks the input even though the
// field's default is 'abc'.
TEST_F(ScreenWinTest, F2RestoresTheSavedValue) {
    // Never loaded: the saved value is blank.
    std::string shown = "?";
    ui->key(vk::F1 + 1);
    probeText(shown, IN1);
    ui->key(vk::RETURN);
    Outcome o = accept("'A:':'A5':A$:'abc'");
    EXPECT_EQ(shown, "");
    EXPECT_EQ(o.values, "''");

    // Loaded: F2 brings it back over what was typed.
    ui->probe([] {
        ScreenWindow* w = ScreenWindowCurrent();
        std::memcpy(w->savedValues, "saved", 5);
    });
    ui->type("typed");
    ui->key(vk::F1 + 1);
    probeText(shown, IN1);
    ui->key(vk::RETURN);
    o = accept("'A:':'A5':A$:'abc'");
    EXPECT_EQ(shown, "saved");
    EXPECT_EQ(o.values, "'saved'");
}

// ASSIGN$ sets field 2 to SCRSTAT whenever the refresh list runs. A page key runs it with bit 64
// set, so field 2 shows 64 + 16 = 80, and bit 64 is cleared again afterwards. The first Return
// moves to field 2 and the second confirms.
TEST_F(ScreenWinTest, PageKeysRecomputeTheRefreshListWhileBit64IsSet) {
    // Field 2 is computed from the state bits: it shows what they were while it ran.
    const std::string spec = "'A:':'N3':A#,'B:':'N3':B# /UPDFIELDS$=\"_SCRF2#\":ASSIGN$=\",_SCRSTAT\"";
    for (int page : {vk::NEXT, vk::PRIOR}) {
        sysSet(SysVar::SCRSTAT, 0);
        std::string computed = "?";
        int stat = -1;
        ui->key(page);
        probeText(computed, IN2);
        probeStat(stat);
        ui->key(vk::RETURN);
        ui->key(vk::RETURN);
        Outcome o = accept(spec);
        EXPECT_EQ(o.code, 0);
        EXPECT_EQ(computed, " 80") << page;  // 64 (running) + 16 (wrap flag)
        EXPECT_EQ(stat & 64, 0) << page;
        EXPECT_EQ(o.values, "'   ',' 80'") << page;
        // Remembered values are reset so the second page key starts from a blank screen.
        ScreenRememberedReset();
    }
    // Other keys do not recompute.
    ui->key(vk::TAB);
    ui->key(vk::RETURN);
    EXPECT_EQ(accept(spec).values, "'   ','   '");
}

// With AUXSTAT bit 16 set, the L1 field is a 16-pixel-high check box and Space toggles it on. Two
// Spaces toggle it back to '0'. With the bit clear, the field is an edit limited to one character.
TEST_F(ScreenWinTest, LogicalFieldsAreCheckBoxesOnlyWithAuxstatBit16) {
    const std::string spec = "'Ok:':'L1':OK#,'Name:':'A5':NAME$";
    sysFlag(SysVar::AUXSTAT, 16, true);
    ui->key(vk::SPACE);
    ui->key(vk::TAB);
    ui->key(vk::RETURN);
    Outcome o = accept(spec);
    EXPECT_EQ(ctl(IN1).spec.kind, platform::ControlKind::CheckBox);
    EXPECT_EQ(ctl(IN1).spec.rect.height, 16);
    EXPECT_EQ(o.values, "'1',''");
    EXPECT_EQ(var("OK#"), "1");

    ScreenRememberedReset();
    ui->key(vk::SPACE);
    ui->key(vk::SPACE);
    ui->key(vk::RETURN);
    ui->key(vk::RETURN);
    EXPECT_EQ(accept(spec).values, "'0',''");

    sysFlag(SysVar::AUXSTAT, 16, false);
    ui->type("1");
    ui->key(vk::RETURN);
    ui->key(vk::RETURN);
    o = accept(spec);
    EXPECT_EQ(ctl(IN1).spec.kind, platform::ControlKind::Edit);
    EXPECT_EQ(ctl(IN1).spec.limit, 1);
    EXPECT_EQ(o.values, "'1',''");
}

// With KEYMAP%=1, F3 gives only MDE and F4 gives nothing. Without it, F3 and F4 give BLS and NLS.
TEST_F(ScreenWinTest, KeyMapOneTurnsF3IntoMdeAndF4IntoNothing) {
    const std::uint16_t MDE = CommandAction(15), BLS = CommandAction(13), NLS = CommandAction(12);
    struct Case {
        const char* spec;
        std::vector<std::uint16_t> actions;
    };
    const Case cases[] = {
        {"'A:':'A5':A$ /KEYMAP%=1", {MDE}},
        {"'A:':'A5':A$", {BLS, NLS}},
    };
    for (const Case& c : cases) {
        g_actions.clear();
        int map = -1;
        // The handler is installed and KEYMAP is read from a probe, so both happen while the
        // screen is open.
        ui->probe([&map] {
            ScreenActionSet(recordingAction, nullptr, nullptr);
            map = sysGet(SysVar::KEYMAP);
        });
        ui->key(vk::F1 + 2);
        ui->key(vk::F1 + 3);
        ui->key(vk::ESCAPE);
        accept(c.spec);
        ASSERT_FALSE(g_actions.empty());
        // Esc always adds the last action; it is dropped so only the F3 and F4 actions are
        // compared.
        g_actions.pop_back();  // the cancel
        EXPECT_EQ(g_actions, c.actions) << c.spec;
        EXPECT_EQ(map, std::string(c.spec).find("KEYMAP") != std::string::npos ? 1 : 0);
        EXPECT_EQ(sysGet(SysVar::KEYMAP), 0) << "the key map in force before comes back";
    }
}

// With x(col) = (col + 1) × 8 + 1, x(11) = 97. Labels are right-aligned and end at 97; inputs
// start at 95, and each is 16 pixels high.
TEST_F(ScreenWinTest, LabelsInputsAndTheOkButtonFollowTheCellLayout) {
    // Cell 8 x 16, left margin 2, top margin 1, 2 extra rows: column c is at
    // (c + 1) x 8 + 1, row r at r x 16 + 1; the common input column is 11.
    ui->key(vk::ESCAPE);
    accept("'A:':'A5':A$,'Long label:':'N12':L#,'Pin:':'P4':P$,'Shown:':'A3':S$ /NOEDIT$=\"_SCRF4$\"");
    auto x = [](int col) { return (col + 1) * 8 + 1; };
    struct Field {
        int row;
        const char* label;
        int width;
        unsigned style;
    };
    // The style follows the field type: numeric is right-aligned, P is masked, and the NOEDIT
    // field is read-only. A5 is 5 × 8 = 40 wide and N12 is 12 × 8 = 96.
    const Field fields[] = {
        {1, "A:", 40, 0},
        {2, "Long label:", 96, platform::style::RightAlign},
        {3, "Pin:", 36, platform::style::Masked},
        {4, "Shown:", 28, platform::style::ReadOnly},
    };
    int labels = 0;
    for (const auto& [id, c] : window().controls)
        if (c.spec.kind == platform::ControlKind::Label) ++labels;
    EXPECT_EQ(labels, 4);
    for (int i = 0; i < 4; ++i) {
        const Field& f = fields[i];
        const ScreensFake::Control* label = nullptr;
        for (const auto& [id, c] : window().controls)
            if (c.spec.kind == platform::ControlKind::Label && c.spec.text == f.label) label = &c;
        ASSERT_NE(label, nullptr) << f.label;
        const platform::Rect& lr = label->spec.rect;
        EXPECT_EQ(lr.x + lr.width, x(11)) << f.label << ": ends at the input column";
        EXPECT_EQ(lr.y, f.row * 16 + 1) << f.label;
        EXPECT_EQ(lr.height, 16) << f.label;
        EXPECT_TRUE(label->spec.style & platform::style::RightAlign) << f.label;
        const platform::Rect& ir = ctl(INPUT_ID_BASE + i + 1).spec.rect;
        EXPECT_EQ(ir.x, x(11) - 2) << f.label << ": a quarter cell left of the column";
        EXPECT_EQ(ir.y, f.row * 16 + 1) << f.label;
        EXPECT_EQ(ir.width, f.width) << f.label;
        EXPECT_EQ(ir.height, 16) << f.label;
        EXPECT_EQ(ctl(INPUT_ID_BASE + i + 1).spec.style, f.style) << f.label;
    }
    // 25 columns (the minimum) and 4 rows: the client is 27 x 7 cells; the
    // button stands 14 columns from the right edge, half a cell above row 6.
    EXPECT_EQ(window().client.width, 27 * 8);
    EXPECT_EQ(window().client.height, 7 * 16);
    const ScreensFake::Control& ok = ctl(OK_BUTTON_ID);
    EXPECT_EQ(ok.spec.kind, platform::ControlKind::Button);
    EXPECT_EQ(ok.spec.text, "Ok");
    EXPECT_TRUE(ok.spec.style & platform::style::Default);
    // (25 − 14 + 2) × 8 = 104 across and 6 × 16 + 1 − 8 = 89 down.
    EXPECT_EQ(ok.spec.rect.x, (25 - 14 + 2) * 8);
    EXPECT_EQ(ok.spec.rect.y, 6 * 16 + 1 - 8);
    EXPECT_EQ(ok.spec.rect.width, 12 * 8);
    EXPECT_EQ(ok.spec.rect.height, 16);
    EXPECT_LE(ok.spec.rect.y + ok.spec.rect.height, window().client.height);
    // Centred on the work area, no scrolling needed.
    EXPECT_EQ(window().position.x, (1000 - (27 * 8 + 8)) / 2);
    EXPECT_EQ(window().content.width, window().client.width);
}

TEST_F(ScreenWinTest, AnInputLongerThanTheLayoutIsWideEndsInsideTheWindow) {
    // 80 columns at most: a 70-character field after a 30-character label
    // would end at column 101. Its box ends a cell inside the content and
    // still takes all 70 characters; a field that fits keeps its width.
    ui->key(vk::ESCAPE);
    // The box is cut to end 8 to 16 pixels inside the content width, while limit keeps all 70
    // characters; the short field keeps 5 × 8.
    accept("'A label of exactly thirty ch:':'A70':W$,'Short:':'A5':S$");
    const platform::Rect wide = ctl(INPUT_ID_BASE + 1).spec.rect;
    EXPECT_LE(wide.x + wide.width, window().content.width - 8);
    EXPECT_GE(wide.x + wide.width, window().content.width - 16);
    EXPECT_EQ(ctl(INPUT_ID_BASE + 1).spec.limit, 70);
    EXPECT_EQ(ctl(INPUT_ID_BASE + 2).spec.rect.width, 5 * 8);
}

TEST_F(ScreenWinTest, AScreenWiderThanTheWorkAreaScrolls) {
    // A 400 × 300 work area: the client is 400 − 8 = 392 wide with 616 pixels of content, so it
    // scrolls and starts at x 0.
    ui->work = {0, 0, 400, 300};
    ui->key(vk::ESCAPE);
    accept("'Wide:':'A70':W$");
    // 75 columns + 2 margin = 616 pixels of content in a 392-pixel client.
    EXPECT_EQ(window().content.width, 77 * 8);
    EXPECT_EQ(window().client.width, 400 - 8);
    EXPECT_EQ(window().position.x, 0);
    EXPECT_EQ(window().client.height, window().content.height);  // not taller than the work area
}

TEST_F(ScreenWinTest, CtrlBracketCollectsATypedCommand) {
    g_actions.clear();
    // The recorder is installed from the first probe, so it is in place when Ctrl+] arrives.
    ui->probe([] { ScreenActionSet(recordingAction, nullptr, nullptr); });
    // Ctrl with OEM_6 starts the command. The typed characters go into it, and Return ends it with
    // scract::TYPED as the first action. Input 1 stays empty.
    ui->key(vk::OEM_6, false, true);
    ui->type("go 12");
    ui->key(vk::RETURN);
    std::string after = "?";
    probeText(after, IN1);
    ui->key(vk::ESCAPE);
    accept("'A:':'A5':A$");
    ASSERT_GE(g_actions.size(), 1u);
    EXPECT_EQ(g_actions[0], scract::TYPED);
    StrScope scope;
    EXPECT_EQ(ScreenTypedCommand().str(), "go 12");
    EXPECT_EQ(after, "") << "the command's characters are not typed into the input";
}

// 0 fails _A#>0, so the first click on field 2 is refused: the alarm box appears and the runtime
// keeps field 1 and control IN1 focused, even though the fake had already moved the focus. After 7
// is typed, the second click is accepted, so only one box is shown.
TEST_F(ScreenWinTest, AClickIntoAnotherFieldIsRefusedWhileTheAlarmFails) {
    const std::string spec = "'A:':'N3':A#,'B:':'A5':B$ /FD$=\"_A#,_B$\":ALARM$=\"'Positive';_A#>0\"";
    Focus f;
    ui->type("0");
    ui->click(IN2);
    probeFocus(f);
    ui->type("7");
    ui->click(IN2);
    Focus g;
    probeFocus(g);
    ui->key(vk::RETURN);
    Outcome o = accept(spec);
    EXPECT_EQ(f.field, 1);
    EXPECT_EQ(f.control, IN1);
    ASSERT_EQ(g_boxes.size(), 1u);
    EXPECT_EQ(g_boxes[0].text, "Positive");
    EXPECT_EQ(g.field, 2);
    EXPECT_EQ(g.control, IN2);
    EXPECT_EQ(o.code, 0);
    EXPECT_EQ(o.values, "'  7',''");
}

// Arguments of every help call in order; recordHelp always succeeds.
std::vector<std::string> g_helpCalls;
ErrCode recordHelp(StrDesc args) {
    g_helpCalls.push_back(args.str());
    return 0;
}

// The handler receives "topic,field" for the field focused when F1 is pressed. It is removed after
// the first accept, so in the second run F1 shows no box and leaves the focus on field 2.
TEST_F(ScreenWinTest, F1CallsTheHelpHandlerWithTheTopicAndTheField) {
    const std::string spec = "'A:':'A5':A$,'B:':'A5':B$ /HELP$='Orders'";
    g_helpCalls.clear();
    TaskHandlerSet(TaskKind::Help, recordHelp);
    ui->key(vk::F1);
    ui->key(vk::TAB);
    ui->key(vk::F1);
    ui->key(vk::ESCAPE);
    accept(spec);
    TaskHandlerSet(TaskKind::Help, nullptr);
    EXPECT_EQ(g_helpCalls, (std::vector<std::string>{"Orders,1", "Orders,2"}));

    // Without a handler F1 does nothing.
    g_helpCalls.clear();
    Focus f;
    ui->key(vk::TAB);
    ui->key(vk::F1);
    probeFocus(f);
    ui->key(vk::ESCAPE);
    accept(spec);
    EXPECT_TRUE(g_helpCalls.empty());
    EXPECT_TRUE(g_boxes.empty());
    EXPECT_EQ(f.field, 2);
}

TEST_F(ScreenWinTest, AScreenFilesTextsAreDrawnAtTheirCells) {
    testsupport::TempDir dir;
    dir.write("MOD.PAN", " 0100101<?>Caption\r\n 0100302Customer:\r\n 0110312000010A\r\n");
    StrScope scope;
    std::int16_t screen = NO_SCREEN, win = NO_SCREENWIN;
    ASSERT_EQ(ScreenFromFile(StrView((dir.path() / "MOD").string()), 1, screen), 0);
    WinOpenSpec open;
    open.kind = winkind::DIALOGX;
    platform::WinHandle h = 0;
    ASSERT_EQ(WinCreate(open, h), 0);
    ASSERT_EQ(ScreenWindowOpen(h, 0, 1, StrDesc{"", 0}, win), 0);
    // The columns are set before the labels are drawn: a text's control id is LABEL_ID_BASE + row
    // × columns + column, here row 3, column 2 with 40 columns.
    ScreenWindowAt(win)->columns = 40;
    ASSERT_EQ(ScreenDrawLabels(*ScreenWindowAt(win)), 0);
    ASSERT_EQ(ScreenSetWin(0), 0);
    const ScreensFake::Control* text = ui->control(h, LABEL_ID_BASE + 3 * 40 + 2);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->spec.text, "Customer:");
    EXPECT_EQ(text->spec.rect.x, CellX(2));
    EXPECT_EQ(text->spec.rect.y, CellY(3));
    // "Customer:" is nine characters, so 9 × 8 pixels; the input sits a quarter cell left of
    // column 12.
    EXPECT_EQ(text->spec.rect.width, 9 * 8);
    EXPECT_EQ(ui->control(h, IN1)->spec.rect.x, CellX(12) - 2);
    // This test opens the window itself instead of going through accept, so it closes the screen
    // window and then the window.
    ScreenWindowClose(win);
    WinClose(h);
}

// After a click puts the focus on the Ok button, Return confirms and Esc cancels. The empty N3
// field comes back as three blanks.
TEST_F(ScreenWinTest, KeysInTheOkButtonConfirmOrCancel) {
    struct Case {
        int key;
        ErrCode code;
        const char* values;
    };
    const Case cases[] = {
        {vk::RETURN, 0, "'ab','   '"},
        {vk::ESCAPE, err::USERCANCELED, ""},
    };
    for (const Case& c : cases) {
        ScreenRememberedReset();
        ui->type("ab");
        ui->click(OK_BUTTON_ID);
        ui->key(c.key);
        Outcome o = accept("'A:':'A5':A$,'B:':'N3':B#");
        EXPECT_EQ(o.code, c.code) << c.key;
        EXPECT_EQ(o.values, c.values) << c.key;
    }
}

}  // namespace
}  // namespace screentest
