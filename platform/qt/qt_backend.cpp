// The Qt 6 Widgets backend.
#include "platform/qt/qt_backend.h"

#include <QApplication>
#include <QEvent>
#include <QEventLoop>
#include <QFontMetrics>
#include <QGridLayout>
#include <QSpacerItem>
#include <QMessageBox>
#include <QPointer>
#include <QScreen>
#include <QWidget>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <utility>

#include "platform/platform.h"
#include "platform/qt/qt_fonts.h"
#include "platform/qt/qt_printjob.h"
#include "platform/qt/qt_text.h"
#include "platform/qt/qt_topwindow.h"
#include "platform/qt/qt_winsys.h"

namespace platform {
namespace qt {
namespace {

QPointer<QWidget> g_mainWindow;

// Set from the first exit handler on: Qt's own global state is being torn
// down, so an application object still alive must be left to the system.
bool g_processExiting = false;

// While true, user input reaching any object is dropped (see
// discardPendingEvents).
bool g_dropInput = false;

// The buttons of each Win32 button set, in the system's order (the first is
// the default), and the answer of a box closed without pressing one (the
// button that Esc presses).
struct ButtonSet {
    std::array<QMessageBox::StandardButton, 3> buttons;
    QMessageBox::StandardButton escape;
};
constexpr std::array<ButtonSet, 6> kButtonSets = {{
    {{QMessageBox::Ok, QMessageBox::NoButton, QMessageBox::NoButton}, QMessageBox::Ok},
    {{QMessageBox::Ok, QMessageBox::Cancel, QMessageBox::NoButton}, QMessageBox::Cancel},
    {{QMessageBox::Abort, QMessageBox::Retry, QMessageBox::Ignore}, QMessageBox::Abort},
    {{QMessageBox::Yes, QMessageBox::No, QMessageBox::Cancel}, QMessageBox::Cancel},
    {{QMessageBox::Yes, QMessageBox::No, QMessageBox::NoButton}, QMessageBox::No},
    {{QMessageBox::Retry, QMessageBox::Cancel, QMessageBox::NoButton}, QMessageBox::Cancel},
}};

QMessageBox::Icon qtIcon(Icon icon) {
    switch (icon) {
    case Icon::Error: return QMessageBox::Critical;
    case Icon::Question: return QMessageBox::Question;
    case Icon::Exclamation: return QMessageBox::Warning;
    case Icon::Information: return QMessageBox::Information;
    case Icon::None: break;
    }
    return QMessageBox::NoIcon;
}

Answer answerOf(QMessageBox::StandardButton button) {
    switch (button) {
    case QMessageBox::Ok: return Answer::Ok;
    case QMessageBox::Abort: return Answer::Abort;
    case QMessageBox::Retry: return Answer::Retry;
    case QMessageBox::Ignore: return Answer::Ignore;
    case QMessageBox::Yes: return Answer::Yes;
    case QMessageBox::No: return Answer::No;
    default: return Answer::Cancel;
    }
}

// Makes `box` at least as wide as the window manager's title bar needs for
// its whole title: QMessageBox only allows the title's width in the box's
// own font plus a little, while title bars draw it in a bold font between
// the window's icon and its three buttons, which elide it ("Info...sage").
// A spacer in the box's grid is the width QMessageBox keeps when it sizes
// itself on showing.
void reserveTitleWidth(QMessageBox& box) {
    auto* grid = qobject_cast<QGridLayout*>(box.layout());
    if (!grid) return;
    int width = messageBoxTitleWidth(box.windowTitle(), box.font());
    // A title longer than the screen is wide is left to be cut.
    if (const QScreen* screen = box.screen()) width = std::min(width, screen->availableGeometry().width() * 9 / 10);
    grid->addItem(new QSpacerItem(width, 0, QSizePolicy::Fixed, QSizePolicy::Minimum), grid->rowCount(), 0, 1,
                  grid->columnCount());
}

bool isUserInput(QEvent::Type type) {
    switch (type) {
    case QEvent::KeyPress:
    case QEvent::ShortcutOverride:
    case QEvent::Shortcut:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::Wheel:
    case QEvent::ContextMenu:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TabletPress:
    case QEvent::TabletMove:
        return true;
    default:
        // Releases pass: they end presses that were handled before, and
        // alone they start nothing.
        return false;
    }
}

class InputDropFilter final : public QObject {
public:
    bool eventFilter(QObject* /*watched*/, QEvent* event) override {
        return g_dropInput && isUserInput(event->type());
    }
};

// A modal loop run while pending input is being dropped takes input again
// for its own duration.
class ModalScope {
public:
    ModalScope() : saved_(std::exchange(g_dropInput, false)) {}
    ~ModalScope() { g_dropInput = saved_; }
    ModalScope(const ModalScope&) = delete;
    ModalScope& operator=(const ModalScope&) = delete;
private:
    bool saved_;
};

class QtBackend final : public Backend {
public:
    explicit QtBackend(std::unique_ptr<QApplication> app)
        : app_(std::move(app)), winsys_(std::make_unique<WinSys>()) {
        // Windows close when the runtime says so, and a closed box never ends its loops.
        QApplication::setQuitOnLastWindowClosed(false);
        if (app_) {
            static const bool registered = (std::atexit([] { g_processExiting = true; }), true);
            (void)registered;
        }
    }

