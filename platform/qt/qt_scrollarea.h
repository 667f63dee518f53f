// The client area of a top-level window: a scroll area over the window's
// content, with scroll bars only while the content is larger than the area,
// and line and page steps chosen by the runtime.
#pragma once
#include <QScrollArea>
#include <QSize>

namespace platform::qt {

class ScrollArea final : public QScrollArea {
public:
    explicit ScrollArea(QWidget* parent);

    // Line and page steps in pixels (0: Qt's own); they stay in force when
    // the area or the content is resized.
    void setSteps(QSize line, QSize page);

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void applySteps();
    QSize line_;
    QSize page_;
};

}  // namespace platform::qt
