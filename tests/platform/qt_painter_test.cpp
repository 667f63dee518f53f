// The painter's surfaces on the Qt backend: a canvas window painted by its
// routine, with right clicks and keys reaching the runtime; PNG, SVG and
// PDF files written from the same routine.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "platform/qt/qt_backend.h"

using platform::Event;
using platform::EventKind;
using platform::Rgb;

namespace {

// A white surface with a thick red diagonal, a blue frame and a caption.
void drawSample(platform::Painter& p) {
    const platform::Size s = p.surfaceSize();
    p.fillRect({0, 0, s.width, s.height}, Rgb{255, 255, 255});
    // The three points depend on the surface size. For 320x200 they are (10,190), (160,66) and
    // (310,10). The 6-pixel width is what lets the PNG check find more than 300 red pixels.
    p.polyline({{10, s.height - 10}, {s.width / 2, s.height / 3}, {s.width - 10, 10}}, 6, Rgb{255, 0, 0});
    // A 2-pixel blue line along the bottom row, from x 0 to width - 1, well below the white pixel
    // that the PNG check samples at (300,190).
    p.line({0, s.height - 1}, {s.width - 1, s.height - 1}, 2, Rgb{0, 0, 255});
    // The caption's last byte, 0x80, is outside ASCII. The SVG check expects it converted to its
    // UTF-8 form, not copied as the raw byte.
    p.text({5, 5}, "Sales \x80", Rgb{0, 0, 0});
}

// Counts pixels whose red, green and blue each differ from the target by less than 40, ignoring
// alpha. For example, (230,20,20) counts as red, but (200,0,0) does not, because 55 is not below
// 40. The tolerance lets antialiased and font-smoothed pixels count.
int countNear(const QImage& image, QRgb colour) {
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QRgb c = image.pixel(x, y);
            if (std::abs(qRed(c) - qRed(colour)) < 40 && std::abs(qGreen(c) - qGreen(colour)) < 40 &&
                std::abs(qBlue(c) - qBlue(colour)) < 40)
                ++n;
        }
    return n;
}

// Runs a shell command and returns all it wrote to standard output. If popen fails, the result is
// empty, so the later find checks fail and print the empty text.
std::string run(const std::string& command) {
    std::string out;
    if (FILE* f = popen(command.c_str(), "r")) {
        char buf[512];
        while (std::fgets(buf, sizeof buf, f)) out += buf;
        pclose(f);
    }
    return out;
}

TEST(PainterSurfaces, PngSvgAndPdfFilesHoldTheDrawing) {
    // The directory and the three files written into it are removed when dir goes out of scope at
    // the end of the test.
    QTemporaryDir dir;
    const std::string png = dir.filePath("a.png").toStdString();
    const std::string svg = dir.filePath("a.svg").toStdString();
    const std::string pdf = dir.filePath("a.pdf").toStdString();
    platform::WindowSystem& ui = platform::backend();
    // A false return stops the test at once, since the checks below read the files back.
    ASSERT_TRUE(ui.renderFile(png, platform::ImageFormat::Png, {320, 200}, drawSample));
    ASSERT_TRUE(ui.renderFile(svg, platform::ImageFormat::Svg, {320, 200}, drawSample));
    ASSERT_TRUE(ui.renderFile(pdf, platform::ImageFormat::Pdf, {320, 200}, drawSample));

    QImage image(QString::fromStdString(png));
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.size(), QSize(320, 200));
    EXPECT_GT(countNear(image, qRgb(255, 0, 0)), 300);  // the thick red line
    EXPECT_GT(countNear(image, qRgb(0, 0, 0)), 10);     // the caption
    // (300,190) is far from the diagonal, which starts at x 10, and above the bottom line on row
    // 199. It must therefore be exactly the white fill.
    EXPECT_EQ(image.pixel(300, 190), qRgb(255, 255, 255));
    // Antialiased: the diagonal's edges mix red into white.
    EXPECT_GT(countNear(image, qRgb(255, 160, 160)), 0);

    QFile svgFile(QString::fromStdString(svg));
    ASSERT_TRUE(svgFile.open(QIODevice::ReadOnly));
    const QByteArray svgText = svgFile.readAll();
    // On failure, the first 400 bytes of the SVG are printed to show what was written instead.
    EXPECT_TRUE(svgText.contains("<polyline")) << svgText.left(400).toStdString();
    EXPECT_TRUE(svgText.contains("#ff0000"));
    EXPECT_TRUE(svgText.contains("Sales \xe2\x82\xac"));  // Windows-1252 text as Unicode

    // Needs pdfinfo on the PATH. stderr is merged into the output, so its error message is shown
    // if the call fails. The single quotes keep a path with spaces as one argument.
    const std::string info = run("pdfinfo '" + pdf + "' 2>&1");
    // pdfinfo pads its field names to a fixed column, hence the exact run of spaces.
    EXPECT_NE(info.find("Pages:           1"), std::string::npos) << info;
    // The page size does not follow the requested 320x200 surface; the drawing is expected on a
    // fixed page.
    EXPECT_NE(info.find("842 x 595 pts"), std::string::npos) << info;  // A4 landscape

    // A file that cannot be written and an empty surface are refused.
    EXPECT_FALSE(ui.renderFile(dir.filePath("no/such/dir/a.png").toStdString(), platform::ImageFormat::Png, {10, 10},
                               drawSample));
    // A missing folder is refused for SVG as well as for PNG.
    EXPECT_FALSE(ui.renderFile(dir.filePath("no/such/a.svg").toStdString(), platform::ImageFormat::Svg, {10, 10},
                               drawSample));
    // A zero width is refused even though this file path could be written.
    EXPECT_FALSE(ui.renderFile(png, platform::ImageFormat::Png, {0, 10}, drawSample));
}

