// A top-level window of the runtime: an optional menu bar over a scroll area
// whose content widget holds the controls at absolute pixel positions.
// Everything that happens in the window and its controls is handed to the
// window's delivery function as platform events: keys (before the control
// sees them; a key the runtime takes goes no further), typed characters,
// focus changes of controls, button commands, list double clicks, the close
// box (the window stays open: the runtime decides), activation, timers.
#pragma once
#include <QWidget>

#include <functional>
#include <map>

#include "platform/ui.h"

class QMenuBar;
class QKeyEvent;
class QTimer;

namespace platform::qt {

class ScrollArea;

class TopWindow final : public QWidget {
public:
    using Deliver = std::function<bool(const Event&)>;

    // A hidden window of `spec`'s style, title and font, with `spec.client`
    // as client size (0 x 0: 400 x 300). `deliver` gets its events.
    TopWindow(WinHandle handle, const WindowSpec& spec, Deliver deliver);
    ~TopWindow() override;

    WinHandle handle() const { return handle_; }
    WinHandle owner() const { return owner_; }
    WindowStyle windowStyle() const { return style_; }
    // The widget the controls are placed in.
    QWidget* content() const { return content_; }
    ScrollArea* scrollArea() const { return area_; }

    // Replaces the menu bar (null: none); the client size is kept.
    void setMenu(QMenuBar* menu);
    QMenuBar* menu() const { return menu_; }

    // Client area (below the menu bar).
    void setClientSize(QSize client);
    QSize clientSize() const;

    // Takes a control made in content() into the window's care (its events
    // are delivered); an existing control of the same identifier is
    // destroyed. Identifier 0 controls are not looked up.
    void addControl(QWidget* control, int id);
    QWidget* control(int id) const;
    void destroyControl(int id);
    // The identifier of the control that holds `w` (0: none).
    int controlIdOf(const QWidget* w) const;

    void startTick(int id, int ms);
    void stopTick(int id);

    // Scrolls the content so that `control` is visible.
    void showControl(QWidget* control);

    // The client area becomes a canvas painted by `paint` (replacing the
    // controls' area); the window can then be resized by the user. Right
    // presses in it are delivered as ContextMenu events.
    void setCanvas(PaintFn paint);
    QWidget* canvas() const { return canvas_; }

    // From now on nothing more is delivered (the window is being destroyed).
    void retire();

    // The window's next activation is not reported as a return: a message
    // box it opened hands the keys back to the control that had them.
    void quietNextActivation() { quietActivation_ = true; }

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    bool deliver(const Event& ev);
    // Offers a key press to the runtime (Key, then Char); true when taken.
    bool offerKey(QKeyEvent* key, int id);
    void layoutChildren();

    WinHandle handle_;
    WinHandle owner_;
    WindowStyle style_;
    Deliver deliver_;
    bool retired_ = false;
    bool activatedBefore_ = false;
    bool quietActivation_ = false;
    QMenuBar* menu_ = nullptr;
    ScrollArea* area_ = nullptr;
    QWidget* content_ = nullptr;
    QWidget* canvas_ = nullptr;
    std::map<int, QWidget*> controls_;
    std::map<int, QTimer*> timers_;
};

}  // namespace platform::qt
