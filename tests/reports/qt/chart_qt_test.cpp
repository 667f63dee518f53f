// The statistics view on the Qt backend under the offscreen platform: the
// chart window closed by Esc and by the menu's Exit, real right clicks, the
// Save dialog writing the numbers, and unattended saves of images and
// drawings by the INPUT line.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QImage>
#include <QLineEdit>
#include <QMenu>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>

#include <cstdio>
#include <functional>
#include <string>

#include "core/strstack.h"
#include "lang/varstore.h"
#include "platform/platform.h"
#include "platform/qt/qt_backend.h"
#include "reports/chart.h"
#include "shell/replay.h"
#include "shell/winstack.h"
#include "tests/support/runtime_fixture.h"

namespace rt {
namespace {

class ChartQt : public testsupport::RuntimeTest {
protected:
    void SetUp() override {
        RuntimeTest::SetUp();
        ASSERT_EQ(varInit(), 0);
        WinLayerInit();
        makeArray("A#", {3, 5, 4, 8});
        makeArray("B#", {1, 2, 6, 2});
    }
    void TearDown() override {
        ReplayClose();
        WinLayerReset();
        platform::backend().setEventSink(nullptr);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        varShutdown();
        RuntimeTest::TearDown();
    }
    // Values in elements 1 to n, as a report's groups fill them.
    static void makeArray(const char* name, std::initializer_list<int> values) {
        VarArg extent;
        extent.num = static_cast<std::int64_t>(values.size()) * numScale();
        ASSERT_EQ(arrayCreate(StrView(name), &extent, 1), 0);
        int i = 1;
        for (int v : values) {
            StrScope scope;
            VarArg index;
            index.num = i++ * numScale();
            ASSERT_EQ(numPush(v * numScale()), 0);
            ASSERT_EQ(arraySet(StrView(name), &index, 1, StrTop()), 0);
        }
    }
    static ErrCode show() {
        return showStatistics(StrView("Sales"), StrView("North,South"), StrView("SCRWID=500 SCRHIG=300"),
                              StrView("Q1,Q2,Q3,Q4"), StrView("A#,B#"), 3, 4);
    }
    // Runs `step` once the chart window is up (polling), while showStatistics waits.
    static void whenShown(std::function<void(QWidget*)> step, int tries = 200) {
        QTimer::singleShot(20, [step, tries] {
            QWidget* w = platform::qt::windowWidget(WinTop());
            if (w && w->isVisible() && w->windowTitle() == QStringLiteral("Sales")) {
                step(w);
            } else if (tries > 0) {
                whenShown(step, tries - 1);
            }
        });
    }
    // A watchdog: a chart left open fails the test instead of hanging it.
    static void watchdog(bool& fired) {
        QTimer::singleShot(20000, [&fired] {
            fired = true;
            WinCloseAll();
        });
    }
};

TEST_F(ChartQt, EscClosesTheWindowAndReturns0) {
    bool fired = false;
    watchdog(fired);
    QImage seen;
    whenShown([&seen](QWidget* w) {
        seen = w->grab().toImage();
        QTest::keyClick(w, Qt::Key_Escape);
    });
    EXPECT_EQ(show(), 0);
    EXPECT_FALSE(fired);
    EXPECT_EQ(WinCount(), 0);
    ASSERT_FALSE(seen.isNull());
    EXPECT_EQ(seen.width(), 500);
    // Grey background, blue and green series.
    int blue = 0, green = 0;
    for (int y = 0; y < seen.height(); ++y)
        for (int x = 0; x < seen.width(); ++x) {
            const QRgb c = seen.pixel(x, y);
            if (qBlue(c) > 200 && qRed(c) < 60 && qGreen(c) < 60) ++blue;
            if (qGreen(c) > 200 && qRed(c) < 60 && qBlue(c) < 60) ++green;
        }
    EXPECT_GT(blue, 100);
    EXPECT_GT(green, 100);
    EXPECT_EQ(seen.pixel(2, 2), qRgb(128, 128, 128));
}

TEST_F(ChartQt, RightClickMenuOffersExitPrintSaveAndExitCloses) {
    bool fired = false;
    watchdog(fired);
    QStringList offered;
    whenShown([&offered](QWidget* w) {
        QWidget* canvas = w->childAt(250, 150);
        ASSERT_NE(canvas, nullptr);
        // The menu opens inside the click: look at it and choose Exit from a timer.
        QTimer::singleShot(100, [&offered] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            ASSERT_NE(menu, nullptr);
            for (QAction* a : menu->actions()) offered << a->text();
            QTest::keyClick(menu, Qt::Key_Down);
            QTest::keyClick(menu, Qt::Key_Return);
        });
        QTest::mouseClick(canvas, Qt::RightButton, Qt::NoModifier, QPoint(100, 100));
    });
    EXPECT_EQ(show(), 0);
    EXPECT_FALSE(fired);
    EXPECT_EQ(offered, (QStringList{"Exit", "Print", "Save"}));
    EXPECT_EQ(WinCount(), 0);
}

TEST_F(ChartQt, MenuSaveWritesTheNumbersNamedInTheSaveDialog) {
    testsupport::TempDir dir;
    const QString target = QString::fromStdString((dir.path() / "sums.csv").string());
    bool fired = false;
    watchdog(fired);
    QStringList filters;
    whenShown([&](QWidget* w) {
        QWidget* canvas = w->childAt(250, 150);
        ASSERT_NE(canvas, nullptr);
        // Save from the menu; then the file dialog opens inside the menu's handler.
        QTimer::singleShot(100, [&] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            ASSERT_NE(menu, nullptr);
            QTimer::singleShot(200, [&, w] {
                auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
                ASSERT_NE(dialog, nullptr);
                filters = dialog->nameFilters();
                auto* name = dialog->findChild<QLineEdit*>();
                ASSERT_NE(name, nullptr);
                name->setText(target);
                QTest::keyClick(name, Qt::Key_Return);
                // Back in the chart: Esc closes it.
                QTimer::singleShot(100, [w] { QTest::keyClick(w, Qt::Key_Escape); });
            });
            for (int i = 0; i < 3; ++i) QTest::keyClick(menu, Qt::Key_Down);
            QTest::keyClick(menu, Qt::Key_Return);
        });
        QTest::mouseClick(canvas, Qt::RightButton, Qt::NoModifier, QPoint(100, 100));
    });
    EXPECT_EQ(show(), 0);
    EXPECT_FALSE(fired);
    EXPECT_EQ(WinCount(), 0);
    EXPECT_EQ(filters.size(), 4) << filters.join(QStringLiteral("|")).toStdString();
    QFile csv(target);
    ASSERT_TRUE(csv.open(QIODevice::ReadOnly));
    const QByteArray text = csv.readAll();
    EXPECT_EQ(text.toStdString(), "label,North,South\r\nQ1,3.00,1.00\r\nQ2,5.00,2.00\r\nQ3,4.00,6.00\r\nQ4,8.00,2.00\r\n");
}

