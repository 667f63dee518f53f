// The report window on real Qt widgets (offscreen): the console's text
// read-only with both scroll bars and no wrapping under a row of buttons,
// the window's size from the device's width and page length, Esc and the
// buttons' results in _CUREDFLD, and the output going to standard output
// when the run is unattended.
#include <gtest/gtest.h>

#include <QApplication>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QWidget>

#include <cstdio>
#include <string>
#include <vector>

#include "core/envstr.h"
#include "core/environ.h"
#include "core/files.h"
#include "core/strstack.h"
#include "lang/eval.h"
#include "lang/numbers.h"
#include "lang/sysvars.h"
#include "lang/varstore.h"
#include "output/reportwin.h"
#include "platform/qt/qt_backend.h"
#include "shell/display.h"
#include "shell/replay.h"
#include "shell/winstack.h"
#include "tests/screens_qt/qt_user.h"
#include "tests/support/runtime_fixture.h"

using namespace rt;

namespace {

// Each test gets a fresh runtime with variables and the evaluator, and a report of 30 lines, each
// "Line N" plus 100 fill characters. Every line is wider than the 80 columns and there are more
// lines than the 20-line page, so the text cannot fit and both scroll bars must show.
class ReportWindow : public testsupport::RuntimeTest {
protected:
    // Scripted input (keys, clicks, the close box and probes) is queued before show() and plays
    // while ReportShow waits for the window to close.
    screensqt::QtUser user;
    testsupport::TempDir dir;
    // The exact bytes written to report.tmp, CRLF line ends included; the window text and the
    // unattended standard output are compared against it.
    std::string report;

