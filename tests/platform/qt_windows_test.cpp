// The window system of the Qt backend driven as a user drives it: real key
// presses and clicks (QTest) on real widgets, seen through the runtime's
// event sink.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QScrollArea>
#include <QScreen>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "platform/qt/qt_backend.h"

using platform::ControlKind;
using platform::ControlSpec;
using platform::Event;
using platform::EventKind;
using platform::WinHandle;
namespace vk = platform::vk;
namespace style = platform::style;

namespace {

// Control ids of the edit, check box and default button that form() creates. Tests look their
// widgets up by these ids.
constexpr int kEdit = 2001, kCheck = 2002, kOk = 3100;

// Builds a control spec. Text, style bits and length limit default to empty and zero.
ControlSpec ctl(ControlKind kind, int id, platform::Rect rect, std::string text = "", unsigned st = 0, int limit = 0) {
    ControlSpec spec;
    spec.kind = kind;
    spec.id = id;
    spec.rect = rect;
    spec.text = std::move(text);
    spec.style = st;
    spec.limit = limit;
    return spec;
}

// Builds a menu item, with its submenu when items is given. The menu test places an entry with an
// empty caption and command 0 between Open and Sub.
platform::MenuItem entry(std::string caption, int command, std::vector<platform::MenuItem> items = {}) {
    platform::MenuItem item;
    item.caption = std::move(caption);
    item.command = command;
    item.items = std::move(items);
    return item;
}

// Records every event of the sink; `take` decides which ones the runtime takes.
class Windows : public ::testing::Test {
protected:
    void SetUp() override {
        // With no take set, the sink takes nothing, so every event also reaches the widget that Qt
        // sends it to.
        platform::backend().setEventSink([this](const Event& ev) {
            events.push_back(ev);
            return take ? take(ev) : false;
        });
    }
    void TearDown() override {
        // Destroys each window opened through open(), including any the test already destroyed.
        // This runs before the sink is cleared, so those Destroyed events still reach the
        // recording lambda.
        for (WinHandle w : opened) ui().destroyWindow(w);
        platform::backend().setEventSink(nullptr);
        // Widgets removed by destroyWindow are deleted here, so the next test starts without them.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    static platform::WindowSystem& ui() { return platform::backend(); }

    // The handle is stored in opened so TearDown destroys it, even when an assertion ends the test
    // early.
    WinHandle open(platform::WindowStyle style = platform::WindowStyle::Dialog, platform::Size client = {300, 120}) {
        platform::WindowSpec spec;
        spec.style = style;
        spec.title = "Test";
        spec.client = client;
        const WinHandle w = ui().createWindow(spec);
        opened.push_back(w);
        return w;
    }

    // A window with an edit, a check box and a button, shown and active,
    // the edit focused.
    WinHandle form(unsigned editStyle = 0, int limit = 0) {
        const WinHandle w = open();
        const ControlSpec edit = ctl(ControlKind::Edit, kEdit, {10, 10, 120, 20}, "", editStyle, limit);
        EXPECT_TRUE(ui().createControl(w, edit));
        EXPECT_TRUE(ui().createControl(w, ctl(ControlKind::CheckBox, kCheck, {10, 40, 120, 20}, "Yes")));
        // The Default style bit marks Ok as the window's default button.
        EXPECT_TRUE(ui().createControl(w, ctl(ControlKind::Button, kOk, {10, 70, 80, 24}, "Ok", style::Default)));
        ui().showWindow(w, true);
        // Waits until the window is active, since QTest key clicks reach only the active window's
        // widgets.
        EXPECT_TRUE(QTest::qWaitForWindowActive(platform::qt::windowWidget(w)));
        ui().setFocus(w, kEdit);
        QApplication::processEvents();
        // Drops the events from creation, showing and focusing, so each test sees only its own.
        events.clear();
        return w;
    }

    static QWidget* widget(WinHandle w, int id) { return platform::qt::controlWidget(w, id); }

    // The events of a kind; keys without the modifier keys' own presses
    // (QTest presses Shift and Ctrl before a key with modifiers).
    std::vector<Event> of(EventKind kind) const {
        std::vector<Event> out;
        for (const Event& ev : events)
            if (ev.kind == kind && !(kind == EventKind::Key && (ev.key == 0x10 || ev.key == 0x11))) out.push_back(ev);
        return out;
    }

    std::vector<Event> events;
    std::function<bool(const Event&)> take;
    std::vector<WinHandle> opened;
};

// One key to press with QTest, and the virtual key, shift and ctrl flags that the sink must report
// for it.
struct KeyCase {
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    int vk;
    bool shift;
    bool ctrl;
};

TEST_F(Windows, KeysReachTheSinkAsVirtualKeysBeforeTheControl) {
    // The table shows the mappings. Shift+Backtab is still TAB with shift set. The keypad Enter is
    // RETURN. Function keys are offsets from F1, so F11 is F1 + 10. Shift+Exclam reports the digit
    // key '1' under it, not the character.
    const std::vector<KeyCase> cases = {
        {Qt::Key_Tab, Qt::NoModifier, vk::TAB, false, false},
        {Qt::Key_Backtab, Qt::ShiftModifier, vk::TAB, true, false},
        {Qt::Key_Return, Qt::NoModifier, vk::RETURN, false, false},
        {Qt::Key_Enter, Qt::KeypadModifier, vk::RETURN, false, false},
        {Qt::Key_Escape, Qt::NoModifier, vk::ESCAPE, false, false},
        {Qt::Key_F1, Qt::NoModifier, vk::F1, false, false},
        {Qt::Key_F2, Qt::NoModifier, vk::F1 + 1, false, false},
        {Qt::Key_F11, Qt::NoModifier, vk::F1 + 10, false, false},
        {Qt::Key_F24, Qt::NoModifier, vk::F1 + 23, false, false},
        {Qt::Key_Up, Qt::NoModifier, vk::UP, false, false},
        {Qt::Key_Down, Qt::NoModifier, vk::DOWN, false, false},
        {Qt::Key_PageUp, Qt::NoModifier, vk::PRIOR, false, false},
        {Qt::Key_PageDown, Qt::NoModifier, vk::NEXT, false, false},
        {Qt::Key_End, Qt::ControlModifier, vk::END, false, true},
        {Qt::Key_BracketRight, Qt::ControlModifier, vk::OEM_6, false, true},
        {Qt::Key_A, Qt::ShiftModifier, 'A', true, false},
        {Qt::Key_7, Qt::NoModifier, '7', false, false},
        {Qt::Key_Exclam, Qt::ShiftModifier, '1', true, false},
        {Qt::Key_Delete, Qt::NoModifier, vk::DELETE_, false, false},
    };
    const WinHandle w = form();
    QWidget* edit = widget(w, kEdit);
    // Taking every event keeps all keys from the edit. Its text therefore stays empty, and no Char
    // event follows any key.
    take = [](const Event&) { return true; };  // nothing reaches the edit
    for (const KeyCase& c : cases) {
        events.clear();
        QTest::keyClick(edit, c.key, c.modifiers);
        const auto keys = of(EventKind::Key);
        // Exactly one Key event is expected per click, once of() has dropped the modifier presses
        // that come with Shift or Ctrl cases.
        ASSERT_EQ(keys.size(), 1u) << c.key;
        EXPECT_EQ(keys[0].window, w);
        EXPECT_EQ(keys[0].id, kEdit);
        EXPECT_EQ(keys[0].key, c.vk) << c.key;
        EXPECT_EQ(keys[0].shift, c.shift) << c.key;
        EXPECT_EQ(keys[0].ctrl, c.ctrl) << c.key;
        EXPECT_TRUE(of(EventKind::Char).empty()) << "a taken key types nothing";
    }
    EXPECT_EQ(static_cast<QLineEdit*>(edit)->text(), "");
    // The taken Tab and Backtab never moved the focus away from the edit.
    EXPECT_EQ(ui().focusedControl(w), kEdit);
}

TEST_F(Windows, TabMovesTheFocusOnlyWhenTheRuntimeLeavesIt) {
    const WinHandle w = form();
    // Only Tab is taken, so the first click below tests that a taken Tab leaves the focus alone.
    take = [](const Event& ev) { return ev.kind == EventKind::Key && ev.key == vk::TAB; };
    QTest::keyClick(widget(w, kEdit), Qt::Key_Tab);
    EXPECT_EQ(ui().focusedControl(w), kEdit);
    EXPECT_TRUE(of(EventKind::FocusOut).empty());

    take = nullptr;
    QTest::keyClick(widget(w, kEdit), Qt::Key_Tab);
    // With the Tab left to Qt, the focus moves in creation order from the edit to the check box.
    // This is reported as one FocusOut from the edit, then one FocusIn on the check box.
    EXPECT_EQ(ui().focusedControl(w), kCheck);
    const auto out = of(EventKind::FocusOut);
    const auto in = of(EventKind::FocusIn);
    ASSERT_EQ(out.size(), 1u);
    ASSERT_EQ(in.size(), 1u);
    EXPECT_EQ(out[0].id, kEdit);
    EXPECT_EQ(in[0].id, kCheck);

    // The runtime moves the focus itself.
    ui().setFocus(w, kOk);
    EXPECT_EQ(ui().focusedControl(w), kOk);
    // setFocus moves Qt's own focus widget too, not just the runtime's record of it.
    EXPECT_EQ(QApplication::focusWidget(), widget(w, kOk));
}

TEST_F(Windows, TypedCharactersFollowTheirKeyAndEditUnlessTaken) {
    const WinHandle w = form();
    QWidget* edit = widget(w, kEdit);
    // Each character gives a Key, then a Char, so "ab" makes four events. The Key carries the
    // upper-case virtual key 'A', the Char the typed 'a'.
    QTest::keyClicks(edit, "ab");
    EXPECT_EQ(ui().text(w, kEdit), "ab");
    ASSERT_EQ(events.size(), 4u);
    EXPECT_EQ(events[0].kind, EventKind::Key);
    EXPECT_EQ(events[0].key, 'A');
    EXPECT_EQ(events[1].kind, EventKind::Char);
    EXPECT_EQ(events[1].key, 'a');
    EXPECT_EQ(events[1].id, kEdit);

    // A character the runtime takes is not typed; one outside ASCII arrives
    // as its Windows-1252 byte.
    events.clear();
    // Only the Char of 'x' is taken. Its Key event still passes, but the edit types nothing.
    take = [](const Event& ev) { return ev.kind == EventKind::Char && ev.key == 'x'; };
    QTest::keyClick(edit, Qt::Key_X);
    // A key with Latin-1 text is expected to arrive as the single Windows-1252 byte 0xE9.
    QTest::sendKeyEvent(QTest::Click, edit, Qt::Key_Eacute, QString::fromUtf8("\xC3\xA9"), Qt::NoModifier);
    // A key whose text is outside Latin-1 is expected as the Windows-1252 byte 0x80.
    QTest::sendKeyEvent(QTest::Click, edit, Qt::Key(0x20AC), QString::fromUtf8("\xE2\x82\xAC"), Qt::NoModifier);
    // Read back through the runtime, the edit holds Windows-1252 bytes: "ab", 0xE9 and 0x80, with
    // no 'x'.
    EXPECT_EQ(ui().text(w, kEdit), "ab\xE9\x80");
    const auto chars = of(EventKind::Char);
    // The taken 'x' still counts: three Char events are reported, though only two were typed.
    ASSERT_EQ(chars.size(), 3u);
    EXPECT_EQ(chars[0].key, 'x');
    EXPECT_EQ(chars[1].key, 0xE9);
    EXPECT_EQ(chars[2].key, 0x80);

    // Ctrl combinations and editing keys type nothing.
    events.clear();
    // Backspace removes the last byte, 0x80, leaving "ab\xE9". Ctrl+A below produces no Char and
    // changes nothing.
    QTest::keyClick(edit, Qt::Key_Backspace);
    QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
    EXPECT_TRUE(of(EventKind::Char).empty());
    EXPECT_EQ(ui().text(w, kEdit), "ab\xE9");
}

TEST_F(Windows, EditStylesAreHonoured) {
    struct Case {
        unsigned style;
        int limit;
        std::string typed;
        std::string text;
    };
    // Each case gives the style bits, length limit, typed text and text expected back. A limit of
    // 3 cuts "hello" to "hel", ReadOnly keeps the edit empty, and a limit of 4 keeps "1234" from
    // "12345".
    const std::vector<Case> cases = {
        {0, 0, "hello", "hello"},
        {0, 3, "hello", "hel"},
        {style::ReadOnly, 0, "hello", ""},
        {style::Masked, 0, "pw", "pw"},
        {style::RightAlign, 4, "12345", "1234"},
    };
    for (const Case& c : cases) {
        // A fresh form per case. It is destroyed at the end of the loop body and again in TearDown
        // through opened.
        const WinHandle w = form(c.style, c.limit);
        auto* edit = static_cast<QLineEdit*>(widget(w, kEdit));
        QTest::keyClicks(edit, QString::fromStdString(c.typed));
        EXPECT_EQ(ui().text(w, kEdit), c.text) << c.style;
        EXPECT_EQ(edit->echoMode() == QLineEdit::Password, (c.style & style::Masked) != 0);
        if (c.style & style::Masked) {
            // A masked edit shows substitute characters, so its display text differs from its real
            // text.
            EXPECT_NE(edit->displayText(), "pw");
        }
        EXPECT_EQ((edit->alignment() & Qt::AlignRight) != 0, (c.style & style::RightAlign) != 0);
        ui().destroyWindow(w);
    }
}

TEST_F(Windows, TextCrossesAsWindows1252) {
    const WinHandle w = form();
    // A right-aligned label, id 4001, is added beside form()'s controls, so the loop covers edit,
    // check box, button and label.
    ASSERT_TRUE(ui().createControl(w, ctl(ControlKind::Label, 4001, {140, 10, 100, 20}, "", style::RightAlign)));
    const std::string text = "Caf\xE9 \x80 5";
    // Each kind must round-trip the bytes unchanged through setText and text.
    for (int id : {kEdit, kCheck, kOk, 4001}) {
        ASSERT_TRUE(ui().setText(w, id, text)) << id;
        EXPECT_EQ(ui().text(w, id), text) << id;
    }
    // Inside Qt the text is held as Unicode, shown here by its UTF-8 bytes: 0xE9 and 0x80 became
    // two- and three-byte sequences.
    EXPECT_EQ(static_cast<QLineEdit*>(widget(w, kEdit))->text(), QString::fromUtf8("Caf\xC3\xA9 \xE2\x82\xAC 5"));
    auto* label = static_cast<QLabel*>(widget(w, 4001));
    EXPECT_TRUE(label->alignment() & Qt::AlignRight);
    // Controls have the window's character-cell font.
    EXPECT_EQ(widget(w, kEdit)->font(), platform::qt::windowWidget(w)->font());
    EXPECT_TRUE(QFontInfo(widget(w, kEdit)->font()).fixedPitch());
    // An unknown id fails for setText and reads back empty.
    EXPECT_FALSE(ui().setText(w, 9999, "x"));
    EXPECT_EQ(ui().text(w, 9999), "");
}

TEST_F(Windows, CheckBoxTogglesOnSpaceUnlessTaken) {
    const WinHandle w = form();
    // The focus is moved to the check box so the Space below reaches it.
    ui().setFocus(w, kCheck);
    QTest::keyClick(widget(w, kCheck), Qt::Key_Space);
    // An untaken Space toggles the box and is also reported as a SPACE key carrying the check
    // box's id.
    EXPECT_TRUE(ui().checked(w, kCheck));
    ASSERT_FALSE(of(EventKind::Key).empty());
    EXPECT_EQ(of(EventKind::Key)[0].key, vk::SPACE);
    EXPECT_EQ(of(EventKind::Key)[0].id, kCheck);

    take = [](const Event& ev) { return ev.key == vk::SPACE; };
    QTest::keyClick(widget(w, kCheck), Qt::Key_Space);
    // The taken Space did not toggle the box back, so it is still checked.
    EXPECT_TRUE(ui().checked(w, kCheck));
    // setChecked changes the state directly, with no key involved.
    ui().setChecked(w, kCheck, false);
    EXPECT_FALSE(ui().checked(w, kCheck));
}

TEST_F(Windows, ButtonsAndListBoxesReportCommandsAndDoubleClicks) {
    const WinHandle w = form();
    ControlSpec list = ctl(ControlKind::ListBox, 3351, {140, 10, 120, 80});
    // The second item holds the byte 0xF6, so its text read back tests the Windows-1252 conversion
    // for list items.
    list.items = {"One", "Tw\xF6"};
    ASSERT_TRUE(ui().createControl(w, list));
    // A click on a button gives one Command with the button's id and window.
    QTest::mouseClick(widget(w, kOk), Qt::LeftButton);
    ASSERT_EQ(of(EventKind::Command).size(), 1u);
    EXPECT_EQ(of(EventKind::Command)[0].id, kOk);
    EXPECT_EQ(of(EventKind::Command)[0].window, w);

    auto* box = static_cast<QListWidget*>(widget(w, 3351));
    const QRect second = box->visualItemRect(box->item(1));
    // The single click first selects item 1. The double click then gives one DoubleClick, and the
    // selection and its text read back as index 1 and its original bytes.
    QTest::mouseClick(box->viewport(), Qt::LeftButton, {}, second.center());
    QTest::mouseDClick(box->viewport(), Qt::LeftButton, {}, second.center());
    ASSERT_EQ(of(EventKind::DoubleClick).size(), 1u);
    EXPECT_EQ(of(EventKind::DoubleClick)[0].id, 3351);
    EXPECT_EQ(ui().selection(w, 3351), 1);
    EXPECT_EQ(ui().text(w, 3351), "Tw\xF6");
}

TEST_F(Windows, AnImageButtonShowsItsPictureAndSendsItsCommand) {
    // An 8x8 red PNG is written to serve as the button's picture.
    const std::string file = ::testing::TempDir() + "button_picture.png";
    QPixmap pixel(8, 8);
    pixel.fill(Qt::red);
    ASSERT_TRUE(pixel.save(QString::fromStdString(file)));
    const WinHandle w = form();
    ControlSpec spec = ctl(ControlKind::Button, 3001, {140, 10, 60, 40}, "New");
    spec.image = file;
    ASSERT_TRUE(ui().createControl(w, spec));
    auto* button = static_cast<QPushButton*>(widget(w, 3001));
    // With an image, the button shows only the icon, and the caption becomes its tooltip.
    EXPECT_FALSE(button->icon().isNull());
    EXPECT_TRUE(button->text().isEmpty());
    EXPECT_EQ(button->toolTip(), "New");
    QTest::mouseClick(button, Qt::LeftButton);
    ASSERT_EQ(of(EventKind::Command).size(), 1u);
    EXPECT_EQ(of(EventKind::Command)[0].id, 3001);
}

TEST_F(Windows, TheCloseBoxAsksAndTheRuntimeDestroys) {
    const WinHandle w = form();
    QWidget* win = platform::qt::windowWidget(w);
    // close() returns false because the close is refused. The sink gets a Close event, and the
    // window stays visible with its controls until the runtime destroys it.
    EXPECT_FALSE(win->close());
    ASSERT_EQ(of(EventKind::Close).size(), 1u);
    EXPECT_EQ(of(EventKind::Close)[0].window, w);
    EXPECT_TRUE(win->isVisible());
    EXPECT_TRUE(ui().hasControl(w, kEdit));

    // Destroying sends one Destroyed event and drops the handle, so control and widget lookups on
    // it fail afterwards.
    ui().destroyWindow(w);
    ASSERT_EQ(of(EventKind::Destroyed).size(), 1u);
    EXPECT_EQ(of(EventKind::Destroyed)[0].window, w);
    EXPECT_FALSE(ui().hasControl(w, kEdit));
    EXPECT_EQ(platform::qt::windowWidget(w), nullptr);
    // Handles are never reused.
    EXPECT_GT(open(), w);
}

TEST_F(Windows, AWindowDestroyedFromItsOwnKeyGoesSafely) {
    const WinHandle w = form();
    // QPointer clears itself when its widget is deleted, so the test can observe the deletion
    // without touching a freed widget.
    QPointer<QWidget> win = platform::qt::windowWidget(w);
    QPointer<QWidget> edit = widget(w, kEdit);
    // The window is destroyed from inside the sink while the edit's own key event is still being
    // handled. The sink then returns true as usual.
    take = [&](const Event& ev) {
        if (ev.kind == EventKind::Key && ev.key == vk::ESCAPE) ui().destroyWindow(w);
        return ev.kind == EventKind::Key;
    };
    QTest::keyClick(edit, Qt::Key_Escape);
    ASSERT_EQ(of(EventKind::Destroyed).size(), 1u);
    EXPECT_FALSE(ui().hasControl(w, kEdit));
    // At this point the window may be deleted already or only hidden; either way it must not be
    // visible.
    EXPECT_FALSE(win.isNull() ? false : win->isVisible());
    // The deletion is deferred: only after the posted DeferredDelete events run are both pointers
    // null.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(win.isNull());
    EXPECT_TRUE(edit.isNull());
}

TEST_F(Windows, OwnedWindowsStayUsableUnderADisabledOwnerAndGoWithIt) {
    const WinHandle owner = form();
    platform::WindowSpec spec;
    spec.style = platform::WindowStyle::Dialog;
    spec.owner = owner;
    spec.client = {200, 80};
    // The dialog's owner is the form window, which ties their lifetimes together below.
    const WinHandle dialog = ui().createWindow(spec);
    ASSERT_TRUE(ui().createControl(dialog, ctl(ControlKind::Edit, 7, {5, 5, 100, 20})));
    // Disabling the owner must not disable the owned dialog. Its edit is still enabled and takes
    // typed text.
    ui().setEnabled(owner, false);
    ui().showWindow(dialog, true);
    ASSERT_TRUE(QTest::qWaitForWindowActive(platform::qt::windowWidget(dialog)));
    EXPECT_FALSE(platform::qt::windowWidget(owner)->isEnabled());
    EXPECT_TRUE(widget(dialog, 7)->isEnabled());
    ui().setFocus(dialog, 7);
    QTest::keyClicks(widget(dialog, 7), "ok");
    EXPECT_EQ(ui().text(dialog, 7), "ok");

    // Destroying the owner destroys the window it owns first.
    events.clear();
    // Owned windows are destroyed before their owner, so the Destroyed events arrive dialog first,
    // then owner.
    ui().destroyWindow(owner);
    const auto gone = of(EventKind::Destroyed);
    ASSERT_EQ(gone.size(), 2u);
    EXPECT_EQ(gone[0].window, dialog);
    EXPECT_EQ(gone[1].window, owner);
    EXPECT_FALSE(ui().hasControl(dialog, 7));
}

TEST_F(Windows, AWindowActiveAgainIsToldSo) {
    const WinHandle a = form();
    // Activated reports only a return to a window, not its first activation in form().
    EXPECT_TRUE(of(EventKind::Activated).empty()) << "the first activation is no return";
    const WinHandle b = open();
    ui().showWindow(b, true);
    ASSERT_TRUE(QTest::qWaitForWindowActive(platform::qt::windowWidget(b)));
    events.clear();
    // a is activated again after b took over. This gives one Activated for a, and the focus goes
    // back to the edit with a FocusIn.
    ui().activate(a);
    ASSERT_TRUE(QTest::qWaitForWindowActive(platform::qt::windowWidget(a)));
    ASSERT_EQ(of(EventKind::Activated).size(), 1u);
    EXPECT_EQ(of(EventKind::Activated)[0].window, a);
    // The control that had the focus has it again.
    EXPECT_EQ(ui().focusedControl(a), kEdit);
    ASSERT_FALSE(of(EventKind::FocusIn).empty());
    EXPECT_EQ(of(EventKind::FocusIn).back().id, kEdit);
}

TEST_F(Windows, RunUntilEndsWhenTheRuntimeSaysSoOrNoWindowIsLeft) {
    const WinHandle w = form();
    bool done = false;
    // F1 + 4 is F5. The sink sets done on it and takes every event.
    take = [&](const Event& ev) {
        if (ev.kind == EventKind::Key && ev.key == vk::F1 + 4) done = true;
        return true;
    };
    // A zero-delay timer sends the key from inside runUntil's loop, after it has started, since
    // runUntil blocks this function.
    QTimer::singleShot(0, [&] { QTest::keyClick(widget(w, kEdit), Qt::Key_F5); });
    // runUntil handles events and returns once the condition holds after one.
    ui().runUntil([&] { return done; });
    EXPECT_TRUE(done);

    // A timer tick destroys the last window: the loop ends although its
    // condition never turns true.
    int ticks = 0;
    take = [&](const Event& ev) {
        // Timer 7 runs at an interval of 5. On its second tick the only window is destroyed, and
        // with no window left runUntil returns, though its condition stays false.
        if (ev.kind == EventKind::Timer && ev.id == 7 && ++ticks == 2) ui().destroyWindow(w);
        return false;
    };
    ui().startTimer(w, 7, 5);
    ui().runUntil([] { return false; });
    EXPECT_EQ(ticks, 2);
    EXPECT_FALSE(of(EventKind::Destroyed).empty());
}

TEST_F(Windows, RunUntilNests) {
    const WinHandle outer = form();
    std::vector<std::string> order;
    bool outerDone = false;
    bool innerDone = false;
    WinHandle inner = 0;
    take = [&](const Event& ev) {
        // The outer timer's first tick opens a dialog and runs a nested runUntil inside the sink.
        // The !inner test keeps a later outer tick from opening a second one.
        if (ev.kind == EventKind::Timer && ev.window == outer && !inner) {
            // The outer timer is killed first, so it cannot fire again while the inner loop runs.
            ui().killTimer(outer, 1);
            inner = open(platform::WindowStyle::Dialog);
            ui().showWindow(inner, true);
            ui().startTimer(inner, 2, 5);
            // This nested loop runs inside the sink call. The call returns only after the inner
            // tick sets innerDone.
            ui().runUntil([&] { return innerDone; });
            order.push_back("inner returned");
            ui().destroyWindow(inner);
        } else if (ev.kind == EventKind::Timer && ev.window == inner) {
            ui().killTimer(inner, 2);
            // Both conditions hold now: the inner loop still returns first.
            outerDone = innerDone = true;
            order.push_back("tick");
        }
        return false;
    };
    ui().startTimer(outer, 1, 5);
    ui().runUntil([&] { return outerDone; });
    order.push_back("outer returned");
    // The expected order shows that the innermost loop returns first, and the outer one only after
    // the sink call that started the inner loop has finished.
    EXPECT_EQ(order, (std::vector<std::string>{"tick", "inner returned", "outer returned"}));
    // The outer window survives the nested loop and the dialog's destruction.
    EXPECT_TRUE(ui().hasControl(outer, kEdit));
}

TEST_F(Windows, ScrollBarsAppearWhenTheContentIsLarger) {
    const WinHandle w = open(platform::WindowStyle::Dialog, {200, 100});
    // The arguments are the content size, the single steps and the page steps for the horizontal
    // and vertical bars. 180x90 fits inside the 200x100 client area, so neither bar shows.
    ui().setContentSize(w, {180, 90}, {2, 2}, {8, 16});
    ui().showWindow(w, true);
    QApplication::processEvents();
    auto* area = platform::qt::windowWidget(w)->findChild<QScrollArea*>();
    ASSERT_NE(area, nullptr);
    EXPECT_FALSE(area->horizontalScrollBar()->isVisible());
    EXPECT_FALSE(area->verticalScrollBar()->isVisible());

    ui().setContentSize(w, {600, 400}, {2, 2}, {8, 16});
    QApplication::processEvents();
    EXPECT_TRUE(area->horizontalScrollBar()->isVisible());
    EXPECT_TRUE(area->verticalScrollBar()->isVisible());
    // The horizontal range is the content width minus the viewport's width. The bars take part of
    // the 200x100 area, so the viewport is narrower than 200.
    EXPECT_EQ(area->horizontalScrollBar()->maximum(), 600 - area->viewport()->width());
    EXPECT_EQ(area->verticalScrollBar()->singleStep(), 2);
    EXPECT_EQ(area->verticalScrollBar()->pageStep(), 16);
    EXPECT_EQ(area->horizontalScrollBar()->pageStep(), 8);
    // The client size stays 200x100. The bars share that area; they do not grow the window.
    EXPECT_EQ(ui().clientSize(w).width, 200);
    EXPECT_EQ(ui().clientSize(w).height, 100);

    // A control out of sight scrolls into view when it takes the focus.
    ASSERT_TRUE(ui().createControl(w, ctl(ControlKind::Edit, 5, {500, 350, 80, 20})));
    ui().setFocus(w, 5);
    QApplication::processEvents();
    // Taking the focus scrolls both axes away from zero to bring the edit into view.
    EXPECT_GT(ui().scrollPosition(w).x, 0);
    EXPECT_GT(ui().scrollPosition(w).y, 0);
}

TEST_F(Windows, MenuBarEntriesDeliverTheirCommands) {
    const WinHandle w = open(platform::WindowStyle::Main, {320, 200});
    std::vector<platform::MenuItem> menus(2);
    menus[0].caption = "&File";
    // The File menu has Open (1501), the entry with an empty caption, and Sub with one item whose
    // caption holds the byte 0xE9.
    menus[0].items = {entry("&Open", 1501), entry("", 0), entry("Sub", 0, {entry("D\xE9" "ep", 1502)})};
    menus[1].caption = "&Empty";
    // Empty has popup set but no items; the bar must still show it as its second top-level action.
    menus[1].popup = true;
    ui().setMenuBar(w, menus);
    ui().showWindow(w, true);
    QApplication::processEvents();
    // The menu bar sits above the client area, which keeps its size.
    EXPECT_EQ(ui().clientSize(w).width, 320);
    EXPECT_EQ(ui().clientSize(w).height, 200);
    auto* bar = platform::qt::windowWidget(w)->findChild<QMenuBar*>();
    ASSERT_NE(bar, nullptr);
    // The top-level widget is taller than 200 because the bar is added above the unchanged client
    // area.
    EXPECT_GT(platform::qt::windowWidget(w)->height(), 200);

    // Open the File menu with its mnemonic and choose with the keyboard.
    QTest::keyClick(platform::qt::windowWidget(w), Qt::Key_F, Qt::AltModifier);
    auto* file = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(file->activeAction(), file->actions().at(0));
    QTest::keyClick(file, Qt::Key_Return);
    ASSERT_EQ(of(EventKind::Command).size(), 1u);
    EXPECT_EQ(of(EventKind::Command)[0].id, 1501);

    const QList<QAction*> top = bar->actions();
    ASSERT_EQ(top.size(), 2);
    // Index 2 of the File menu is Sub, after Open and the empty-caption entry.
    QMenu* sub = top[0]->menu()->actions().at(2)->menu();
    ASSERT_NE(sub, nullptr);
    // The caption's byte 0xE9 is converted from Windows-1252 to Unicode in the menu text.
    EXPECT_EQ(sub->actions().at(0)->text(), QString::fromUtf8("D\xC3\xA9" "ep"));
    // The submenu action is triggered directly. It reports its command and the window that owns
    // the bar.
    sub->actions().at(0)->trigger();
    ASSERT_EQ(of(EventKind::Command).size(), 2u);
    EXPECT_EQ(of(EventKind::Command)[1].id, 1502);
    EXPECT_EQ(of(EventKind::Command)[1].window, w);
}

TEST_F(Windows, PopupMenuAnswersTheChosenIndex) {
    form();
    // popupMenu blocks in its own loop, so the keys are sent from a timer 20 ms later. The
    // expected answer 1 is the zero-based index of "Two".
    QTimer::singleShot(20, [] {
        if (QWidget* menu = QApplication::activePopupWidget()) {
            QTest::keyClick(menu, Qt::Key_Down);
            QTest::keyClick(menu, Qt::Key_Down);
            QTest::keyClick(menu, Qt::Key_Return);
        }
    });
    EXPECT_EQ(ui().popupMenu({"One", "Two", "Three"}, {50, 50}), 1);
    // Escape closes the menu without a choice, which popupMenu answers with -1.
    QTimer::singleShot(20, [] {
        if (QWidget* menu = QApplication::activePopupWidget()) QTest::keyClick(menu, Qt::Key_Escape);
    });
    EXPECT_EQ(ui().popupMenu({"One"}, {50, 50}), -1);
}

// Runs `act` on the file dialog once it is shown, and again while it stays
// open (a dialog still being shown ignores being closed), until it is gone.
void onFileDialog(std::function<void(QFileDialog&)> act) {
    // The state is shared by the timer's callbacks through a shared_ptr, so it outlives this
    // function, which returns before the dialog opens.
    struct State {
        QPointer<QFileDialog> dialog;
        bool acted = false;
    };
    auto* timer = new QTimer(QCoreApplication::instance());  // owned: a timer not yet stopped goes with the application
    auto state = std::make_shared<State>();
    QObject::connect(timer, &QTimer::timeout, [timer, act, state] {
        // Once act has run and the dialog is gone or hidden, the timer stops and deletes itself.
        // Until then, each tick finds the active modal file dialog and runs act on it again.
        if (state->acted && (state->dialog.isNull() || !state->dialog->isVisible())) {
            timer->stop();
            timer->deleteLater();
        } else if (auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget())) {
            state->dialog = dialog;
            state->acted = true;
            act(*dialog);
        }
    });
    // Polls every 10 ms, while fileDialog or folderDialog blocks the caller.
    timer->start(10);
}

TEST_F(Windows, FileDialogOffersTheFiltersInOrderAndAddsTheExtension) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    platform::FileDialogSpec spec;
    spec.save = true;
    spec.folder = dir.path().toStdString();
    spec.defaultName = "*.PDF";
    spec.defaultExt = "PDF";
    // Each filter is a description and its pattern. The default extension "PDF" is added to a name
    // typed without one.
    spec.filters = {{"PDF Files (*.PDF)", "*.PDF"}, {"All Files (*.*)", "*.*"}};
    QStringList offered;
    onFileDialog([&](QFileDialog& d) {
        offered = d.nameFilters();
        // Typed as a user types it, without an extension.
        auto* name = d.findChild<QLineEdit*>("fileNameEdit");
        ASSERT_NE(name, nullptr);
        // The name is typed without an extension, as a user would type it.
        name->setText("report");
        static_cast<QDialog&>(d).accept();
    });
    // The returned path is the start folder joined with the name plus the default extension,
    // giving report.PDF.
    EXPECT_EQ(ui().fileDialog(spec), dir.filePath("report.PDF").toStdString());
    // "*.*" offers every file, names without a dot included.
    EXPECT_EQ(offered, (QStringList{"PDF Files (*.PDF)", "All Files (*)"}));

