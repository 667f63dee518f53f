// The document printer's progress display on the real progress window: Esc
// pressed while a list prints ends the document with 122 after the record
// being printed.
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QWidget>

#include <string>

#include "core/files.h"
#include "core/strarea.h"
#include "lang/eval.h"
#include "lang/varstore.h"
#include "output/docprint.h"
#include "output/printermap.h"
#include "platform/platform.h"
#include "shell/display.h"
#include "shell/progress.h"
#include "shell/winstack.h"
#include "tests/support/runtime_fixture.h"

using namespace rt;

namespace {

class DocPrintCancel : public testsupport::RuntimeTest {
protected:
    void SetUp() override {
        RuntimeTest::SetUp();
        ASSERT_EQ(varInit(), 0);
        ASSERT_EQ(evalInit(), 0);
        PrinterMapReset();
        FontReset();
        ScreenGeometryReset();
        if (!platform::backend().windowsAvailable()) GTEST_SKIP() << "the backend has no window system";
        WinLayerInit();
    }
    void TearDown() override {
        ProgressClose();
        WinLayerReset();
        FileCloseAll();
        evalShutdown();
        varShutdown();
        RuntimeTest::TearDown();
    }
    testsupport::TempDir dir;
};

TEST_F(DocPrintCancel, EscDuringAListEndsTheDocumentWith122) {
    ASSERT_EQ(evalErrors(StrView("N#=1")), 0);
    DocumentContext ctx;
    ctx.firstLine = AreaCount(area::SHARED);
    ASSERT_EQ(AreaPush(area::SHARED, StrView(" 1  1##\x19N# /ATEND$=\"(N#=N#+1)<=50\"")), 0);
    ASSERT_EQ(AreaPush(area::SHARED, StrView(" 9  1never")), 0);
    ctx.endLine = AreaCount(area::SHARED);
    ctx.progressMode = StrView("PROGRESS");
    ASSERT_EQ(DeviceOpen(StrView("out.txt /LP:0"), ctx.device), 0);
    // The window is open and Esc waits in its queue when the first record is shown.
    ASSERT_EQ(ProgressOpen(0, 0, false), 0);
    QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : QApplication::activeWindow();
    ASSERT_NE(target, nullptr);
    for (QEvent::Type type : {QEvent::KeyPress, QEvent::KeyRelease})
        QCoreApplication::postEvent(target, new QKeyEvent(type, Qt::Key_Escape, Qt::NoModifier));
    EXPECT_EQ(DocumentPrint(ctx), err::USERCANCELED);
    EXPECT_TRUE(ctx.flags & docflag::CANCEL);
    EXPECT_EQ(DeviceClose(ctx.device), 0);
    // The record printed when the cancel was seen, and nothing after it.
    EXPECT_EQ(dir.read("out.txt"), " 1");
}

}  // namespace
