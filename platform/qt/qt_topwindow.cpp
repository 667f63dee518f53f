/*
 * Builds the runtime's top-level window as a QWidget and turns what happens in it into events for
 * the delivery function. The constructor sets up a ScrollArea whose content widget holds the
 * controls. setMenu adds a menu bar above it, and setCanvas swaps the area for a Canvas; each of
 * them then calls setClientSize, which resizes the window and lays the children out again.
 * addControl makes this window the event filter of each control it adds, so key presses pass
 * through offerKey before the control sees them, and focus changes are delivered with the
 * control's identifier. Once retire runs, or the destructor begins, deliver hands out nothing
 * more.
 */
#include "platform/qt/qt_topwindow.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QListWidget>
#include <QMenuBar>
#include <QPointer>
#include <QPushButton>
#include <QTimer>

#include <utility>

#include "platform/qt/qt_canvas.h"
#include "platform/qt/qt_controls.h"
#include "platform/qt/qt_fonts.h"
#include "platform/qt/qt_keys.h"
#include "platform/qt/qt_scrollarea.h"
#include "platform/qt/qt_text.h"

namespace platform::qt {
namespace {

// Main gets a caption with system menu, close and minimize buttons, and Dialog the same caption
// without minimize; Plain, or any other value, gets Qt::Window alone, with no hints customizing
// the decorations.
Qt::WindowFlags flagsOf(WindowStyle style) {
    const Qt::WindowFlags caption = Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                                    Qt::WindowCloseButtonHint;
    switch (style) {
    case WindowStyle::Main: return Qt::Window | caption | Qt::WindowMinimizeButtonHint;
    case WindowStyle::Dialog: return Qt::Dialog | caption;
    case WindowStyle::Plain: break;
    }
    return Qt::Window;
}

// The height of a menu bar over a window `width` wide (0: no menu bar).
int menuHeight(const QMenuBar* menu, int width) {
    if (!menu) return 0;
    // A non-positive height-for-width answer falls back to the size hint's height.
    const int h = menu->heightForWidth(width);
    return h > 0 ? h : menu->sizeHint().height();
}

}  // namespace

TopWindow::TopWindow(WinHandle handle, const WindowSpec& spec, Deliver deliver)
    : QWidget(nullptr, flagsOf(spec.style)),
      handle_(handle),
      owner_(spec.owner),
      style_(spec.style),
      deliver_(std::move(deliver)) {
    setWindowTitle(fromWindows1252(spec.title));
    setFont(makeFont(fontSpecOf(spec)));
    if (!spec.className.empty()) setObjectName(QString::fromLatin1(spec.className.c_str()));
    // Showing a Plain window does not take activation from the window that has it.
    if (spec.style == WindowStyle::Plain) setAttribute(Qt::WA_ShowWithoutActivating);
    area_ = new ScrollArea(this);
    content_ = new QWidget;
    content_->setAutoFillBackground(true);
    area_->setWidget(content_);
    // A zero or negative width or height sets both to the default: 640 x 0 gives 400 x 300, not
    // 640 x 300.
    const QSize client = spec.client.width > 0 && spec.client.height > 0
                             ? QSize(spec.client.width, spec.client.height)
                             : QSize(400, 300);
    content_->resize(client);
    setClientSize(client);
}

// Controls destroyed later in the QWidget destructor may still send signals or focus events, and
// with retired_ set deliver drops them.
TopWindow::~TopWindow() { retired_ = true; }

void TopWindow::retire() {
    retired_ = true;
    // The timers stop at once because destroyWindow may postpone the deletion with deleteLater.
    for (auto& [id, timer] : timers_) timer->stop();
}

bool TopWindow::deliver(const Event& ev) {
    if (retired_ || !deliver_) return false;
    return deliver_(ev);
}

void TopWindow::setMenu(QMenuBar* menu) {
    // The client size is read before the bar changes, so the client area keeps its size and the
    // window grows or shrinks by the bar's height.
    const QSize client = clientSize();
    delete menu_;
    menu_ = menu;
    if (menu_) {
        menu_->setParent(this);
        // Menus keep the system's font, not the window's character cells.
        menu_->setFont(QApplication::font());
        menu_->show();
    }
    setClientSize(client);
}

void TopWindow::setClientSize(QSize client) {
    // Example: a 400 x 300 client under a 24-pixel bar makes a 400 x 324 window.
    const QSize whole(client.width(), client.height() + menuHeight(menu_, client.width()));
    // Main and dialog windows have no sizing border: the runtime sizes them
    // (content larger than the window scrolls).
    if (style_ == WindowStyle::Plain || canvas_)
        resize(whole);
    else
        setFixedSize(whole);
    // The layout is done here, not left to resizeEvent, so the menu, area and canvas match the new
    // size before this returns.
    layoutChildren();
}

// The area, or the canvas once set, fills everything below the menu, so its size is the client
// size.
QSize TopWindow::clientSize() const { return canvas_ ? canvas_->size() : area_->size(); }

void TopWindow::layoutChildren() {
    const int top = menuHeight(menu_, width());
    if (menu_) menu_->setGeometry(0, 0, width(), top);
    area_->setGeometry(0, top, width(), height() - top);
    if (canvas_) canvas_->setGeometry(0, top, width(), height() - top);
}

void TopWindow::setCanvas(PaintFn paint) {
    // The size is read from the scroll area or the old canvas before the new canvas exists, and it
    // is applied again at the end.
    const QSize client = clientSize();
    delete canvas_;
    // A right press arrives as a point in canvas coordinates and becomes a ContextMenu event;
    // whether the sink takes it is ignored.
    canvas_ = new Canvas(std::move(paint), [this](QPoint at) {
        Event ev{EventKind::ContextMenu, handle_};
        ev.at = Point{at.x(), at.y()};
        deliver(ev);
    }, this);
    area_->hide();
    // This lifts the fixed size that earlier setClientSize calls set, so the user can resize the
    // window, down to 120 x 80.
    setMinimumSize(120, 80);
    setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    canvas_->show();
    setClientSize(client);
}

void TopWindow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    layoutChildren();
}

