// A canvas: a widget whose whole area is painted by a runtime routine on
// every paint event; a right-button press is handed to `onContextMenu` with
// the screen position. It takes no keyboard focus (keys go to its window).
#pragma once
#include <QWidget>

#include <functional>

#include "platform/painter.h"

namespace platform::qt {

class Canvas final : public QWidget {
public:
    Canvas(PaintFn paint, std::function<void(QPoint)> onContextMenu, QWidget* parent);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    PaintFn paint_;
    std::function<void(QPoint)> onContextMenu_;
};

}  // namespace platform::qt
