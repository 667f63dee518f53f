#include "platform/qt/qt_panel.h"

#include <QPainter>

namespace platform::qt {

MessagePanel::MessagePanel(QWidget* parent) : QWidget(parent) {}

void MessagePanel::setText(const QString& text) {
    text_ = text;
    update();
}

void MessagePanel::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    painter.fillRect(rect(), QColor(128, 128, 128));
    painter.setPen(Qt::white);
    painter.setFont(font());
    // AlignVCenter centres the block of lines by its line count.
    painter.drawText(rect(), Qt::AlignHCenter | Qt::AlignVCenter | Qt::TextWordWrap, text_);
}

}  // namespace platform::qt