    // A rejected dialog returns an empty string.
    onFileDialog([](QFileDialog& d) { d.reject(); });
    EXPECT_EQ(ui().fileDialog(spec), "");

    // The folder dialog opens at the start folder, which is chosen as it is.
    onFileDialog([&](QFileDialog& d) { static_cast<QDialog&>(d).accept(); });
    // Accepting without choosing anything returns the start folder unchanged.
    EXPECT_EQ(ui().folderDialog("Folder", dir.path().toStdString()), dir.path().toStdString());
}

TEST_F(Windows, FileDialogShowsTheWholePathOfADeepStartFolder) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // Three nested folders below the temporary directory, making a long start path.
    const QString deep = dir.filePath("Backups/127.0.0.1/sales_db_2024");
    ASSERT_TRUE(QDir().mkpath(deep));
    platform::FileDialogSpec spec;
    spec.folder = deep.toStdString();
    spec.filters = {{"All Files (*.*)", "*.*"}};
    int boxWidth = 0, needs = 0, dialogWidth = 0;
    onFileDialog([&](QFileDialog& d) {
        // Lets the dialog finish its layout before the folder box is measured.
        QApplication::processEvents();
        auto* box = d.findChild<QComboBox*>("lookInCombo");
        // If the box is not found, boxWidth stays 0 and the ASSERT below fails.
        if (box) {
            boxWidth = box->width();
            // The path, the folder icon and the arrow beside it.
            needs = box->fontMetrics().horizontalAdvance(QDir::toNativeSeparators(deep)) + box->iconSize().width() +
                    box->height();
        }
        dialogWidth = d.width();
        d.reject();
    });
    EXPECT_EQ(ui().fileDialog(spec), "");
    ASSERT_GT(boxWidth, 0);
    EXPECT_GE(boxWidth, needs) << "the folder box elides the start folder";
    // Widening the dialog to fit the path must not make it wider than the primary screen's
    // available area.
    EXPECT_LE(dialogWidth, QApplication::primaryScreen()->availableGeometry().width());
}

