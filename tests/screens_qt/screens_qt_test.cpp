// ACCEPT screens on real Qt widgets (offscreen): real key presses on the
// focused widget while the screen's modal loop runs move through the fields
// and sections, check ALARM$, cancel, confirm, restore, recompute, toggle
// check boxes and follow the key map; typed text reaches the targets; a
// screen wider than the work area scrolls.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QWidget>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "core/errors.h"
#include "core/messages.h"
#include "lang/sysvars.h"
#include "platform/qt/qt_backend.h"
#include "screens/actions.h"
#include "screens/keys.h"
#include "tests/screens/screens_fixture.h"
#include "tests/screens_qt/qt_user.h"

using namespace rt;

namespace screensqt {
namespace {

// A message box as recordBox saw it: its style, its text and its title.
struct Box {
    unsigned style;
    std::string text, title;
};
// Cleared in SetUp and again before cases that count boxes, so a size check counts only the boxes
// of the screen just run.
std::vector<Box> g_boxes;

// Message boxes are answered at once (and recorded) instead of waiting.
bool recordBox(unsigned style, StrDesc text, StrDesc title, platform::Answer& answer) {
    // A text that is an error is kept as "<error>" and an error title as "", so later comparisons
    // never read a failed StrDesc.
    g_boxes.push_back({style, text.isError() ? "<error>" : text.str(), title.isError() ? "" : title.str()});
    answer = platform::Answer::Ok;
    return true;
}

// Action codes seen by the screen's handler (it delegates to the default one).
std::vector<std::uint16_t> g_actions;
// Records each action code and passes it on, so the screen behaves as with the default handler.
// Tests install it from a probe, that is, while the screen is already running.
ErrCode recordingAction(std::uint16_t action) {
    g_actions.push_back(action);
    return ScreenDefaultAction(action);
}

// Counts top-level widgets still shown. accept() calls it after flushing deferred deletes, so only
// windows that really stayed open count.
int visibleWindows() {
    int n = 0;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible()) ++n;
    return n;
}

// A key of a table: a Qt key with its modifiers.
struct Key {
    Qt::Key key;
    Qt::KeyboardModifiers mods = Qt::NoModifier;
};
// Shift+Tab is sent as Key_Backtab with Shift held, the pair a real keyboard produces. Ctrl+End is
// the confirm key in these tests.
const Key TAB{Qt::Key_Tab}, BACKTAB{Qt::Key_Backtab, Qt::ShiftModifier}, ENTER{Qt::Key_Return},
    DOWN{Qt::Key_Down}, UP{Qt::Key_Up}, ESC{Qt::Key_Escape}, CTRL_END{Qt::Key_End, Qt::ControlModifier};

// Widget ids of the first and second field's inputs; inputs are numbered from INPUT_ID_BASE + 1.
constexpr int IN1 = INPUT_ID_BASE + 1, IN2 = INPUT_ID_BASE + 2;

class ScreensQt : public screentest::ScreensTest {
protected:
    QtUser user;
    MsgAnswerer previous = nullptr;

    // Skips when the backend has no window system. Fonts and the window layer are set up before
    // any screen opens. Boxes are answered by recordBox instead of blocking, and the previous
    // answerer is kept for TearDown.
    void SetUp() override {
        ScreensTest::SetUp();
        if (!platform::backend().windowsAvailable()) GTEST_SKIP() << "the backend has no window system";
        FontReset();
        WinLayerInit();
        g_boxes.clear();
        previous = MsgAnswererSet(recordBox);
    }
    // The user is cleared first, dropping its pending timers and watchdog before the windows go.
    // Posted deferred deletes are then delivered so widgets released with deleteLater do not
    // outlive the test.
    void TearDown() override {
        user.clear();
        MsgAnswererSet(previous);
        WinLayerReset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        ScreensTest::TearDown();
    }