TEST_F(ChartQt, UnattendedRunsSaveImagesByTheInputLine) {
    testsupport::TempDir dir;
    const std::string in = dir.write("in.txt", "a.png\r\nb.SVG\r\nc.pdf\r\n\r\n");
    ASSERT_EQ(ReplayOpen(StrView(in)), 0);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(show(), 0) << i;
    EXPECT_EQ(WinCount(), 0);
    QImage png(QString::fromStdString((dir.path() / "a.png").string()));
    ASSERT_FALSE(png.isNull());
    EXPECT_EQ(png.size(), QSize(1280, 800));
    EXPECT_EQ(png.pixel(5, 5), qRgb(128, 128, 128));  // the grey background of flag 2
    QFile svg(QString::fromStdString((dir.path() / "b.SVG").string()));
    ASSERT_TRUE(svg.open(QIODevice::ReadOnly));
    // One polyline of four points per series (lines of the frame and ticks are two-point polylines).
    const QString text = QString::fromUtf8(svg.readAll());
    const QRegularExpression four(QStringLiteral("<polyline[^>]*points=\"(\\d+,\\d+ ){4}\""));
    EXPECT_EQ(text.count(four), 2);
    EXPECT_TRUE(text.contains(QStringLiteral("stroke=\"#0000ff\"")));
    EXPECT_TRUE(text.contains(QStringLiteral("stroke=\"#00ff00\"")));
    EXPECT_TRUE(text.contains(QStringLiteral(">North<")));
    FILE* f = popen(("pdfinfo '" + (dir.path() / "c.pdf").string() + "'").c_str(), "r");
    ASSERT_NE(f, nullptr);
    std::string info;
    char buf[256];
    while (std::fgets(buf, sizeof buf, f)) info += buf;
    pclose(f);
    EXPECT_NE(info.find("Pages:           1"), std::string::npos) << info;
}

}  // namespace
}  // namespace rt