// A screen lays a right-aligned label out to end at its input's column and
// the input a quarter cell left of it: the label's text must still end
// before the input's box, and a label without room to spare is not cut.
TEST_F(Windows, RightAlignedLabelsEndClearOfTheInputBesideThem) {
    platform::WindowSpec spec;
    spec.style = platform::WindowStyle::Dialog;
    spec.title = "Labels";
    spec.client = {600, 200};
    spec.fontFace = "Lucida Console";
    // A font 24 high and 12 wide, so the cells are large enough for the pixel checks to be
    // meaningful.
    spec.fontHeight = 24;
    spec.fontWidth = 12;
    const WinHandle w = ui().createWindow(spec);
    opened.push_back(w);
    // Cells a little wider than the glyphs, as the runtime's cells are
    // (the average width plus one, or the font set's own width).
    const platform::Size cell{ui().textCell(spec).width + 2, ui().textCell(spec).height};
    const char* texts[] = {"Name:", "SOLD (From):", "Server Backup Folder:", "A:"};
    int row = 0;
    for (const char* text : texts) {
        const int length = static_cast<int>(std::strlen(text));
        // The column where the label ends: it starts 2 cells in and is one cell per character
        // long. For "Name:" that is 7 cells.
        const int column = 2 * cell.width + length * cell.width;
        ASSERT_TRUE(ui().createControl(w, ctl(ControlKind::Label, 4000 + row, {2 * cell.width, row * cell.height,
                                                                               length * cell.width, cell.height},
                                              text, style::RightAlign)));
        ASSERT_TRUE(ui().createControl(
            w, ctl(ControlKind::Edit, 4100 + row, {column - cell.width / 4, row * cell.height, 8 * cell.width,
                                                   cell.height}, "x")));
        ++row;
    }
    ui().showWindow(w, true);
    QApplication::processEvents();
    auto check = [&](int i) {
        auto* label = qobject_cast<QLabel*>(widget(w, 4000 + i));
        QWidget* edit = widget(w, 4100 + i);
        ASSERT_NE(label, nullptr);
        ASSERT_NE(edit, nullptr);
        const int textWidth = label->fontMetrics().horizontalAdvance(label->text());
        // After any indent, the contents rect must still be as wide as the text, or as the label
        // itself when the text is wider.
        EXPECT_GE(label->contentsRect().width(), std::min(textWidth, label->width()))
            << label->text().toStdString() << ": the indent cuts the text";
        // Right-aligned: the text ends where the label's contents end.
        const int textEnd = label->x() + label->contentsRect().right();
        // The text is only required to end left of the edit when the label has more than a quarter
        // cell plus one pixel to spare. Otherwise it could not clear the overlap without being
        // cut.
        if (label->width() - textWidth > cell.width / 4 + 1) {
            EXPECT_LT(textEnd, edit->x()) << label->text().toStdString() << ": the text runs under the input";
        }
    };
    for (int i = 0; i < row; ++i) check(i);
    // A label given a shorter text later keeps clear of its input too.
    ui().setText(w, 4002, "Folder:");
    check(2);
}