    // values, condition and key are filled only when code is 0; after a cancel they stay empty and
    // key stays -1.
    struct Outcome {
        ErrCode code = 0;
        std::string values, condition;
        int key = -1;
    };
    // Runs an ACCEPT screen while the user's script plays; the script must
    // end it, and nothing may be left open afterwards.
    Outcome accept(const std::string& spec) {
        // The script must be queued before this point. start() only arms a timer, so the first
        // step plays on the first turn of the screen's modal loop, with the default 5000 ms
        // watchdog.
        user.start();
        StrScope scope;
        ScreenResult r = ScreenAccept(StrView("Test"), StrView(spec));
        // Stopped as soon as ScreenAccept returns, so no step or watchdog of this case can fire
        // during the next one.
        user.stop();
        EXPECT_EQ(user.problem(), "") << spec;
        // A non-zero count means the screen closed, for example on Esc, while steps were still
        // queued.
        EXPECT_EQ(user.left(), 0u) << spec << ": the screen ended before the script did";
        EXPECT_EQ(ScreenWindowCount(), 0) << spec;
        EXPECT_EQ(WinCount(), 0) << spec;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_EQ(visibleWindows(), 0) << spec;
        // Leaves the fixture's user empty, so the loops over cases can queue a fresh script for
        // each accept() call.
        user.clear();
        Outcome o;
        o.code = r.code;
        if (!r.code) {
            o.values = r.values.str();
            o.condition = r.condition.str();
            o.key = r.exitKey;
        }
        return o;
    }

    void keys(const std::vector<Key>& list) {
        for (const Key& k : list) user.key(k.key, k.mods);
    }

    // Looks a control up by id in the top window; null when that window has no such control.
    static QWidget* input(int id) { return platform::qt::controlWidget(WinTop(), id); }

