// A small window system for the general windows' tests: it keeps the
// windows and controls it is asked for, and plays a script of events
// through the window layer while a loop runs or pending events are pumped.
#pragma once
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "shell/winstack.h"

namespace testsupport {

// Keeps every window and control it is asked for in maps keyed by handle and control id, and
// answers each query from those records. Queued events wait in the script until pumpEvents or
// runUntil plays them through rt::WinDispatch. An event with no window goes to whichever window is
// top when it is played, not when it was queued. Handles count up from 1 and are not reused after
// a window is destroyed.
class GenwinFake final : public platform::Backend {
public:
    // Per-control state. range starts from spec.limit at creation and setRange replaces it;
    // selection stays -1 until setSelection, and selection() also gives -1 for an unknown control.
    struct Control {
        platform::ControlSpec spec;
        int value = 0;
        int range = 0;
        int selection = -1;
        bool highlighted = false;
    };
    // Per-window record. spec keeps the values given to createWindow, so the position and client
    // size never change afterwards. A focus of 0 means no control has focus.
    struct Win {
        platform::WindowSpec spec;
        std::map<int, Control> controls;
        std::vector<int> order;  // control ids in creation order
        bool shown = false;
        bool enabled = true;
        int focus = 0;
    };
    // showWindow, setEnabled and setFocus index with operator[], so calling them with an unknown
    // handle adds an empty entry, and hasMainWindow then reports true.
    std::map<platform::WinHandle, Win> windows;
    // Post-incremented by createWindow, so the first three windows get 1, 2 and 3, and last() is
    // next - 1 even when that window is gone.
    platform::WinHandle next = 1;
    std::deque<platform::Event> script;  // played by runUntil and pumpEvents
    // When true, createControl fails and records nothing, so the tests can reach the error path of
    // a window that cannot get its controls.
    bool refuseControls = false;
    // setHighlighted adds an id only when switching a highlight on, and adds it even when the
    // control is not found.
    std::vector<int> highlightTrail;     // ids highlighted, in order
    // Dialog answers.
    std::vector<platform::FileDialogSpec> fileDialogs;
    // fileDialog returns this unchanged; the tests leave it empty to act as a cancelled dialog.
    std::string fileAnswer;
    // popupMenu returns this unchanged. The tests read it as a zero-based row: 1 makes ChoiceMenu
    // answer 2, and -1 makes it answer 0.
    int popupAnswer = -1;
    std::vector<std::string> popupItems;
    platform::Point popupAt{};
    // Returned by cursorPosition; a choice menu given the point {-1, -1} opens here.
    platform::Point cursor{300, 200};
    std::string moveTo;                  // a folder the file dialog makes current, as a real one may
    std::function<void()> onLoop;        // called as a loop starts (to look at the window it runs)

    // Queues a key (virtual key) for the window that is top when it is played.
    void key(int vk) { script.push_back({platform::EventKind::Key, 0, 0, vk, false, false}); }
    // Window 0 is filled in with the top window at play time; the third field carries the control
    // id, as the key's code does in the fourth field for key().
    void command(int id) { script.push_back({platform::EventKind::Command, 0, id, 0, false, false}); }
    void doubleClick(int id) { script.push_back({platform::EventKind::DoubleClick, 0, id, 0, false, false}); }
    void close() { script.push_back({platform::EventKind::Close, 0, 0, 0, false, false}); }

    // Read-only lookup that gives nullptr when either the window or the control is unknown; mut is
    // the same lookup for callers that change the control.
    const Control* control(platform::WinHandle w, int id) const {
        auto it = windows.find(w);
        if (it == windows.end()) return nullptr;
        auto c = it->second.controls.find(id);
        return c == it->second.controls.end() ? nullptr : &c->second;
    }
    // The last window created (it may be gone).
    platform::WinHandle last() const { return next - 1; }

    const char* name() const override { return "genwin-fake"; }
    platform::Answer messageBox(std::string_view, std::string_view, unsigned) override { return platform::Answer::Ok; }
    // Counts every entry in windows, including those that operator[] added.
    bool hasMainWindow() const override { return !windows.empty(); }
    void discardPendingEvents() override {}
    platform::FontMetrics systemFontMetrics() const override { return {7, 13}; }  // cell 8 x 16
    platform::FontMetrics fontMetrics(const platform::FontSpec&) const override { return {7, 13}; }