TEST_F(Windows, GeometryOfTheScreenAndTheFont) {
    // The work area is expected to be non-empty, and it is the reference for centring below.
    const platform::Rect area = ui().workArea();
    EXPECT_GT(area.width, 0);
    EXPECT_GT(area.height, 0);
    platform::WindowSpec font;
    font.fontFace = "Lucida Console";
    font.fontHeight = 16;
    font.fontWidth = 8;
    // A font asked for as 16 high and 8 wide gives cells exactly 8 wide and 14 to 16 high.
    const platform::Size cell = ui().textCell(font);
    EXPECT_EQ(cell.width, 8);
    EXPECT_LE(cell.height, 16);
    EXPECT_GE(cell.height, 14);
    // Passing true, a menu bar, adds height to the frame, so its extra height is the larger.
    EXPECT_GT(ui().frameExtra(platform::WindowStyle::Main, true).height,
              ui().frameExtra(platform::WindowStyle::Main, false).height);

    // A window without a position is centred on the work area.
    const WinHandle w = open(platform::WindowStyle::Dialog, {200, 100});
    const platform::Rect frame = ui().frameRect(w);
    // The frame's centre is within 2 pixels of the work area's centre, allowing for rounding.
    EXPECT_NEAR(frame.x + frame.width / 2, area.x + area.width / 2, 2);
    EXPECT_NEAR(frame.y + frame.height / 2, area.y + area.height / 2, 2);
    // move places the frame's top-left corner, as frameRect reads it back.
    ui().move(w, {30, 40});
    EXPECT_EQ(ui().frameRect(w).x, 30);
    EXPECT_EQ(ui().frameRect(w).y, 40);
}

