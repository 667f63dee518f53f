/*
 * Implements the Painter interface over a QPainter that the caller has already begun. The
 * constructor sets antialiasing, the font and its metrics once, and each drawing call sets its own
 * pen first, so drawing calls may come in any order.
 */
#include "platform/qt/qt_painter.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPen>
#include <QPolygon>

#include "platform/qt/qt_text.h"

namespace platform::qt {
namespace {

// Only red, green and blue are used, so every colour is opaque.
QColor colorOf(Rgb c) { return QColor(c.r, c.g, c.b); }

}  // namespace

QFont paintFont() {
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(13);
    return font;
}

QtPainter::QtPainter(QPainter& painter, Size size) : p_(painter), size_(size) {
    const QFont font = paintFont();
    p_.setRenderHint(QPainter::Antialiasing, true);
    p_.setRenderHint(QPainter::TextAntialiasing, true);
    p_.setFont(font);
    // Metrics of the pixel-sized font itself: the same on the screen, a
    // printer page and an image.
    const QFontMetrics fm(font);
    metrics_.averageCharWidth = fm.averageCharWidth();
    metrics_.height = fm.height();
    // text() adds the ascent, so the point given to it is the top of the text line rather than its
    // baseline.
    ascent_ = fm.ascent();
}

void QtPainter::setPen(int width, Rgb colour) {
    QPen pen(colorOf(colour));
    // A width of 0 or less draws one pixel wide.
    pen.setWidth(width > 0 ? width : 1);
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    p_.setPen(pen);
    // No brush, so lines and polylines are drawn as outlines without a fill.
    p_.setBrush(Qt::NoBrush);
}

void QtPainter::fillRect(const Rect& r, Rgb colour) {
    p_.fillRect(QRect(r.x, r.y, r.width, r.height), colorOf(colour));
}

void QtPainter::line(Point from, Point to, int width, Rgb colour) {
    setPen(width, colour);
    p_.drawLine(QPoint(from.x, from.y), QPoint(to.x, to.y));
}

void QtPainter::polyline(const std::vector<Point>& points, int width, Rgb colour) {
    if (points.empty()) return;
    setPen(width, colour);
    // A single point has no segment to draw, so it becomes a dot in the same pen.
    if (points.size() == 1) {
        p_.drawPoint(QPoint(points[0].x, points[0].y));
        return;
    }
    QPolygon poly;
    poly.reserve(static_cast<int>(points.size()));
    for (const Point& pt : points) poly << QPoint(pt.x, pt.y);
    p_.drawPolyline(poly);
}

void QtPainter::text(Point at, std::string_view text, Rgb colour) {
    p_.setPen(colorOf(colour));
    p_.drawText(QPoint(at.x, at.y + ascent_), fromWindows1252(text));
}

}  // namespace platform::qt