    // The current field as the screen sees it, and the field whose input
    // has Qt's keyboard focus (0: none of them).
    struct Focus {
        int field = -1;
        int focused = -1;
    };
    // f is captured by reference and filled only when the step plays, so it must live until
    // accept() returns. Ids 1 to 50 are scanned; focused stays 0 when the focus widget is none of
    // those inputs, and field is -1 without a current screen window.
    void probeFocus(Focus& f) {
        user.probe([&f] {
            ScreenWindow* w = ScreenWindowCurrent();
            f.field = w ? w->currentField : -1;
            f.focused = 0;
            QWidget* has = QApplication::focusWidget();
            for (int n = 1; n <= 50 && has; ++n)
                if (input(INPUT_ID_BASE + n) == has) f.focused = n;
        });
    }
    // The text of an input as the widget shows it.
    void probeText(std::string& text, int id) {
        // A widget that is not a QLineEdit, such as a check box, yields "<no line edit>".
        user.probe([&text, id] {
            auto* edit = qobject_cast<QLineEdit*>(input(id));
            text = edit ? edit->text().toStdString() : "<no line edit>";
        });
    }
};

TEST_F(ScreensQt, KeysMoveTheFocusThroughTheEditableFields) {
    // Four fields, the third numeric. The noedit spec adds a NOEDIT$ option; the cases below show
    // it making field 2 shown-only, so Tab from field 1 lands on 3.
    const std::string four = "'A:':'A5':A$,'B:':'A5':B$,'C:':'N3':C#,'D:':'A5':D$";
    const std::string noedit = four + " /NOEDIT$=\"_SCRF2$\"";
    struct Case {
        const std::string* spec;
        std::vector<Key> keys;
        int field;
    };
    // Every case ends in Esc, so each screen cancels. Both the screen's current field and the
    // input holding Qt's focus must equal the expected number. Example: Tab, Tab, Up goes 1 to 2
    // to 3 and back to 2.
    const Case cases[] = {
        {&four, {}, 1},
        {&four, {TAB}, 2},
        {&four, {ENTER}, 2},
        {&four, {DOWN}, 2},
        {&four, {TAB, TAB, TAB}, 4},
        {&four, {TAB, BACKTAB}, 1},
        {&four, {BACKTAB}, 1},  // Shift+Tab on the first field stays
        {&four, {UP}, 1},       // Up likewise
        {&four, {TAB, TAB, UP}, 2},
        {&four, {DOWN, DOWN, DOWN, UP, UP}, 2},
        {&four, {ENTER, ENTER, ENTER, BACKTAB}, 3},
        {&noedit, {TAB}, 3},  // a shown-only field is passed over
        {&noedit, {TAB, BACKTAB}, 1},
    };
    for (const Case& c : cases) {
        keys(c.keys);
        Focus f;
        probeFocus(f);
        user.key(Qt::Key_Escape);
        Outcome o = accept(*c.spec);
        EXPECT_EQ(o.code, err::USERCANCELED);
        EXPECT_EQ(f.field, c.field) << *c.spec << " after " << c.keys.size() << " keys";
        EXPECT_EQ(f.focused, c.field) << *c.spec << " after " << c.keys.size() << " keys";
    }
}

// Trace: "abc" goes into NAME, Tab moves to QTY for "42", Shift+Tab returns to NAME with its text
// selected so "Zoe" replaces "abc", two Tabs reach PRICE for "1.5", and Return confirms. The
// values come formatted to each field's picture; the variables hold the typed text, NAME$ padded
// to five characters.
TEST_F(ScreensQt, TypedTextReachesTheTargetsAfterConfirmation) {
    // Shift+Tab comes back to a field whose text is selected: typing replaces it.
    user.type("abc");
    user.key(Qt::Key_Tab);
    user.type("42");
    user.key(Qt::Key_Backtab, Qt::ShiftModifier);
    user.type("Zoe");
    user.key(Qt::Key_Tab);
    user.key(Qt::Key_Tab);
    user.type("1.5");
    user.key(Qt::Key_Return);
    Outcome o = accept("'Name:':'A5':NAME$,'Qty:':'N3':QTY#,'Price:':'26':PRICE#");
    EXPECT_EQ(o.code, 0);
    EXPECT_EQ(o.key, lkey::ENTER);
    EXPECT_EQ(o.values, "'Zoe',' 42','  1.50'");
    EXPECT_EQ(var("NAME$"), "Zoe  ");
    EXPECT_EQ(var("QTY#"), "42");
    EXPECT_EQ(var("PRICE#"), "1.5");
    EXPECT_TRUE(g_boxes.empty());
}

// Section moves follow the cases: Tab and Enter past C$ wrap back to B$, and Shift+Tab before B$
// wraps to C$, each setting the wrap bit. Down stops at C$ without wrapping.
TEST_F(ScreensQt, SectionMovesWrapAndSetTheWrapBit) {
    // Fields 2 and 3 form the section: they have no inputs, the keys keep
    // coming from the input that had the focus.
    const std::string spec =
        "'A:':'A5':A$,'B:':'A5':B$,'C:':'A5':C$,'D:':'A5':D$ /FD$=\"A$,B$,C$,D$\":BOUNDS$=\"B$,C$\"";
    struct Case {
        std::vector<Key> keys;
        int field;
        bool wrapped;
    };
    const Case cases[] = {
        {{TAB}, 2, false},
        {{TAB, TAB}, 3, false},
        {{TAB, TAB, TAB}, 2, true},
        {{TAB, BACKTAB}, 3, true},
        {{TAB, DOWN, DOWN, DOWN}, 3, false},
        {{TAB, ENTER, ENTER, ENTER, ENTER}, 2, true},
        {{TAB, CTRL_END}, 4, false},  // Ctrl+End leaves the separate section
    };
    for (const Case& c : cases) {
        keys(c.keys);
        Focus f;
        int stat = -1;
        probeFocus(f);
        // Read in the same turn as the focus, before Esc ends the screen.
        user.probe([&stat] { stat = sysGet(SysVar::SCRSTAT); });
        user.key(Qt::Key_Escape);
        EXPECT_EQ(accept(spec).code, err::USERCANCELED);
        EXPECT_EQ(f.field, c.field) << c.keys.size() << " keys";
        // Bit 16 of SCRSTAT is the wrap bit under test.
        EXPECT_EQ((stat & 16) != 0, c.wrapped) << c.keys.size() << " keys";
        // The Qt focus is checked only for field 4, since fields 2 and 3 have no inputs of their
        // own.
        if (c.field == 4) {
            EXPECT_EQ(f.focused, 4) << "the input after the section has the focus";
        }
    }
}

TEST_F(ScreensQt, AFalseAlarmKeepsTheFocusAndShowsItsMessage) {
    struct Case {
        const char* alarm;
        const char* text;
    };
    // The first alarm has no message of its own and the box shows the generic text; the second
    // gives its message before the condition.
    const Case cases[] = {
        {"_QTY#>10", "Bad user data"},
        {"'Too few';_QTY#>10", "Too few"},
    };
    for (const Case& c : cases) {
        // Clears what the previous case's screen left remembered, so each case starts from the
        // same state.
        ScreenRememberedReset();
        g_boxes.clear();
        const std::string spec = std::string("'Name:':'A5':NAME$,'Qty:':'N3':QTY# /FD$=\"_NAME$,_QTY#\":ALARM$=\",") +
                                 c.alarm + "\"";
        Focus f;
        // 99 is a sentinel: if the probe never plays, the size check fails visibly.
        std::size_t boxes = 99;
        user.key(Qt::Key_Tab);
        // "5" fails the condition _QTY#>10, so Return is refused and exactly one box is recorded.
        user.type("5");
        user.key(Qt::Key_Return);
        probeFocus(f);
        user.probe([&boxes] { boxes = g_boxes.size(); });
        // Still in the field, which shows the value as stored ("  5"): the
        // editing keys reach the input; select its text and type over it.
        std::string shown = "?";
        probeText(shown, IN2);
        user.key(Qt::Key_Home);
        user.key(Qt::Key_End, Qt::ShiftModifier);
        // "50" passes, and Return from the last field confirms the screen.
        user.type("50");
        user.key(Qt::Key_Return);
        Outcome o = accept(spec);
        EXPECT_EQ(f.field, 2) << c.alarm;
        EXPECT_EQ(f.focused, 2) << c.alarm;
        EXPECT_EQ(boxes, 1u) << c.alarm;
        EXPECT_EQ(shown, "  5") << c.alarm;
        ASSERT_EQ(g_boxes.size(), 1u) << c.alarm;
        EXPECT_EQ(g_boxes[0].text, c.text);
        EXPECT_EQ(o.code, 0) << c.alarm;
        EXPECT_EQ(o.values, "'',' 50'") << c.alarm;
        EXPECT_EQ(var("QTY#"), "50") << c.alarm;
    }
}

TEST_F(ScreensQt, TheFocusStaysInTheFieldAfterARealAlarmBox) {
    // The box is shown by the window system and answered with its own key.
    MsgAnswererSet(nullptr);
    std::string boxText = "?";
    Focus f;
    user.key(Qt::Key_Tab);
    user.type("5");
    user.key(Qt::Key_Return);
    // This probe plays inside the box's own modal loop, because QtUser schedules each next step
    // before running the current one.
    user.probe([&boxText] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        boxText = box ? box->text().toStdString() : "<no message box>";
    });
    user.key(Qt::Key_Return);  // the box's Ok
    // The window is active again (the window system's answer may take a
    // turn or two) and its input has the keys: typing mends the value.
    user.waitFor([] { return QApplication::activeWindow() == platform::qt::windowWidget(WinTop()); });
    probeFocus(f);
    user.key(Qt::Key_Home);
    user.key(Qt::Key_End, Qt::ShiftModifier);
    user.type("50");
    user.key(Qt::Key_Return);
    Outcome o = accept("'Name:':'A5':NAME$,'Qty:':'N3':QTY# /FD$=\"_NAME$,_QTY#\":ALARM$=\",'Too few';_QTY#>10\"");
    EXPECT_EQ(boxText, "Too few");
    EXPECT_EQ(f.field, 2);
    EXPECT_EQ(f.focused, 2) << "the input whose value was refused keeps the keys";
    EXPECT_EQ(o.code, 0);
    EXPECT_EQ(o.values, "'',' 50'");
}