void TopWindow::addControl(QWidget* control, int id) {
    // A reused identifier first destroys the old control. Identifier 0 controls are not stored,
    // but they still get the filter and the signals, and their events carry id 0.
    if (id != 0) {
        destroyControl(id);
        controls_[id] = control;
    }
    control->installEventFilter(this);
    if (auto* button = qobject_cast<QPushButton*>(control)) {
        connect(button, &QPushButton::clicked, this, [this, id] { deliver(Event{EventKind::Command, handle_, id}); });
    } else if (auto* list = qobject_cast<QListWidget*>(control)) {
        connect(list, &QListWidget::itemDoubleClicked, this,
                [this, id] { deliver(Event{EventKind::DoubleClick, handle_, id}); });
        connect(list, &QListWidget::currentRowChanged, this,
                [this, id] { deliver(Event{EventKind::Selected, handle_, id}); });
    }
}

QWidget* TopWindow::control(int id) const {
    const auto it = controls_.find(id);
    return it == controls_.end() ? nullptr : it->second;
}

void TopWindow::destroyControl(int id) {
    const auto it = controls_.find(id);
    if (it == controls_.end()) return;
    // The entry is erased first, so lookups by this id find nothing from now on.
    QWidget* doomed = it->second;
    controls_.erase(it);
    doomed->removeEventFilter(this);
    doomed->hide();
    // The control may be the one whose event is being handled.
    doomed->deleteLater();
}

int TopWindow::controlIdOf(const QWidget* w) const {
    // The walk goes up from w to this window, so a widget inside a control reports that control's
    // identifier.
    for (; w && w != this; w = w->parentWidget())
        if (isControl(w)) return controlId(w);
    return 0;
}