TEST(PainterSurfaces, CanvasWindowPaintsAtItsSizeAndSendsRightClicksAndKeys) {
    std::vector<Event> events;
    // Every event is recorded before the decision. Only Key events are taken, so ContextMenu and
    // mouse events are left to the backend's own handling.
    platform::backend().setEventSink([&events](const Event& ev) {
        events.push_back(ev);
        return ev.kind == EventKind::Key;
    });
    platform::WindowSystem& ui = platform::backend();
    platform::WindowSpec spec;
    spec.title = "Chart";
    spec.client = {400, 250};
    const platform::WinHandle w = ui.createWindow(spec);
    // Handle 0 means the window could not be created.
    ASSERT_NE(w, 0u);
    std::vector<platform::Size> painted;
    // The routine records each size it is asked to paint at and checks that the font metrics are
    // plausible before drawing.
    ASSERT_TRUE(ui.setCanvas(w, [&painted](platform::Painter& p) {
        painted.push_back(p.surfaceSize());
        EXPECT_GT(p.textMetrics().height, 8);
        EXPECT_GT(p.textMetrics().averageCharWidth, 3);
        drawSample(p);
    }));
    // A handle with no window behind it is refused, not silently ignored.
    EXPECT_FALSE(ui.setCanvas(w + 1000, drawSample));
    ui.showWindow(w, true);
    QWidget* top = platform::qt::windowWidget(w);
    ASSERT_NE(top, nullptr);
    // Painting happens only once the window is exposed, so a grab taken earlier could miss the
    // drawing.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(top));
    EXPECT_EQ(ui.clientSize(w).width, 400);
    EXPECT_EQ(ui.clientSize(w).height, 250);

    // grab renders the widget, which calls the canvas routine, so painted holds the size of that
    // paint.
    const QImage shot = top->grab().toImage();
    EXPECT_GT(countNear(shot, qRgb(255, 0, 0)), 300);
    ASSERT_FALSE(painted.empty());
    EXPECT_EQ(painted.back().width, 400);
    EXPECT_EQ(painted.back().height, 250);

    // The user may resize a canvas window; the routine paints the new size.
    top->resize(500, 300);
    // Lets the resize be processed, so the canvas has the new size before grab repaints it.
    // painted.back() then shows 500.
    QApplication::processEvents();
    (void)top->grab();
    EXPECT_EQ(painted.back().width, 500);

    events.clear();
    // (200,150) lies inside the resized 500x300 client area, so childAt finds the canvas widget
    // there and not the top-level frame.
    QWidget* canvas = top->childAt(200, 150);
    ASSERT_NE(canvas, nullptr);
    QTest::mouseClick(canvas, Qt::RightButton, Qt::NoModifier, QPoint(40, 30));
    // The left click at the same place shows that only the right button yields a ContextMenu,
    // which is why exactly one is expected.
    QTest::mouseClick(canvas, Qt::LeftButton, Qt::NoModifier, QPoint(40, 30));
    QTest::keyClick(top, Qt::Key_Escape);
    int menus = 0, escapes = 0;
    for (const Event& ev : events) {
        if (ev.kind == EventKind::ContextMenu) {
            ++menus;
            // The event carries screen coordinates, so the expected point is the click mapped from
            // canvas-local to global.
            const QPoint expected = canvas->mapToGlobal(QPoint(40, 30));
            EXPECT_EQ(ev.at.x, expected.x());
            EXPECT_EQ(ev.at.y, expected.y());
            EXPECT_EQ(ev.window, w);
        }
        if (ev.kind == EventKind::Key && ev.key == platform::vk::ESCAPE) ++escapes;
    }
    EXPECT_EQ(menus, 1);
    EXPECT_EQ(escapes, 1);
    ui.destroyWindow(w);
    // Clearing the sink keeps the lambda, which refers to this test's local events vector, from
    // being called after the test returns.
    platform::backend().setEventSink(nullptr);
    // Runs the deletions posted while the window was destroyed, so no widget of this test lingers
    // into the next.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

}  // namespace