    ~QtBackend() override {
        // Destroying the application after main() returned crashes inside
        // Qt, whose globals are already gone; the system reclaims it.
        if (g_processExiting) {
            (void)winsys_.release();
            (void)app_.release();
        }
    }

    const char* name() const override { return "qt"; }

    Answer messageBox(std::string_view text, std::string_view title, unsigned style) override {
        try {
            const ButtonSet& set = kButtonSets[static_cast<std::size_t>(buttonsOfStyle(style))];
            QPointer<QWidget> opener = QApplication::activeWindow();
            // The box is part of what happens in the window that opened it:
            // the window getting the keys back afterwards is no return to it.
            if (auto* top = dynamic_cast<TopWindow*>(opener.data())) top->quietNextActivation();
            QMessageBox::StandardButton pressed = QMessageBox::NoButton;
            {
                QMessageBox box(qtIcon(iconOfStyle(style)), fromWindows1252(title), QString(),
                                QMessageBox::NoButton, g_mainWindow.data());
                // Plain text: a file name or detail must never be taken for markup.
                box.setTextFormat(Qt::PlainText);
                box.setText(fromWindows1252Lines(text));
                for (QMessageBox::StandardButton b : set.buttons)
                    if (b != QMessageBox::NoButton) box.addButton(b);
                box.setDefaultButton(set.buttons[0]);
                box.setEscapeButton(box.button(set.escape));
                reserveTitleWidth(box);
                ModalScope modal;
                box.exec();
                pressed = box.clickedButton() ? box.standardButton(box.clickedButton()) : set.escape;
            }
            // The window that was active before gets the focus back (the
            // window system does not always give it back by itself).
            QWidget* back = opener ? opener.data() : g_mainWindow.data();
            if (back && back->isVisible()) back->activateWindow();
            return answerOf(pressed);
        } catch (...) {
            return Answer::Cancel;
        }
    }

    bool hasMainWindow() const override { return !g_mainWindow.isNull(); }

    // Qt cannot take events out of its queues unhandled without harm: posted
    // events also carry its own bookkeeping (repaint requests, deferred
    // deletes, queued calls), and removing those leaves windows unpainted
    // and objects undeleted. What must not reach the application is the
    // user's pending input (keys typed ahead would answer the next box), so
    // the queues are flushed with every input event dropped on the way;
    // timers wait for the next pump.
    void discardPendingEvents() override {
        try {
            InputDropFilter filter;
            QCoreApplication::instance()->installEventFilter(&filter);
            g_dropInput = true;
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::X11ExcludeTimers);
            g_dropInput = false;
            QCoreApplication::instance()->removeEventFilter(&filter);
        } catch (...) {
            g_dropInput = false;
        }
    }

    void pumpEvents() override {
        try {
            QCoreApplication::processEvents();
        } catch (...) {
        }
    }

    FontMetrics systemFontMetrics() const override {
        try {
            return metricsOf(systemFixedFont());
        } catch (...) {
            return FontMetrics{8, 16};
        }
    }

    FontMetrics fontMetrics(const FontSpec& spec) const override {
        try {
            return metricsOf(makeFont(spec));
        } catch (...) {
            return FontMetrics{8, 16};
        }
    }

