// The painter interface on a QPainter: antialiased lines and polylines,
// text in the chart font, fills. Used for every surface the backend draws
// (canvas windows, printer pages, images, SVG and PDF files).
#pragma once
#include <QFont>

#include "platform/painter.h"

class QPainter;

namespace platform::qt {

// The font drawn text uses on every surface: a sans face at a fixed pixel
// size, so text keeps its proportion to the drawing whatever the device.
QFont paintFont();

class QtPainter final : public Painter {
public:
    // Draws with `painter` (already begun on its device) on a surface of
    // `size` logical pixels; turns antialiasing on and sets the font.
    QtPainter(QPainter& painter, Size size);

    Size surfaceSize() const override { return size_; }
    TextMetrics textMetrics() const override { return metrics_; }
    void fillRect(const Rect& r, Rgb colour) override;
    void line(Point from, Point to, int width, Rgb colour) override;
    void polyline(const std::vector<Point>& points, int width, Rgb colour) override;
    void text(Point at, std::string_view text, Rgb colour) override;

private:
    void setPen(int width, Rgb colour);

    QPainter& p_;
    Size size_;
    TextMetrics metrics_;
    int ascent_ = 0;
};

}  // namespace platform::qt
