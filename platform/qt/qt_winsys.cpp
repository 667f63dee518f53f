/*
 * Keeps the runtime's top-level windows in a map from handle to QPointer. Each window is created
 * with a delivery function that routes its events through deliver to the one sink. The per-window
 * and per-control calls are forwarded to TopWindow and the controls module, and they do nothing,
 * or return an empty value, for an unknown handle or identifier. deliver counts nested sink calls
 * so destroyWindow can postpone deletion while an event runs, and after every event checkLoops
 * exits each nested runUntil loop whose condition now holds. Frame sizes used for placement are
 * measured on shown windows and cached by style.
 */
#include "platform/qt/qt_winsys.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QCursor>
#include <QEventLoop>
#include <QMenuBar>
#include <QScreen>
#include <QScrollBar>
#include <QStyle>
#include <QWindow>

#include <utility>

#include "platform/qt/qt_controls.h"
#include "platform/qt/qt_filedialog.h"
#include "platform/qt/qt_fonts.h"
#include "platform/qt/qt_menus.h"
#include "platform/qt/qt_scrollarea.h"
#include "platform/qt/qt_surfaces.h"
#include "platform/qt/qt_text.h"
#include "platform/qt/qt_topwindow.h"

namespace platform::qt {
namespace {

// On the offscreen platform a created frame of 0 x 0 is kept rather than replaced by a guessed
// border.
bool offscreen() { return QGuiApplication::platformName() == QLatin1String("offscreen"); }

// The height a menu bar adds, measured on a bar with one entry.
int menuBarHeight() {
    QMenuBar bar;
    // A non-native bar is measured as a widget inside the window; one entry gives one row.
    bar.setNativeMenuBar(false);
    bar.addMenu(QStringLiteral("&File"));
    return bar.sizeHint().height();
}

// Raises and activates a window now: its focused control has the keys when
// this returns, as on the system the runtime was made for (the window
// system's own answer arrives later and agrees).
void makeActive(QWidget* win) {
    win->raise();
    win->activateWindow();
#if QT_VERSION < QT_VERSION_CHECK(6, 5, 0)
    // Before Qt 6.5, Qt is told at once that the window is active, instead of waiting for the
    // window system; this happens only for a visible, enabled window.
    if (win->isVisible() && win->isEnabled()) QApplication::setActiveWindow(win);
#endif
}

// The frame the window system gives a created window of the style before it
// is shown (0 x 0 when it can tell only once the window is shown, as with a
// window manager that adds the frame on mapping).
Size createdFrame(WindowStyle style) {
    WindowSpec spec;
    spec.style = style;
    // The probe has handle 0 and no delivery function, so its events go nowhere. winId creates the
    // native window whose margins are read, and the probe is destroyed on return.
    TopWindow probe(0, spec, nullptr);
    probe.winId();
    const QWindow* handle = probe.windowHandle();
    const QMargins m = handle ? handle->frameMargins() : QMargins();
    // Example: margins of 4 (left), 30 (top), 4 (right) and 4 (bottom) give 8 x 34.
    return {m.left() + m.right(), m.top() + m.bottom()};
}

}  // namespace

WinSys::WinSys() = default;

WinSys::~WinSys() {
    // The loop records point at loops on the stacks of runUntil calls, and they are dropped before
    // any window goes.
    loops_.clear();
    for (auto& [handle, win] : windows_) {
        if (!win) continue;
        // Each window is retired before deletion, so nothing reaches the sink; entries whose
        // window is already gone are skipped.
        win->retire();
        delete win.data();
    }
    windows_.clear();
}

TopWindow* WinSys::window(WinHandle w) const {
    const auto it = windows_.find(w);
    return it == windows_.end() ? nullptr : it->second.data();
}

QWidget* WinSys::control(WinHandle w, int id) const {
    TopWindow* win = window(w);
    return win ? win->control(id) : nullptr;
}

void WinSys::setEventSink(EventSink sink) { sink_ = std::move(sink); }

bool WinSys::deliver(const Event& ev) {
    bool taken = false;
    // A copy: the sink may be replaced while it runs.
    if (EventSink sink = sink_) {
        ++delivering_;
        // An exception from the sink counts as not taken and goes no further, and delivering_ is
        // lowered either way.
        try {
            taken = sink(ev);
        } catch (...) {
            taken = false;
        }
        --delivering_;
    }
    // Loops are checked after every event, taken or not, even with no sink set.
    checkLoops();
    return taken;
}

void WinSys::checkLoops() {
    for (const Loop& frame : loops_) {
        // With no windows left, every loop ends whatever its condition, and a condition that
        // throws also ends its loop. An outer loop exited while an inner one runs returns only
        // once the inner one has ended.
        bool end = windows_.empty();
        if (!end) {
            try {
                end = (*frame.done)();
            } catch (...) {
                end = true;
            }
        }
        if (end) frame.loop->exit();
    }
}

Rect WinSys::workArea() const {
    const QScreen* screen = QGuiApplication::primaryScreen();
    // Without a primary screen the base class's work area is used.
    if (!screen) return WindowSystem::workArea();
    const QRect r = screen->availableGeometry();
    return {r.x(), r.y(), r.width(), r.height()};
}

Size WinSys::frameExtra(WindowStyle style, bool withMenu) const {
    const int key = static_cast<int>(style);
    // Measured on a shown window of the style when there is one.
    for (const auto& [handle, win] : windows_) {
        if (!win || !win->isVisible() || win->windowStyle() != style) continue;
        // Example: a 1000 x 700 widget in a 1008 x 734 frame gives 8 x 34.
        const QSize extra = win->frameGeometry().size() - win->size();
        if (extra.width() > 0 || extra.height() > 0) frames_[key] = {extra.width(), extra.height()};
    }
    Size frame;
    if (const auto it = frames_.find(key); it != frames_.end()) {
        frame = it->second;
    } else {
        // Before any window of the style was shown: what the window system
        // tells for a created one, else the style's own guess.
        auto known = created_.find(key);
        // Each style is probed only once, since the probe creates and destroys a native window.
        if (known == created_.end()) known = created_.emplace(key, createdFrame(style)).first;
        frame = known->second;
        // When even the created window reports no frame, the guess is a 4-pixel border all round
        // plus the style's title bar height: with a 20-pixel title bar, 8 x 28.
        if (frame.width == 0 && frame.height == 0 && !offscreen()) {
            const QStyle* s = QApplication::style();
            const int border = 4;
            frame = {2 * border, s->pixelMetric(QStyle::PM_TitleBarHeight) + 2 * border};
        }
    }
    if (withMenu) {
        // The bar height is measured once, on first use, and added to whichever frame was found.
        static const int menu = menuBarHeight();
        frame.height += menu;
    }
    return frame;
}

Size WinSys::textCell(const WindowSpec& font) const {
    try {
        // If making the font throws, the base class's cell size is used.
        const FontMetrics m = metricsOf(makeFont(fontSpecOf(font)));
        return {m.cellWidth, m.cellHeight};
    } catch (...) {
        return WindowSystem::textCell(font);
    }
}

WinHandle WinSys::createWindow(const WindowSpec& spec) {
    try {
        // Handles start at 1 and only grow; 0 is what this returns when creation throws.
        const WinHandle handle = next_++;
        auto* win = new TopWindow(handle, spec, [this](const Event& ev) { return deliver(ev); });
        windows_[handle] = win;
        // Keep owned windows above their owner.
        if (TopWindow* owner = window(spec.owner)) {
            win->winId();
            owner->winId();
            if (win->windowHandle() && owner->windowHandle())
                win->windowHandle()->setTransientParent(owner->windowHandle());
        }
        // A negative coordinate in either axis centres the window in the work area, frame
        // included: a 0,0 1920 x 1040 area, a 400 x 300 window and an 8 x 34 frame give
        // (1920-400-8)/2 = 756 and (1040-300-34)/2 = 353.
        if (spec.position.x < 0 || spec.position.y < 0) {
            const Rect area = workArea();
            const Size frame = frameExtra(spec.style, false);
            win->move(area.x + (area.width - win->width() - frame.width) / 2,
                      area.y + (area.height - win->height() - frame.height) / 2);
        } else {
            win->move(spec.position.x, spec.position.y);
        }
        return handle;
    } catch (...) {
        return 0;
    }
}

void WinSys::destroyWindow(WinHandle w) {
    // Only a handle that was never in the map returns here. An entry whose window is already gone
    // is still erased, and its Destroyed event still goes out.
    if (!window(w) && windows_.find(w) == windows_.end()) return;
    // Owned windows go with their owner, first.
    std::vector<WinHandle> owned;
    for (const auto& [handle, win] : windows_)
        if (win && win->owner() == w) owned.push_back(handle);
    // Owned handles are collected first because each recursive call erases from the map. Each
    // owned window gets its Destroyed event before its owner.
    for (WinHandle h : owned) destroyWindow(h);
    const auto it = windows_.find(w);
    // The sink, handling an owned window's Destroyed event, may already have destroyed w.
    if (it == windows_.end()) return;
    QPointer<TopWindow> win = it->second;
    windows_.erase(it);
    if (win) {
        win->retire();
        win->hide();
        // Inside an event of the runtime the window may be the one whose
        // event is being handled: it goes when that event is done.
        if (delivering_ > 0)
            win->deleteLater();
        else
            delete win.data();
    }
    // The window is already out of the map, so the sink's lookups of w find nothing.
    deliver(Event{EventKind::Destroyed, w});
}

void WinSys::showWindow(WinHandle w, bool activate) {
    TopWindow* win = window(w);
    if (!win) return;
    // For a show without activation, the attribute is set only around show() and then put back, so
    // a Plain window keeps its own setting.
    const bool quiet = win->testAttribute(Qt::WA_ShowWithoutActivating);
    if (!activate) win->setAttribute(Qt::WA_ShowWithoutActivating, true);
    win->show();
    if (!activate) win->setAttribute(Qt::WA_ShowWithoutActivating, quiet);
    if (activate) makeActive(win);
}

void WinSys::setTitle(WinHandle w, std::string_view title) {
    if (TopWindow* win = window(w)) win->setWindowTitle(fromWindows1252(title));
}

void WinSys::setEnabled(WinHandle w, bool enabled) {
    if (TopWindow* win = window(w)) win->setEnabled(enabled);
}

void WinSys::activate(WinHandle w) {
    TopWindow* win = window(w);
    if (!win) return;
    makeActive(win);
}

void WinSys::setClientSize(WinHandle w, Size client) {
    // Sizes below 1 become 1: 0 x 200 gives 1 x 200.
    if (TopWindow* win = window(w)) win->setClientSize(QSize(std::max(client.width, 1), std::max(client.height, 1)));
}

void WinSys::move(WinHandle w, Point frameTopLeft) {
    if (TopWindow* win = window(w)) win->move(frameTopLeft.x, frameTopLeft.y);
}

Rect WinSys::frameRect(WinHandle w) const {
    TopWindow* win = window(w);
    if (!win) return {};
    const QRect r = win->frameGeometry();
    return {r.x(), r.y(), r.width(), r.height()};
}

Size WinSys::clientSize(WinHandle w) const {
    TopWindow* win = window(w);
    if (!win) return {};
    const QSize s = win->clientSize();
    return {s.width(), s.height()};
}

void WinSys::setContentSize(WinHandle w, Size content, Size lineStep, Size pageStep) {
    TopWindow* win = window(w);
    if (!win) return;
    // The content is at least 1 x 1; the steps are passed on unchanged.
    win->content()->resize(std::max(content.width, 1), std::max(content.height, 1));
    win->scrollArea()->setSteps(QSize(lineStep.width, lineStep.height), QSize(pageStep.width, pageStep.height));
}

Point WinSys::scrollPosition(WinHandle w) const {
    TopWindow* win = window(w);
    if (!win) return {};
    return {win->scrollArea()->horizontalScrollBar()->value(), win->scrollArea()->verticalScrollBar()->value()};
}

void WinSys::setMenuBar(WinHandle w, const std::vector<MenuItem>& menus) {
    TopWindow* win = window(w);
    if (!win) return;
    if (menus.empty()) {
        win->setMenu(nullptr);
        return;
    }
    // The lambda captures the handle by value, so menu commands arrive as Command events of w with
    // the item's command number.
    win->setMenu(makeMenuBar(menus, [this, w](int command) { deliver(Event{EventKind::Command, w, command}); }));
}

bool WinSys::createControl(WinHandle w, const ControlSpec& spec) {
    TopWindow* win = window(w);
    if (!win) return false;
    try {
        // makeControl returning null and makeControl throwing both count as failure.
        QWidget* c = makeControl(spec, win->content());
        if (!c) return false;
        win->addControl(c, spec.id);
        return true;
    } catch (...) {
        return false;
    }
}

void WinSys::destroyControl(WinHandle w, int id) {
    if (TopWindow* win = window(w)) win->destroyControl(id);
}

bool WinSys::hasControl(WinHandle w, int id) const { return control(w, id) != nullptr; }

bool WinSys::setText(WinHandle w, int id, std::string_view text) {
    QWidget* c = control(w, id);
    return c && setControlText(c, text);
}

std::string WinSys::text(WinHandle w, int id) const { return controlText(control(w, id)); }

void WinSys::setChecked(WinHandle w, int id, bool on) { setControlChecked(control(w, id), on); }

bool WinSys::checked(WinHandle w, int id) const { return controlChecked(control(w, id)); }

void WinSys::setControlEnabled(WinHandle w, int id, bool on) {
    if (QWidget* c = control(w, id)) c->setEnabled(on);
}

void WinSys::moveControl(WinHandle w, int id, Rect r) {
    if (QWidget* c = control(w, id)) c->setGeometry(r.x, r.y, r.width, r.height);
}

void WinSys::selectAll(WinHandle w, int id) { selectControlText(control(w, id)); }

void WinSys::setValue(WinHandle w, int id, int value) { setControlValue(control(w, id), value); }

void WinSys::setRange(WinHandle w, int id, int maximum) { setControlRange(control(w, id), maximum); }

int WinSys::selection(WinHandle w, int id) const { return controlSelection(control(w, id)); }

void WinSys::setSelection(WinHandle w, int id, int row) { setControlSelection(control(w, id), row); }

void WinSys::setHighlighted(WinHandle w, int id, bool on) { setControlHighlighted(control(w, id), on); }

void WinSys::setFocus(WinHandle w, int id) {
    TopWindow* win = window(w);
    if (!win) return;
    // Identifier 0: the window itself takes the keys.
    QWidget* c = id == 0 ? win : win->control(id);
    if (!c) return;
    // The window is activated first, and only when it is visible, enabled and not already active,
    // so the focus set next is the one that gets the keys.
    if (win->isVisible() && !win->isActiveWindow() && win->isEnabled()) makeActive(win);
    c->setFocus(Qt::OtherFocusReason);
    win->showControl(c);
}

int WinSys::focusedControl(WinHandle w) const {
    TopWindow* win = window(w);
    // No focus widget, or one outside any control, gives 0.
    return win ? win->controlIdOf(win->focusWidget()) : 0;
}

Rect WinSys::controlScreenRect(WinHandle w, int id) const {
    QWidget* c = control(w, id);
    if (!c) return {};
    const QPoint at = c->mapToGlobal(QPoint(0, 0));
    return {at.x(), at.y(), c->width(), c->height()};
}

Point WinSys::cursorPosition() const {
    const QPoint at = QCursor::pos();
    return {at.x(), at.y()};
}

void WinSys::startTimer(WinHandle w, int id, int ms) {
    if (TopWindow* win = window(w)) win->startTick(id, ms);
}

void WinSys::killTimer(WinHandle w, int id) {
    if (TopWindow* win = window(w)) win->stopTick(id);
}

void WinSys::runUntil(const std::function<bool()>& done) {
    // No windows left, no condition, or a condition that throws all count as finished.
    const auto finished = [&] {
        if (windows_.empty()) return true;
        try {
            return !done || done();
        } catch (...) {
            return true;
        }
    };
    if (finished()) return;
    try {
        QEventLoop loop;
        // The record points at done and at loop, and both live until this call returns; checkLoops
        // reads it during deliver and before the loop waits.
        loops_.push_back(Loop{&done, &loop});
        // Conditions that change outside the runtime's events are seen when
        // the loop is about to wait.
        QMetaObject::Connection idle;
        if (QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance())
            idle = QObject::connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, &loop,
                                    [this] { checkLoops(); });
        // checkLoops may exit the loop several times; it ends for good only when finished() holds
        // here.
        while (!finished()) {
            // While the application is quitting no loop runs: wait for events here.
            if (loop.exec() < 0) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        }
        QObject::disconnect(idle);
        loops_.pop_back();
    } catch (...) {
        // If an exception occurs, the record is popped so that loops_ keeps no pointer to the
        // destroyed loop.
        if (!loops_.empty()) loops_.pop_back();
    }
}

int WinSys::popupMenu(const std::vector<std::string>& items, Point at) {
    try {
        return runPopupMenu(items, QPoint(at.x, at.y));
    } catch (...) {
        // Any exception from the popup gives -1.
        return -1;
    }
}

std::string WinSys::fileDialog(const FileDialogSpec& spec) { return runFileDialog(spec); }

std::string WinSys::folderDialog(std::string_view title, std::string_view start) {
    return runFolderDialog(title, start);
}

bool WinSys::setCanvas(WinHandle w, PaintFn paint) {
    TopWindow* win = window(w);
    if (!win) return false;
    win->setCanvas(std::move(paint));
    return true;
}

void WinSys::repaint(WinHandle w) {
    TopWindow* win = window(w);
    // Only a window with a canvas is repainted; update schedules the paint instead of painting
    // now.
    if (win && win->canvas()) win->canvas()->update();
}

PrintResult WinSys::printPage(std::string_view docName, const PaintFn& paint) {
    return printPainted(docName, paint);
}

bool WinSys::renderFile(const std::string& path, ImageFormat format, Size size, const PaintFn& paint) {
    return renderPainted(path, format, size, paint);
}

}  // namespace platform::qt