TEST_F(Windows, KeysOfTheWindowItselfCarryNoControl) {
    const WinHandle w = open();
    ui().showWindow(w, true);
    ASSERT_TRUE(QTest::qWaitForWindowActive(platform::qt::windowWidget(w)));
    events.clear();
    // The key goes to the window widget itself, not to a control, so the event carries id 0.
    QTest::keyClick(platform::qt::windowWidget(w), Qt::Key_Escape);
    ASSERT_EQ(of(EventKind::Key).size(), 1u);
    EXPECT_EQ(of(EventKind::Key)[0].id, 0);
    EXPECT_EQ(of(EventKind::Key)[0].key, vk::ESCAPE);
}

TEST_F(Windows, TheWindowItselfCanTakeTheFocusFromItsControls) {
    const WinHandle w = form();
    // Id 0 stands for the window itself. The edit gets a FocusOut, and Qt's focus widget becomes
    // the window widget.
    ui().setFocus(w, 0);
    EXPECT_EQ(ui().focusedControl(w), 0);
    ASSERT_EQ(of(EventKind::FocusOut).size(), 1u);
    EXPECT_EQ(of(EventKind::FocusOut)[0].id, kEdit);
    EXPECT_EQ(QApplication::focusWidget(), platform::qt::windowWidget(w));
}

TEST(ConsoleWindows, TheConsoleBackendHasNoWindows) {
    // The console backend has no windows, so every window operation fails or returns its empty
    // value.
    const auto console = platform::makeConsoleBackend();
    EXPECT_FALSE(console->windowsAvailable());
    // Handle 0 reports that no window was created.
    EXPECT_EQ(console->createWindow(platform::WindowSpec{}), 0u);
    EXPECT_FALSE(console->createControl(1, ControlSpec{}));
    EXPECT_EQ(console->fileDialog(platform::FileDialogSpec{}), "");
    EXPECT_EQ(console->folderDialog("x", "."), "");
    EXPECT_EQ(console->popupMenu({"a"}, {}), -1);
    bool asked = false;
    console->runUntil([&] { return asked = true; });  // returns at once: no window
}

}  // namespace