TEST_F(ScreensQt, EscAndTheCloseBoxCancelThroughOnCancel) {
    // ON_CANCEL$ adds one to CANCELS# on each cancel; the loop compares it with its own running
    // count.
    const std::string spec = "'Name:':'A5':NAME$,'Qty:':'N3':QTY# /ON_CANCEL$=\"CANCELS#=CANCELS#+1\"";
    eval("NAME$='kept'");
    eval("QTY#=7");
    eval("CANCELS#=0");
    struct Case {
        const char* how;
        bool closeBox;
        bool tabFirst;
    };
    const Case cases[] = {
        {"Esc", false, false},
        {"Esc in the second field", false, true},
        {"close box", true, false},
        {"close box after a Tab", true, true},
    };
    int cancels = 0;
    for (const Case& c : cases) {
        user.type("new");
        if (c.tabFirst) {
            user.key(Qt::Key_Tab);
            user.type("99");
        }
        if (c.closeBox) user.closeBox();
        else user.key(Qt::Key_Escape);
        // Whatever was typed, NAME$ and QTY# keep their values: a cancelled screen writes none of
        // its targets.
        Outcome o = accept(spec);
        EXPECT_EQ(o.code, err::USERCANCELED) << c.how;
        // The close box reports Esc as the last key too.
        EXPECT_EQ(sysGet(SysVar::LASTKEY), lkey::ESC) << c.how;
        EXPECT_EQ(var("CANCELS#"), std::to_string(++cancels)) << c.how;
        EXPECT_EQ(var("NAME$"), "kept") << c.how;
        EXPECT_EQ(var("QTY#"), "7") << c.how;
    }
    EXPECT_TRUE(g_boxes.empty());
}