void TopWindow::startTick(int id, int ms) {
    // operator[] inserts a null pointer for a new id, which is filled below. A running timer of
    // the same id is restarted with the new interval, and an interval of 0 or less becomes 1 ms.
    QTimer*& timer = timers_[id];
    if (!timer) {
        timer = new QTimer(this);
        connect(timer, &QTimer::timeout, this, [this, id] { deliver(Event{EventKind::Timer, handle_, id}); });
    }
    timer->start(ms > 0 ? ms : 1);
}

void TopWindow::stopTick(int id) {
    const auto it = timers_.find(id);
    if (it == timers_.end()) return;
    it->second->stop();
    it->second->deleteLater();
    timers_.erase(it);
}

void TopWindow::showControl(QWidget* control) {
    // A margin of 0 scrolls just enough to bring the control's edges into view; widgets outside
    // the content are left alone.
    if (control && content_->isAncestorOf(control)) area_->ensureWidgetVisible(control, 0, 0);
}

bool TopWindow::offerKey(QKeyEvent* key, int id) {
    // Keys with Alt belong to the menus and the window manager.
    if (key->modifiers() & Qt::AltModifier) return false;
    // Qt reports Shift+Tab as Key_Backtab, so Backtab counts as shifted.
    Event ev{EventKind::Key, handle_, id, virtualKeyOf(key->key(), key->modifiers())};
    ev.shift = (key->modifiers() & Qt::ShiftModifier) != 0 || key->key() == Qt::Key_Backtab;
    ev.ctrl = (key->modifiers() & Qt::ControlModifier) != 0;
    // If handling the key retired the window, the key counts as taken so nothing more acts on it.
    if (deliver(ev) || retired_) return true;
    const int typed = typedCharOf(key->text());
    // The Char event is offered only when Key was declined and the press types a character without
    // Ctrl.
    if (typed < 0 || ev.ctrl) return false;
    ev.kind = EventKind::Char;
    ev.key = typed;
    return deliver(ev) || retired_;
}

bool TopWindow::eventFilter(QObject* watched, QEvent* event) {
    auto* w = qobject_cast<QWidget*>(watched);
    if (!w || retired_) return QWidget::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::KeyPress: {
        if (offerKey(static_cast<QKeyEvent*>(event), controlIdOf(w))) {
            event->accept();
            return true;
        }
        // The control handles the key itself; it goes no further (no
        // scrolling of the window by keys the control leaves alone).
        QPointer<QObject> target(watched);
        // The control gets the event directly and the filter returns true, so the key never
        // propagates to the parent widgets; if delivering deleted the control, this is skipped.
        if (target) watched->event(event);
        return true;
    }
    case QEvent::FocusIn:
    case QEvent::FocusOut: {
        // A drop-down or menu taking the keys for a moment is no focus change.
        if (static_cast<QFocusEvent*>(event)->reason() == Qt::PopupFocusReason) break;
        const bool in = event->type() == QEvent::FocusIn;
        // A control that gets the focus is scrolled into view before the runtime hears of it.
        if (in) showControl(w);
        deliver(Event{in ? EventKind::FocusIn : EventKind::FocusOut, handle_, controlIdOf(w)});
        break;
    }
    default: break;
    }
    return QWidget::eventFilter(watched, event);
}

bool TopWindow::event(QEvent* event) {
    switch (event->type()) {
    case QEvent::KeyPress:
        // Key presses on the window itself, as after setFocus with identifier 0, are offered with
        // id 0.
        if (!retired_ && offerKey(static_cast<QKeyEvent*>(event), 0)) {
            event->accept();
            return true;
        }
        break;
    case QEvent::WindowActivate:
        // The first activation is not delivered. Later ones are, unless quietNextActivation was
        // called, and that request is used up by one activation either way.
        if (activatedBefore_ && !quietActivation_) deliver(Event{EventKind::Activated, handle_});
        activatedBefore_ = true;
        quietActivation_ = false;
        break;
    default: break;
    }
    return QWidget::event(event);
}

void TopWindow::closeEvent(QCloseEvent* event) {
    // The runtime decides whether the window closes (and destroys it then).
    event->ignore();
    deliver(Event{EventKind::Close, handle_});
}

}  // namespace platform::qt