    void SetUp() override {
        testsupport::RuntimeTest::SetUp();
        ASSERT_EQ(varInit(), 0);
        ASSERT_EQ(evalInit(), 0);
        // The check comes after varInit and evalInit, so the runtime is already set up when the
        // test is skipped on a backend without windows.
        if (!platform::backend().windowsAvailable()) GTEST_SKIP() << "the backend has no window system";
        FontReset();
        ScreenGeometryReset();
        WinLayerInit();
        for (int i = 1; i <= 30; ++i)
            report += "Line " + std::to_string(i) + std::string(100, i == 7 ? '#' : '.') + "\r\n";
        dir.write("report.tmp", report);
        // These are the width and page length the window is sized from; the size test recomputes
        // the expected frame from 80 and 20.
        sysSet(SysVar::DEVWID, 80);
        sysSet(SysVar::DEVHIG, 20);
    }
    // Cleanup order matters: the script is dropped and the replay closed before the window layer
    // is reset, and widgets deleted later through Qt's deferred delete are flushed before the
    // evaluator and variables shut down.
    void TearDown() override {
        user.clear();
        ReplayClose();
        WinLayerReset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        evalShutdown();
        varShutdown();
        testsupport::RuntimeTest::TearDown();
    }
    // Shows the report while the user's script plays; nothing may stay open.
    ErrCode show() {
        // The script must be running before ReportShow, because ReportShow returns only once the
        // scripted input has closed the window. After it returns, every step must have been used
        // (left() is 0) and no window may remain.
        user.start();
        StrScope scope;
        const ErrCode e = ReportShow(StrView("report.tmp"));
        user.stop();
        EXPECT_EQ(user.problem(), "");
        EXPECT_EQ(user.left(), 0u) << "the window closed before the script ended";
        EXPECT_EQ(WinCount(), 0);
        user.clear();
        return e;
    }
    // Looks up a control by id in the topmost window on the window stack; yields null when that
    // window has no such id.
    static QWidget* control(int id) { return platform::qt::controlWidget(WinTop(), id); }
    static std::vector<QPushButton*> buttons() {
        std::vector<QPushButton*> out;
        // Walks ids upward from REPORT_FIRST_BUTTON and stops at the first id without a widget, so
        // buttons are found only if their ids are consecutive. The result is in id order, which
        // the tests expect to be label order.
        for (int id = REPORT_FIRST_BUTTON; QWidget* w = control(id); ++id)
            out.push_back(qobject_cast<QPushButton*>(w));
        return out;
    }
    void click(int index) {
        // The click runs as a probe once the window is up. A failed ASSERT here leaves only the
        // lambda, and the probe reports it as a problem.
        user.probe([index] {
            const auto all = buttons();
            ASSERT_LT(static_cast<std::size_t>(index), all.size());
            QTest::mouseClick(all[static_cast<std::size_t>(index)], Qt::LeftButton);
        });
    }
};

// CUREDFLD receives the zero-based index of the pressed button: with "Ok,Print,Cancel", index 1
// (Print) gives 1 and index 0 (Ok) gives 0. Esc and the close box leave the preset value
// unchanged.
TEST_F(ReportWindow, EscLeavesTheFieldNumberAndAButtonSetsItsNumber) {
    sysSet(SysVar::CUREDFLD, 7);
    user.key(Qt::Key_Escape);
    EXPECT_EQ(show(), 0);
    EXPECT_EQ(sysGet(SysVar::CUREDFLD), 7);

    {
        // The scope releases the strings made for EnvSet before the window is shown.
        StrScope scope;
        ASSERT_EQ(EnvSet(envstr::BUTLABELS, StrView("Ok,Print,Cancel")), 0);
    }
    click(1);
    EXPECT_EQ(show(), 0);
    EXPECT_EQ(sysGet(SysVar::CUREDFLD), 1);

    click(0);
    EXPECT_EQ(show(), 0);
    EXPECT_EQ(sysGet(SysVar::CUREDFLD), 0);

    // The close box closes without a result.
    sysSet(SysVar::CUREDFLD, 5);
    user.closeBox();
    EXPECT_EQ(show(), 0);
    EXPECT_EQ(sysGet(SysVar::CUREDFLD), 5);
}

TEST_F(ReportWindow, ShowsTheTextReadOnlyUnwrappedUnderOneRowOfButtons) {
    {
        StrScope scope;
        ASSERT_EQ(EnvSet(envstr::BUTLABELS, StrView("Ok,Print,Cancel")), 0);
    }
    user.probe([this] {
        auto* text = qobject_cast<QPlainTextEdit*>(control(REPORT_TEXT_ID));
        ASSERT_NE(text, nullptr);
        EXPECT_TRUE(text->isReadOnly());
        EXPECT_EQ(text->lineWrapMode(), QPlainTextEdit::NoWrap);
        EXPECT_TRUE(text->horizontalScrollBar()->isVisible());
        EXPECT_TRUE(text->verticalScrollBar()->isVisible());
        EXPECT_EQ(text->toPlainText().toStdString(), [this] {
            std::string s = report;
            // The editor holds LF line ends, so each CRLF of the file becomes LF before comparing.
            for (std::size_t at; (at = s.find("\r\n")) != std::string::npos;) s.replace(at, 2, "\n");
            return s;
        }());
        EXPECT_TRUE(text->hasFocus());
        // Typing changes nothing.
        QTest::keyClicks(text, "xyz");
        // The report contains no 'x', so any 'x' at all would mean the typing reached the text.
        EXPECT_EQ(text->toPlainText().count(QLatin1Char('x')), 0);

        const auto all = buttons();
        ASSERT_EQ(all.size(), 3u);
        EXPECT_EQ(all[0]->text().toStdString(), "Ok");
        EXPECT_EQ(all[2]->text().toStdString(), "Cancel");
        const int cell = CellSize().height;
        for (QPushButton* b : all) {
            EXPECT_EQ(b->y(), all[0]->y()) << "one row";
            // Buttons are one and a half cells high: a 16-pixel cell gives 24-pixel buttons.
            EXPECT_EQ(b->height(), cell * 3 / 2);
            EXPECT_LE(b->geometry().bottom(), text->y()) << "the buttons stand above the text";
        }
        // Spread over the width: the gaps at both ends are half the gaps between.
        const int left = all[0]->x(), right = text->width() - all[2]->geometry().right() - 1;
        const int between = all[1]->x() - all[0]->geometry().right() - 1;
        // The spare width gives each button one gap, split in half at the two ends. With 60 spare
        // pixels over 3 buttons, the ends get 10 and the inner gaps 20. The tolerance of 2 absorbs
        // rounding.
        EXPECT_NEAR(left * 2, between, 2);
        EXPECT_NEAR(right * 2, between, 2);
        // The text fills the rest of the client area.
        QWidget* window = text->window();
        // The text spans the full client width and reaches its last pixel row; the only thing
        // above it is the button row.
        EXPECT_EQ(text->x(), 0);
        EXPECT_EQ(text->width(), window->width());
        EXPECT_EQ(text->geometry().bottom(), window->height() - 1);
    });
    user.key(Qt::Key_Escape);
    EXPECT_EQ(show(), 0);
}

// With no BUTLABELS set, the single Cancel button sits at index 0, so clicking it sets CUREDFLD to
// 0.
TEST_F(ReportWindow, WithoutLabelsTheOneButtonIsCancel) {
    user.probe([] {
        const auto all = buttons();
        ASSERT_EQ(all.size(), 1u);
        EXPECT_EQ(all[0]->text().toStdString(), "Cancel");
    });
    click(0);
    EXPECT_EQ(show(), 0);
    EXPECT_EQ(sysGet(SysVar::CUREDFLD), 0);
}

// The frame is as wide as column width + 5 plus 24 pixels and as high as
// row page length plus 48, within the work area.
TEST_F(ReportWindow, SizeFollowsTheDeviceWithinTheWorkArea) {
    // The work area is large enough that none of the first sizes is clipped.
    const platform::Rect work{0, 0, 4000, 3000};
    EXPECT_EQ(ReportWindowSize(80, 20, work).width, CellX(85) + 24);
    EXPECT_EQ(ReportWindowSize(80, 20, work).height, CellY(20) + 48);
    EXPECT_EQ(ReportWindowSize(132, 66, work).width, CellX(137) + 24);
    // 132 columns by 66 rows needs more than 900 by 700, so both sides are cut down to the work
    // area exactly.
    EXPECT_EQ(ReportWindowSize(132, 66, {0, 0, 900, 700}).width, 900);
    EXPECT_EQ(ReportWindowSize(132, 66, {0, 0, 900, 700}).height, 700);
    // No width or no paging: 80 columns, the layout's rows.
    EXPECT_EQ(ReportWindowSize(0, 0, work).width, CellX(85) + 24);
    EXPECT_EQ(ReportWindowSize(0, 0, work).height, CellY(LayoutCurrent().rows) + 48);

    user.probe([] {
        QWidget* window = QApplication::activeWindow();
        ASSERT_NE(window, nullptr);
        // The shown frame must match the computed size for DEVWID 80 and DEVHIG 20 over the
        // backend's real work area.
        const platform::Size want = ReportWindowSize(80, 20, platform::backend().workArea());
        EXPECT_EQ(window->frameGeometry().width(), want.width);
        EXPECT_EQ(window->frameGeometry().height(), want.height);
    });
    user.key(Qt::Key_Escape);
    EXPECT_EQ(show(), 0);
}

// With a replay file open the run is unattended: ReportShow writes the file's bytes unchanged,
// CRLF included, to standard output and opens no window.
TEST_F(ReportWindow, UnattendedTheTextGoesToStandardOutput) {
    dir.write("in.txt", "line\r\n");
    {
        StrScope scope;
        ASSERT_EQ(ReplayOpen(StrView("in.txt")), 0);
    }
    testing::internal::CaptureStdout();
    StrScope scope;
    const ErrCode e = ReportShow(StrView("report.tmp"));
    // stdout is buffered, so it is flushed before the capture is read; otherwise part of the
    // report could be missing from the captured text.
    std::fflush(stdout);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(e, 0);
    EXPECT_EQ(out, report);
    EXPECT_EQ(WinCount(), 0);
}

// A file that cannot be opened gives a nonzero code and leaves no window behind.
TEST_F(ReportWindow, AMissingFileIsAnError) {
    StrScope scope;
    EXPECT_NE(ReportShow(StrView("absent.tmp")), 0);
    EXPECT_EQ(WinCount(), 0);
}

}  // namespace