TEST_F(ScreensQt, CtrlEndAndTheOkButtonConfirm) {
    struct Case {
        const char* how;
        bool button;
        int key;
    };
    const Case cases[] = {
        {"Ctrl+End", false, 0},
        {"a click on Ok", true, 0},
    };
    for (const Case& c : cases) {
        ScreenRememberedReset();
        user.type("abc");
        user.key(Qt::Key_Tab);
        user.type("xy");
        if (c.button) {
            user.probe([] {
                // ASSERT_NE inside the lambda returns only from the lambda, so no click happens
                // when the Ok button is missing.
                QWidget* ok = input(OK_BUTTON_ID);
                ASSERT_NE(qobject_cast<QPushButton*>(ok), nullptr);
                EXPECT_EQ(qobject_cast<QPushButton*>(ok)->text(), "Ok");
                QTest::mouseClick(ok, Qt::LeftButton);
            });
        } else {
            user.key(Qt::Key_End, Qt::ControlModifier);
        }
        Outcome o = accept("'A:':'A5':A$,'B:':'A5':B$,'C:':'A5':C$");
        EXPECT_EQ(o.code, 0) << c.how;
        // Both ways of confirming give exit key 0, unlike Return, which gives lkey::ENTER.
        EXPECT_EQ(o.key, c.key) << c.how << ": the exit key";
        EXPECT_EQ(o.values, "'abc','xy',''") << c.how;
        EXPECT_EQ(var("A$"), "abc  ") << c.how;
        EXPECT_EQ(var("B$"), "xy   ") << c.how;
    }
}

