/*
 * Implements the canvas widget: each paint event runs the stored routine on a QtPainter covering
 * the whole widget, and a right-button press goes to the context-menu handler when one is set.
 */
#include "platform/qt/qt_canvas.h"

#include <QMouseEvent>
#include <QPainter>

#include <utility>

#include "platform/qt/qt_painter.h"

namespace platform::qt {

Canvas::Canvas(PaintFn paint, std::function<void(QPoint)> onContextMenu, QWidget* parent)
    : QWidget(parent), paint_(std::move(paint)), onContextMenu_(std::move(onContextMenu)) {
    setFocusPolicy(Qt::NoFocus);
    // With autofill on, the palette background is drawn first, so anything the routine leaves
    // undrawn shows that background.
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    setAutoFillBackground(true);
}

void Canvas::paintEvent(QPaintEvent*) {
    if (!paint_) return;
    QPainter painter(this);
    QtPainter surface(painter, Size{width(), height()});
    try {
        paint_(surface);
    } catch (...) {
        // A failing routine leaves the canvas as far as it got.
    }
}

void Canvas::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::RightButton && onContextMenu_) {
        event->accept();
        // The screen position is passed so the handler can place a popup menu there; other presses
        // fall through to QWidget.
        onContextMenu_(event->globalPosition().toPoint());
        return;
    }
    QWidget::mousePressEvent(event);
}

}  // namespace platform::qt