    // The window system (qt_winsys.h).
    bool windowsAvailable() const override { return winsys_->windowsAvailable(); }
    void setEventSink(EventSink sink) override { winsys_->setEventSink(std::move(sink)); }
    Rect workArea() const override { return winsys_->workArea(); }
    Size frameExtra(WindowStyle style, bool withMenu) const override { return winsys_->frameExtra(style, withMenu); }
    Size textCell(const WindowSpec& font) const override { return winsys_->textCell(font); }
    WinHandle createWindow(const WindowSpec& spec) override { return winsys_->createWindow(spec); }
    void destroyWindow(WinHandle w) override { winsys_->destroyWindow(w); }
    void showWindow(WinHandle w, bool activate) override { winsys_->showWindow(w, activate); }
    void setTitle(WinHandle w, std::string_view title) override { winsys_->setTitle(w, title); }
    void setEnabled(WinHandle w, bool enabled) override { winsys_->setEnabled(w, enabled); }
    void activate(WinHandle w) override { winsys_->activate(w); }
    void setClientSize(WinHandle w, Size client) override { winsys_->setClientSize(w, client); }
    void move(WinHandle w, Point frameTopLeft) override { winsys_->move(w, frameTopLeft); }
    Rect frameRect(WinHandle w) const override { return winsys_->frameRect(w); }
    Size clientSize(WinHandle w) const override { return winsys_->clientSize(w); }
    void setContentSize(WinHandle w, Size content, Size lineStep, Size pageStep) override {
        winsys_->setContentSize(w, content, lineStep, pageStep);
    }
    Point scrollPosition(WinHandle w) const override { return winsys_->scrollPosition(w); }
    void setMenuBar(WinHandle w, const std::vector<MenuItem>& menus) override { winsys_->setMenuBar(w, menus); }
    bool createControl(WinHandle w, const ControlSpec& spec) override { return winsys_->createControl(w, spec); }
    void destroyControl(WinHandle w, int id) override { winsys_->destroyControl(w, id); }
    bool hasControl(WinHandle w, int id) const override { return winsys_->hasControl(w, id); }
    bool setText(WinHandle w, int id, std::string_view text) override { return winsys_->setText(w, id, text); }
    std::string text(WinHandle w, int id) const override { return winsys_->text(w, id); }
    void setChecked(WinHandle w, int id, bool on) override { winsys_->setChecked(w, id, on); }
    bool checked(WinHandle w, int id) const override { return winsys_->checked(w, id); }
    void setControlEnabled(WinHandle w, int id, bool on) override { winsys_->setControlEnabled(w, id, on); }
    void moveControl(WinHandle w, int id, Rect r) override { winsys_->moveControl(w, id, r); }
    void selectAll(WinHandle w, int id) override { winsys_->selectAll(w, id); }
    void setValue(WinHandle w, int id, int value) override { winsys_->setValue(w, id, value); }
    void setRange(WinHandle w, int id, int maximum) override { winsys_->setRange(w, id, maximum); }
    int selection(WinHandle w, int id) const override { return winsys_->selection(w, id); }
    void setSelection(WinHandle w, int id, int row) override { winsys_->setSelection(w, id, row); }
    void setHighlighted(WinHandle w, int id, bool on) override { winsys_->setHighlighted(w, id, on); }
    void setFocus(WinHandle w, int id) override { winsys_->setFocus(w, id); }
    int focusedControl(WinHandle w) const override { return winsys_->focusedControl(w); }
    Rect controlScreenRect(WinHandle w, int id) const override { return winsys_->controlScreenRect(w, id); }
    Point cursorPosition() const override { return winsys_->cursorPosition(); }
    void startTimer(WinHandle w, int id, int ms) override { winsys_->startTimer(w, id, ms); }
    void killTimer(WinHandle w, int id) override { winsys_->killTimer(w, id); }
    void runUntil(const std::function<bool()>& done) override { winsys_->runUntil(done); }
    int popupMenu(const std::vector<std::string>& items, Point at) override { return winsys_->popupMenu(items, at); }
    std::string fileDialog(const FileDialogSpec& spec) override { return winsys_->fileDialog(spec); }
    std::string folderDialog(std::string_view title, std::string_view start) override {
        return winsys_->folderDialog(title, start);
    }
    bool setCanvas(WinHandle w, PaintFn paint) override { return winsys_->setCanvas(w, std::move(paint)); }
    void repaint(WinHandle w) override { winsys_->repaint(w); }
    PrintResult printPage(std::string_view docName, const PaintFn& paint) override {
        return winsys_->printPage(docName, paint);
    }
    bool renderFile(const std::string& path, ImageFormat format, Size size, const PaintFn& paint) override {
        return winsys_->renderFile(path, format, size, paint);
    }
    std::unique_ptr<PrintJob> startPrintJob(const PrintJobSpec& spec, PrintResult& result) override {
        return startTextPrintJob(spec, result);
    }

    WinSys& winsys() { return *winsys_; }

private:
    // Declared first so that it is destroyed last.
    std::unique_ptr<QApplication> app_;
    std::unique_ptr<WinSys> winsys_;
};

}  // namespace

int messageBoxTitleWidth(const QString& title, const QFont& font) {
    QFont bold = font;
    bold.setBold(true);
    const QFontMetrics metrics(bold);
    // The title bar around the text: the window icon on the left, minimise,
    // maximise and close on the right, each about a line high, and padding.
    return metrics.horizontalAdvance(title) + 6 * metrics.height();
}

void setMainWindow(QWidget* window) { g_mainWindow = window; }

QWidget* mainWindow() { return g_mainWindow.data(); }

namespace {
WinSys* installedWinSys() {
    auto* backend = dynamic_cast<QtBackend*>(&platform::backend());
    return backend ? &backend->winsys() : nullptr;
}
}  // namespace

QWidget* windowWidget(WinHandle w) {
    WinSys* sys = installedWinSys();
    return sys ? sys->window(w) : nullptr;
}

QWidget* controlWidget(WinHandle w, int id) {
    WinSys* sys = installedWinSys();
    TopWindow* win = sys ? sys->window(w) : nullptr;
    return win ? win->control(id) : nullptr;
}

}  // namespace qt

std::unique_ptr<Backend> makeQtBackend(int& argc, char** argv) {
    try {
        std::unique_ptr<QApplication> owned;
        if (!QCoreApplication::instance()) {
            owned = std::make_unique<QApplication>(argc, argv);
        } else if (!qobject_cast<QApplication*>(QCoreApplication::instance())) {
            std::fputs("platform: the application object has no widgets; windows are not available\n", stderr);
            return makeConsoleBackend();
        }
        return std::make_unique<qt::QtBackend>(std::move(owned));
    } catch (...) {
        return makeConsoleBackend();
    }
}

}  // namespace platform