TEST_F(ScreensQt, F2RestoresTheSavedValue) {
    struct Case {
        const char* saved;  // null: never loaded
        const char* shown;
        const char* values;
    };
    const Case cases[] = {
        {nullptr, "", "''"},
        {"saved", "saved", "'saved'"},
    };
    for (const Case& c : cases) {
        ScreenRememberedReset();
        if (c.saved)
            user.probe([&c] { std::memcpy(ScreenWindowCurrent()->savedValues, c.saved, std::strlen(c.saved)); });
        std::string typed = "?", shown = "?";
        user.type("typed");
        probeText(typed, IN1);
        user.key(Qt::Key_F2);
        probeText(shown, IN1);
        user.key(Qt::Key_Return);
        Outcome o = accept("'A:':'A5':A$:'abc'");
        // F2 replaces the typed text with the saved value; when nothing was loaded the input
        // becomes empty and the value is ''.
        EXPECT_EQ(typed, "typed");
        EXPECT_EQ(shown, c.shown);
        EXPECT_EQ(o.values, c.values);
    }
}

TEST_F(ScreensQt, PageKeysRecomputeTheRefreshList) {
    // Field 2 is computed from the state bits: it shows what they were while it ran.
    const std::string spec = "'A:':'N3':A#,'B:':'N3':B# /UPDFIELDS$=\"_SCRF2#\":ASSIGN$=\",_SCRSTAT\"";
    struct Case {
        Qt::Key key;
        const char* computed;
    };
    const Case cases[] = {
        {Qt::Key_PageDown, " 80"},  // 64 (running) + 16 (wrap flag)
        {Qt::Key_PageUp, " 80"},
        {Qt::Key_Tab, ""},  // other keys do not recompute
    };
    for (const Case& c : cases) {
        ScreenRememberedReset();
        // SCRSTAT starts at 0 so bits left by an earlier case cannot add to the computed value.
        sysSet(SysVar::SCRSTAT, 0);
        std::string computed = "?";
        int stat = -1;
        user.key(c.key);
        probeText(computed, IN2);
        user.probe([&stat] { stat = sysGet(SysVar::SCRSTAT); });
        user.key(Qt::Key_End, Qt::ControlModifier);
        Outcome o = accept(spec);
        EXPECT_EQ(o.code, 0) << c.key;
        EXPECT_EQ(computed, c.computed) << c.key;
        // The running bit is off again once the recompute is over.
        EXPECT_EQ(stat & 64, 0) << c.key;
        // Field 1 stays blank, three spaces for N3; field 2 is the computed text, or three spaces
        // when nothing was recomputed.
        EXPECT_EQ(o.values, std::string("'   ','") + (c.computed[0] ? c.computed : "   ") + "'") << c.key;
    }
}

TEST_F(ScreensQt, SpaceTogglesACheckBoxWhileAuxstatBit16IsSet) {
    const std::string spec = "'Ok:':'L1':OK#,'Name:':'A5':NAME$";
    struct Case {
        bool boxes;
        int spaces;
        const char* typed;
        const char* value;
    };
    const Case cases[] = {
        {true, 1, "", "1"},
        {true, 2, "", "0"},
        {true, 0, "", "0"},
        {false, 0, "1", "1"},  // without the bit: a one-character input
    };
    for (const Case& c : cases) {
        ScreenRememberedReset();
        // With AUXSTAT bit 16 set the L1 field is a check box that each Space toggles: one Space
        // gives "1", two give "0".
        sysFlag(SysVar::AUXSTAT, 16, c.boxes);
        bool isBox = false, checked = false;
        for (int i = 0; i < c.spaces; ++i) user.key(Qt::Key_Space);
        user.type(c.typed);
        user.probe([&] {
            auto* box = qobject_cast<QCheckBox*>(input(IN1));
            isBox = box != nullptr;
            checked = box && box->isChecked();
            // Space must leave the focus on the check box, so Tab still moves on to NAME.
            EXPECT_EQ(QApplication::focusWidget(), input(IN1));
        });
        user.key(Qt::Key_Tab);
        user.type("Bo");
        user.key(Qt::Key_Return);
        Outcome o = accept(spec);
        EXPECT_EQ(isBox, c.boxes) << c.spaces;
        EXPECT_EQ(checked, c.boxes && c.value[0] == '1') << c.spaces;
        EXPECT_EQ(o.code, 0) << c.spaces;
        EXPECT_EQ(o.values, std::string("'") + c.value + "','Bo'") << c.spaces;
        // Adding 5 shows OK# holds a number: 6 when 1, 5 when 0.
        EXPECT_EQ(var("OK#+5"), c.value[0] == '1' ? "6" : "5") << c.spaces;
        EXPECT_EQ(var("NAME$"), "Bo   ") << c.spaces;
    }
    // The bit is cleared so later tests see line edits for L1 fields.
    sysFlag(SysVar::AUXSTAT, 16, false);
}

