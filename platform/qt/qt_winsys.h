// The window system of the Qt backend: the runtime's top-level windows by
// handle (a counter, never reused), their controls by (window, identifier),
// the event sink every window delivers to, and the modal loops.
#pragma once
#include <QPointer>

#include <functional>
#include <map>
#include <vector>

#include "platform/ui.h"

class QEventLoop;
class QWidget;

namespace platform::qt {

class TopWindow;

class WinSys final : public WindowSystem {
public:
    WinSys();
    // Destroys the windows still open (without events).
    ~WinSys() override;
    WinSys(const WinSys&) = delete;
    WinSys& operator=(const WinSys&) = delete;

    // The Qt window of a handle (null: none); for the backend's tests.
    TopWindow* window(WinHandle w) const;

    bool windowsAvailable() const override { return true; }
    void setEventSink(EventSink sink) override;
    Rect workArea() const override;
    Size frameExtra(WindowStyle style, bool withMenu) const override;
    Size textCell(const WindowSpec& font) const override;

    WinHandle createWindow(const WindowSpec& spec) override;
    void destroyWindow(WinHandle w) override;
    void showWindow(WinHandle w, bool activate) override;
    void setTitle(WinHandle w, std::string_view title) override;
    void setEnabled(WinHandle w, bool enabled) override;
    void activate(WinHandle w) override;
    void setClientSize(WinHandle w, Size client) override;
    void move(WinHandle w, Point frameTopLeft) override;
    Rect frameRect(WinHandle w) const override;
    Size clientSize(WinHandle w) const override;
    void setContentSize(WinHandle w, Size content, Size lineStep, Size pageStep) override;
    Point scrollPosition(WinHandle w) const override;
    void setMenuBar(WinHandle w, const std::vector<MenuItem>& menus) override;

    bool createControl(WinHandle w, const ControlSpec& spec) override;
    void destroyControl(WinHandle w, int id) override;
    bool hasControl(WinHandle w, int id) const override;
    bool setText(WinHandle w, int id, std::string_view text) override;
    std::string text(WinHandle w, int id) const override;
    void setChecked(WinHandle w, int id, bool on) override;
    bool checked(WinHandle w, int id) const override;
    void setControlEnabled(WinHandle w, int id, bool on) override;
    void moveControl(WinHandle w, int id, Rect r) override;
    void selectAll(WinHandle w, int id) override;
    void setValue(WinHandle w, int id, int value) override;
    void setRange(WinHandle w, int id, int maximum) override;
    int selection(WinHandle w, int id) const override;
    void setSelection(WinHandle w, int id, int row) override;
    void setHighlighted(WinHandle w, int id, bool on) override;

    void setFocus(WinHandle w, int id) override;
    int focusedControl(WinHandle w) const override;
    Rect controlScreenRect(WinHandle w, int id) const override;
    Point cursorPosition() const override;

    void startTimer(WinHandle w, int id, int ms) override;
    void killTimer(WinHandle w, int id) override;

    void runUntil(const std::function<bool()>& done) override;

    int popupMenu(const std::vector<std::string>& items, Point at) override;
    std::string fileDialog(const FileDialogSpec& spec) override;
    std::string folderDialog(std::string_view title, std::string_view start) override;

    bool setCanvas(WinHandle w, PaintFn paint) override;
    void repaint(WinHandle w) override;
    PrintResult printPage(std::string_view docName, const PaintFn& paint) override;
    bool renderFile(const std::string& path, ImageFormat format, Size size, const PaintFn& paint) override;

private:
    struct Loop {
        const std::function<bool()>* done;
        QEventLoop* loop;
    };

    // Hands an event to the sink; true when the sink took it.
    bool deliver(const Event& ev);
    QWidget* control(WinHandle w, int id) const;
    // Ends the modal loops whose condition holds (or all, when no window is left).
    void checkLoops();
    void remember(const TopWindow& w) const;

    EventSink sink_;
    std::map<WinHandle, QPointer<TopWindow>> windows_;
    WinHandle next_ = 1;
    int delivering_ = 0;  // depth of sink calls in progress
    std::vector<Loop> loops_;
    // Frame sizes measured on shown windows, by style.
    mutable std::map<int, Size> frames_;
    // Frame sizes the window system gives created windows before showing them, by style.
    mutable std::map<int, Size> created_;
};

}  // namespace platform::qt
