// The general windows on real Qt widgets (offscreen): Esc in the progress
// window cancels the next step, Up/Down in the list choice wrap, and the
// list box answers Enter. Real key events are posted to the focused widget
// and delivered by the runtime's own loops.
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QTimer>
#include <QWidget>

#include <vector>

#include "core/strstack.h"
#include "lang/varstore.h"
#include "platform/platform.h"
#include "shell/display.h"
#include "shell/genwin.h"
#include "shell/winstack.h"
#include "tests/support/runtime_fixture.h"

namespace rt {
namespace {

void postKey(QWidget* target, int key) {
    for (QEvent::Type type : {QEvent::KeyPress, QEvent::KeyRelease})
        QCoreApplication::postEvent(target, new QKeyEvent(type, key, Qt::NoModifier));
}

// The widget that has the keyboard focus in the active window (or the
// active window itself).
QWidget* keyTarget() {
    QWidget* w = QApplication::focusWidget();
    return w ? w : QApplication::activeWindow();
}

// Posts the keys as soon as the runtime's loop runs.
void typeLater(std::vector<int> keys) {
    QTimer::singleShot(0, [keys] {
        QWidget* target = keyTarget();
        if (!target) return;
        for (int k : keys) postKey(target, k);
    });
}

class GenwinQt : public testsupport::RuntimeTest {
protected:
    void SetUp() override {
        RuntimeTest::SetUp();
        ASSERT_EQ(varInit(), 0);
        FontReset();
        ScreenGeometryReset();
        if (!platform::backend().windowsAvailable()) GTEST_SKIP() << "the backend has no window system yet";
        WinLayerInit();
    }
    void TearDown() override {
        ProgressClose();
        WinLayerReset();
        varShutdown();
        RuntimeTest::TearDown();
    }
};

TEST_F(GenwinQt, EscInTheProgressWindowMakesTheNextStep122) {
    ASSERT_EQ(ProgressOpen(0, 100, false), 0);
    ASSERT_TRUE(ProgressState().hasWindow);
    EXPECT_EQ(ProgressStep(0, 1, StrView("")), 0);
    QWidget* target = keyTarget();
    ASSERT_NE(target, nullptr);
    EXPECT_EQ(target->window()->windowTitle(), "Process in progress.....");
    postKey(target, Qt::Key_Escape);
    EXPECT_EQ(ProgressStep(0, 1, StrView("")), err::USERCANCELED);
    ProgressClose();
    EXPECT_EQ(WinCount(), 0);
}

TEST_F(GenwinQt, ListChooseButtonsWrap) {
    struct Case {
        std::vector<int> keys;
        std::uint16_t result;
    };
    const Case cases[] = {
        {{Qt::Key_Down, Qt::Key_Down, Qt::Key_Down, Qt::Key_Return}, 1},  // Down on the third: the first
        {{Qt::Key_Up, Qt::Key_Return}, 3},
        {{Qt::Key_Down, Qt::Key_Escape}, 0},
    };
    for (const Case& c : cases) {
        typeLater(c.keys);
        EXPECT_EQ(ListChoose(StrView("Pick one"), StrView("Alpha,Beta,Gamma"), 1, {-1, -1}), c.result);
        EXPECT_EQ(WinCount(), 0);
    }
}

TEST_F(GenwinQt, ListBoxChoiceTakesTheSelectedRow) {
    typeLater({Qt::Key_Down, Qt::Key_Return});  // the list box moves its own selection
    EXPECT_EQ(ListChoose(StrView("Pick one"), StrView("Alpha,Beta,Gamma"), 1 | 2, {-1, -1}), 2);
}

}  // namespace
}  // namespace rt
