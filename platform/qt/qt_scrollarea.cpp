#include "platform/qt/qt_scrollarea.h"

#include <QEvent>
#include <QScrollBar>

namespace platform::qt {

ScrollArea::ScrollArea(QWidget* parent) : QScrollArea(parent) {
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(false);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // The area never takes the focus: keys belong to the controls and the window.
    setFocusPolicy(Qt::NoFocus);
}

void ScrollArea::setSteps(QSize line, QSize page) {
    line_ = line;
    page_ = page;
    applySteps();
}

void ScrollArea::resizeEvent(QResizeEvent* event) {
    QScrollArea::resizeEvent(event);
    applySteps();
}

// The scroll area sets its own steps whenever the content is resized.
bool ScrollArea::eventFilter(QObject* watched, QEvent* event) {
    const bool result = QScrollArea::eventFilter(watched, event);
    if (watched == widget() && event->type() == QEvent::Resize) applySteps();
    return result;
}

void ScrollArea::applySteps() {
    if (line_.width() > 0) horizontalScrollBar()->setSingleStep(line_.width());
    if (line_.height() > 0) verticalScrollBar()->setSingleStep(line_.height());
    if (page_.width() > 0) horizontalScrollBar()->setPageStep(page_.width());
    if (page_.height() > 0) verticalScrollBar()->setPageStep(page_.height());
}

}  // namespace platform::qt