TEST_F(ScreensQt, KeyMapOneTurnsF3IntoMdeAndF4IntoNothing) {
    // With KEYMAP%=1, F3 gives MDE and F4 gives no action; without it F3 and F4 give BLS and NLS.
    const std::uint16_t MDE = CommandAction(15), BLS = CommandAction(13), NLS = CommandAction(12);
    struct Case {
        const char* spec;
        int map;
        std::vector<std::uint16_t> actions;
    };
    const Case cases[] = {
        {"'A:':'A5':A$ /KEYMAP%=1", 1, {MDE}},
        {"'A:':'A5':A$", 0, {BLS, NLS}},
    };
    for (const Case& c : cases) {
        g_actions.clear();
        int map = -1;
        user.probe([&map] {
            // Installed from inside the running screen, with the key map of the spec already in
            // force, which is read here.
            ScreenActionSet(recordingAction, nullptr, nullptr);
            map = sysGet(SysVar::KEYMAP);
        });
        user.key(Qt::Key_F3);
        user.key(Qt::Key_F4);
        user.key(Qt::Key_Escape);
        EXPECT_EQ(accept(c.spec).code, err::USERCANCELED);
        ASSERT_FALSE(g_actions.empty()) << c.spec;
        // Esc always adds CANCEL last; focus actions are dropped before comparing the rest.
        EXPECT_EQ(g_actions.back(), scract::CANCEL) << c.spec;
        g_actions.pop_back();
        std::erase_if(g_actions, [](std::uint16_t a) {
            return a == scract::FOCUS_IN || a == scract::FOCUS_SCREEN || a == scract::FOCUS_OUT;
        });
        EXPECT_EQ(g_actions, c.actions) << c.spec;
        EXPECT_EQ(map, c.map) << c.spec;
        EXPECT_EQ(sysGet(SysVar::KEYMAP), 0) << "the key map in force before comes back";
    }
}

TEST_F(ScreensQt, AClickIntoAnotherFieldIsRefusedWhileTheAlarmFails) {
    // The alarm on A# refuses a move out of field 1 while A# is not positive.
    const std::string spec = "'A:':'N3':A#,'B:':'A5':B$ /FD$=\"_A#,_B$\":ALARM$=\"'Positive';_A#>0\"";
    const auto click = [this](int id) {
        user.probe([id] {
            QWidget* w = input(id);
            ASSERT_NE(w, nullptr);
            // Clicks 4 pixels from the left edge at half height, inside the line edit.
            QTest::mouseClick(w, Qt::LeftButton, Qt::NoModifier, QPoint(4, w->height() / 2));
        });
    };
    Focus refused, taken;
    // "0" fails the alarm: the click into field 2 is refused, the focus stays on field 1 and one
    // "Positive" box is recorded. After "7" replaces it, the same click is accepted.
    user.type("0");
    click(IN2);
    probeFocus(refused);
    user.key(Qt::Key_Home);
    user.key(Qt::Key_End, Qt::ShiftModifier);
    user.type("7");
    click(IN2);
    probeFocus(taken);
    user.type("bee");
    // Back to the first field with the mouse: what was typed into the second stays.
    click(IN1);
    user.key(Qt::Key_End, Qt::ControlModifier);
    Outcome o = accept(spec);
    EXPECT_EQ(refused.field, 1);
    EXPECT_EQ(refused.focused, 1);
    ASSERT_EQ(g_boxes.size(), 1u);
    EXPECT_EQ(g_boxes[0].text, "Positive");
    EXPECT_EQ(taken.field, 2);
    EXPECT_EQ(taken.focused, 2);
    EXPECT_EQ(o.code, 0);
    EXPECT_EQ(o.values, "'  7','bee'");
    EXPECT_EQ(var("B$"), "bee  ");
}

