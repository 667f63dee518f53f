// The message panel: centred white text on grey, the lines together centred
// vertically in the panel.
#pragma once
#include <QString>
#include <QWidget>

namespace platform::qt {

class MessagePanel final : public QWidget {
public:
    explicit MessagePanel(QWidget* parent);

    void setText(const QString& text);
    const QString& text() const { return text_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString text_;
};

}  // namespace platform::qt
