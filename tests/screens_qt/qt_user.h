// A user at the keyboard of the Qt backend's windows, for the screens' Qt
// tests and benchmarks: a script of real key presses (QTest) sent to the
// widget that has the keyboard focus, played one step per turn of the event
// loop while one of the runtime's modal loops runs (and the loops they open,
// such as message boxes), and a watchdog that ends
// a loop the script left open (it closes the windows and reports it), so a
// test fails instead of hanging.
#pragma once
#include <QApplication>
#include <QObject>
#include <QString>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <cstddef>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "shell/winstack.h"

namespace screensqt {

class QtUser {
public:
    using Step = std::function<void()>;

    QtUser() = default;
    QtUser(const QtUser&) = delete;
    QtUser& operator=(const QtUser&) = delete;

    // A key press and release on the focused widget.
    void key(Qt::Key k, Qt::KeyboardModifiers mods = Qt::NoModifier) {
        steps_.push_back([this, k, mods] {
            if (QWidget* w = target()) QTest::keyClick(w, k, mods);
        });
    }
    // Printable text typed into the focused widget, key by key.
    void type(const QString& text) {
        steps_.push_back([this, text] {
            if (QWidget* w = target()) QTest::keyClicks(w, text);
        });
    }
    // The close box of the active window (a close request the window may refuse).
    void closeBox() {
        steps_.push_back([this] {
            QWidget* w = QApplication::activeWindow();
            if (!w) {
                fail("no active window to close");
                return;
            }
            w->close();
        });
    }
    // Anything else at this point of the script (a look at the widgets).
    void probe(Step fn) { steps_.push_back(std::move(fn)); }
    // Waits, turn by turn of the event loop, until `done` holds (the
    // window system's answers that come late, such as an activation).
    void waitFor(std::function<bool()> done) {
        steps_.push_back([this, done = std::move(done)] {
            if (!done()) --next_;
        });
    }

    // Plays the steps from the next turn of the event loop on, each after
    // the events of the one before were handled. After `watchdogMs` the
    // watchdog closes the visible windows (and a second later every window
    // of the runtime).
    void start(int watchdogMs = 5000) {
        next_ = 0;
        // A timer, not a queued call: the window system's own flushes (a
        // message box drops the keys typed ahead) leave the script waiting.
        stepper_ = new QTimer(owned_);
        stepper_->setSingleShot(true);
        stepper_->setInterval(0);
        QObject::connect(stepper_, &QTimer::timeout, owned_, [this] { play(); });
        stepper_->start();
        QTimer::singleShot(watchdogMs, owned_, [this] {
            timedOut_ = true;
            fail("the watchdog ended the modal loop");
            for (QWidget* w : QApplication::topLevelWidgets())
                if (w->isVisible()) w->close();
            QTimer::singleShot(1000, owned_, [] { rt::WinCloseAll(); });
        });
    }
    // Stops the script and the watchdog (steps not yet played stay unplayed).
    void stop() {
        delete owned_;
        owned_ = new QObject;
        stepper_ = nullptr;
    }
    ~QtUser() { delete owned_; }

    // Steps not played (the modal loop ended before the script did).
    std::size_t left() const { return steps_.size() - next_; }
    bool timedOut() const { return timedOut_; }
    // The first thing that went wrong ("" when nothing did).
    const std::string& problem() const { return problem_; }
    // Forgets the steps and the outcome of the last run.
    void clear() {
        stop();
        steps_.clear();
        next_ = 0;
        timedOut_ = false;
        problem_.clear();
    }

private:
    void play() {
        if (next_ >= steps_.size()) return;
        Step step = steps_[next_++];
        // The next step is due before this one runs: a step that opens a
        // modal loop of its own (a message box) is answered from inside it.
        stepper_->start();
        step();
    }
    QWidget* target() {
        QWidget* w = QApplication::focusWidget();
        if (!w) w = QApplication::activeWindow();
        if (!w) fail("no widget has the keyboard focus at step " + std::to_string(next_));
        return w;
    }
    void fail(const std::string& what) {
        if (problem_.empty()) problem_ = what;
    }

    std::vector<Step> steps_;
    std::size_t next_ = 0;
    bool timedOut_ = false;
    std::string problem_;
    // The timers' context: replacing it drops every pending step and the watchdog.
    QObject* owned_ = new QObject;
    QTimer* stepper_ = nullptr;  // plays the next step (a child of owned_)
};

}  // namespace screensqt