TEST_F(ScreensQt, CtrlBracketCollectsATypedCommand) {
    g_actions.clear();
    user.probe([] { ScreenActionSet(recordingAction, nullptr, nullptr); });
    user.type("ab");
    // Ctrl+] starts collecting a typed command; the text up to Return becomes the command and
    // raises the TYPED action.
    user.key(Qt::Key_BracketRight, Qt::ControlModifier);
    user.type("go 12");
    user.key(Qt::Key_Return);
    std::string after = "?";
    probeText(after, IN1);
    user.key(Qt::Key_Escape);
    accept("'A:':'A5':A$");
    EXPECT_NE(std::find(g_actions.begin(), g_actions.end(), scract::TYPED), g_actions.end());
    StrScope scope;
    EXPECT_EQ(ScreenTypedCommand().str(), "go 12");
    // The command's characters go to the command, not the input, which keeps "ab".
    EXPECT_EQ(after, "ab") << "the command's characters are not typed into the input";
}

TEST_F(ScreensQt, AScreenWiderThanTheWorkAreaScrolls) {
    // The wider geometry, with the far field at column 220 in the spec, makes the screen wider
    // than the work area.
    ScreenGeometry(300, 25);
    const platform::Rect area = platform::backend().workArea();
    int frameRight = 0, frameWidth = 0, scrolledTo = -1;
    bool barShown = false, fieldSeen = false;
    user.type("left");
    // Measured while the cursor is still in the near field, before any scrolling toward the far
    // field.
    user.probe([&] {
        const platform::Rect frame = platform::backend().frameRect(WinTop());
        frameRight = frame.x + frame.width;
        frameWidth = frame.width;
        QWidget* win = platform::qt::windowWidget(WinTop());
        auto* scroll = win ? win->findChild<QScrollArea*>() : nullptr;
        barShown = scroll && scroll->horizontalScrollBar()->isVisible();
    });
    user.key(Qt::Key_Tab);
    user.type("right");
    user.probe([&] {
        QWidget* win = platform::qt::windowWidget(WinTop());
        auto* scroll = win ? win->findChild<QScrollArea*>() : nullptr;
        scrolledTo = scroll ? scroll->horizontalScrollBar()->value() : -1;
        // The far field is inside the visible part of the window.
        QWidget* far = input(IN2);
        // Seen means the field has a visible region and its top-left corner, mapped into the
        // viewport, lies inside the viewport.
        fieldSeen = far && scroll && !far->visibleRegion().isEmpty() &&
                    scroll->viewport()->rect().contains(far->mapTo(scroll->viewport(), QPoint(0, 0)));
    });
    user.key(Qt::Key_Return);
    Outcome o = accept("'Near:':'A5':NEAR$,'Far:':'A8':FAR$/COL=220");
    // Reset before the checks so later tests get the usual geometry.
    ScreenGeometryReset();
    EXPECT_TRUE(barShown) << "a horizontal scroll bar";
    EXPECT_LE(frameWidth, area.width) << "the window fits the work area";
    EXPECT_LE(frameRight, area.x + area.width);
    EXPECT_GT(scrolledTo, 0) << "the far field was scrolled into view";
    EXPECT_TRUE(fieldSeen);
    EXPECT_EQ(o.code, 0);
    EXPECT_EQ(var("NEAR$"), "left ");
    EXPECT_EQ(var("FAR$"), "right   ");
}

}  // namespace
}  // namespace screensqt