    bool windowsAvailable() const override { return true; }
    // A work area of 1000 x 700 and a frame of 8 x 30 let the tests work out positions: a 340-wide
    // progress window centres at x = (1000 - 348) / 2 = 326.
    platform::Rect workArea() const override { return {0, 0, 1000, 700}; }
    platform::Size frameExtra(platform::WindowStyle, bool) const override { return {8, 30}; }
    // Only records the spec, and takes the handle before next moves on.
    platform::WinHandle createWindow(const platform::WindowSpec& spec) override {
        windows[next].spec = spec;
        return next++;
    }
    // Erasing an unknown handle does nothing; the handle is not handed out again.
    void destroyWindow(platform::WinHandle w) override { windows.erase(w); }
    void showWindow(platform::WinHandle w, bool) override { windows[w].shown = true; }
    void setEnabled(platform::WinHandle w, bool on) override { windows[w].enabled = on; }
    platform::Size clientSize(platform::WinHandle w) const override {
        auto it = windows.find(w);
        return it == windows.end() ? platform::Size{} : it->second.spec.client;
    }
    // Adds the same 8 x 30 frame as frameExtra to the stored position, which is the frame's
    // top-left corner.
    platform::Rect frameRect(platform::WinHandle w) const override {
        auto it = windows.find(w);
        if (it == windows.end()) return {};
        const auto& s = it->second.spec;
        return {s.position.x, s.position.y, s.client.width + 8, s.client.height + 30};
    }
    // Refusal or an unknown window returns false before anything is stored. A repeated id
    // overwrites the map entry but is pushed onto order again.
    bool createControl(platform::WinHandle w, const platform::ControlSpec& spec) override {
        auto it = windows.find(w);
        if (refuseControls || it == windows.end()) return false;
        it->second.controls[spec.id].spec = spec;
        it->second.controls[spec.id].range = spec.limit;
        it->second.order.push_back(spec.id);
        return true;
    }
    bool hasControl(platform::WinHandle w, int id) const override { return control(w, id) != nullptr; }
    // Returns whether the control exists, so callers can tell when a text went nowhere.
    bool setText(platform::WinHandle w, int id, std::string_view text) override {
        Control* c = mut(w, id);
        if (c) c->spec.text = std::string(text);
        return c != nullptr;
    }
    std::string text(platform::WinHandle w, int id) const override {
        const Control* c = control(w, id);
        return c ? c->spec.text : std::string();
    }
    void setValue(platform::WinHandle w, int id, int v) override { if (Control* c = mut(w, id)) c->value = v; }
    void setRange(platform::WinHandle w, int id, int m) override { if (Control* c = mut(w, id)) c->range = m; }
    int selection(platform::WinHandle w, int id) const override {
        const Control* c = control(w, id);
        return c ? c->selection : -1;
    }
    void setSelection(platform::WinHandle w, int id, int row) override { if (Control* c = mut(w, id)) c->selection = row; }
    // The flag is stored only on an existing control, but the trail records every switch-on.
    void setHighlighted(platform::WinHandle w, int id, bool on) override {
        if (Control* c = mut(w, id)) c->highlighted = on;
        if (on) highlightTrail.push_back(id);
    }
    void setFocus(platform::WinHandle w, int id) override { windows[w].focus = id; }
    int focusedControl(platform::WinHandle w) const override {
        auto it = windows.find(w);
        return it == windows.end() ? 0 : it->second.focus;
    }
    platform::Point cursorPosition() const override { return cursor; }
    // Offsets by 4 and 26, the left and top share of the 8 x 30 frame. A window at (100, 50) with
    // a control at (200, 150) gives a screen rectangle starting at (304, 226).
    platform::Rect controlScreenRect(platform::WinHandle w, int id) const override {
        const Control* c = control(w, id);
        if (!c) return {};
        const auto& p = windows.at(w).spec.position;
        return {p.x + 4 + c->spec.rect.x, p.y + 26 + c->spec.rect.y, c->spec.rect.width, c->spec.rect.height};
    }

    // The check is redone after each event, so events queued while one is dispatched are played
    // too.
    void pumpEvents() override {
        while (!script.empty()) playOne();
    }
    // onLoop runs before any event. The loop also ends when the script runs out, even if done() is
    // still false, so each test must queue the event that ends its loop.
    void runUntil(const std::function<bool()>& done) override {
        if (onLoop) onLoop();
        while (!done() && !script.empty()) playOne();
    }
    int popupMenu(const std::vector<std::string>& items, platform::Point at) override {
        popupItems = items;
        popupAt = at;
        return popupAnswer;
    }
    // The folder changes before the answer returns, as a real dialog may do, so the tests can
    // check whether the caller puts the old folder back.
    std::string fileDialog(const platform::FileDialogSpec& spec) override {
        fileDialogs.push_back(spec);
        if (!moveTo.empty()) std::filesystem::current_path(moveTo);
        return fileAnswer;
    }

private:
    Control* mut(platform::WinHandle w, int id) {
        auto it = windows.find(w);
        if (it == windows.end()) return nullptr;
        auto c = it->second.controls.find(id);
        return c == it->second.controls.end() ? nullptr : &c->second;
    }
    // Needs a non-empty script. The event is popped before dispatch, so a handler that pumps again
    // does not replay it. Resolving the window only now sends a key to the top window at that
    // moment, such as a dialog opened by an earlier event.
    void playOne() {
        platform::Event ev = script.front();
        script.pop_front();
        if (!ev.window) ev.window = rt::WinTop();
        rt::WinDispatch(ev);
    }
};

}  // namespace testsupport
