// A window system kept in memory for the screens' window side: windows and
// their controls (text, check state, focus, rectangles and styles), focus
// changes reported to the runtime as a real window system does, and a
// script of keys, characters, clicks and probes played by the modal loop.
#pragma once
#include <deque>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "shell/winstack.h"

namespace screentest {

class ScreensFake final : public platform::Backend {
public:
    struct Control {
        platform::ControlSpec spec;
        bool checked = false;
        bool selected = false;  // all text selected: typing replaces it
        bool enabled = true;
        int row = -1;           // list box / combo box: the selected row
    };
    struct Win {
        platform::WindowSpec spec;
        std::map<int, Control> controls;
        platform::Size client;
        platform::Size content;
        platform::Point position{-1, -1};
        bool shown = false;
        bool destroyed = false;
        int focus = 0;
    };
    // One step of the script: an event, or a probe run at that moment.
    struct Step {
        platform::Event ev;
        std::function<void()> probe;
    };
    std::map<platform::WinHandle, Win> windows;  // destroyed ones stay, marked
    platform::WinHandle next = 1;
    std::deque<Step> script;
    platform::Rect work{0, 0, 1000, 700};
    bool starved = false;  // a loop ran out of script before it was done
    platform::EventSink sink;

    // Script builders (the event goes to the top window's focused control).
    void key(int vk, bool shift = false, bool ctrl = false) {
        script.push_back({{platform::EventKind::Key, 0, -1, vk, shift, ctrl}, {}});
    }
    // Types printable text: each character's key, then the character.
    void type(const std::string& text) {
        for (char c : text) {
            int vk = c >= 'a' && c <= 'z' ? c - 32 : static_cast<unsigned char>(c);
            script.push_back({{platform::EventKind::Key, 0, -1, vk, false, false}, {}});
            script.push_back({{platform::EventKind::Char, 0, -1, static_cast<unsigned char>(c), false, false}, {}});
        }
    }
    void closeBox() { script.push_back({{platform::EventKind::Close, 0, 0, 0, false, false}, {}}); }
    // A click on a button: it takes the focus, then reports its command.
    void command(int id) {
        click(id);
        script.push_back({{platform::EventKind::Command, 0, id, 0, false, false}, {}});
    }
    // A mouse click into a control: it takes the focus.
    void click(int id) {
        script.push_back({{}, [this, id] { setFocus(rt::WinTop(), id); }});
    }
    void probe(std::function<void()> fn) { script.push_back({{}, std::move(fn)}); }
    // The user selects row `row` of list or combo `id` (a list reports it).
    void choose(int id, int row) {
        script.push_back({{}, [this, id, row] { setSelection(rt::WinTop(), id, row); }});
    }

    const Win* win(platform::WinHandle w) const {
        auto it = windows.find(w);
        return it == windows.end() ? nullptr : &it->second;
    }
    const Control* control(platform::WinHandle w, int id) const {
        const Win* x = win(w);
        if (!x) return nullptr;
        auto c = x->controls.find(id);
        return c == x->controls.end() ? nullptr : &c->second;
    }
    platform::WinHandle last() const { return next - 1; }
    int focusOf(platform::WinHandle w) const {
        const Win* x = win(w);
        return x ? x->focus : 0;
    }

    const char* name() const override { return "screens-fake"; }
    platform::Answer messageBox(std::string_view, std::string_view, unsigned) override { return platform::Answer::Ok; }
    bool hasMainWindow() const override { return false; }
    void discardPendingEvents() override {}
    void pumpEvents() override {}
    platform::FontMetrics systemFontMetrics() const override { return {7, 13}; }  // cell 8 x 16
    platform::FontMetrics fontMetrics(const platform::FontSpec&) const override { return {7, 13}; }

    bool windowsAvailable() const override { return true; }
    void setEventSink(platform::EventSink s) override { sink = std::move(s); }
    platform::Rect workArea() const override { return work; }
    platform::Size frameExtra(platform::WindowStyle, bool) const override { return {8, 30}; }
    platform::Size textCell(const platform::WindowSpec&) const override { return {8, 16}; }
    platform::WinHandle createWindow(const platform::WindowSpec& spec) override {
        Win& w = windows[next];
        w.spec = spec;
        w.client = spec.client;
        w.position = spec.position;
        return next++;
    }
    void destroyWindow(platform::WinHandle w) override {
        auto it = windows.find(w);
        if (it == windows.end() || it->second.destroyed) return;
        it->second.destroyed = true;
        send({platform::EventKind::Destroyed, w, 0, 0, false, false});
    }
    void showWindow(platform::WinHandle w, bool) override {
        if (Win* x = live(w)) x->shown = true;
    }
    void setClientSize(platform::WinHandle w, platform::Size s) override {
        if (Win* x = live(w)) x->client = s;
    }
    void move(platform::WinHandle w, platform::Point p) override {
        if (Win* x = live(w)) x->position = p;
    }
    platform::Rect frameRect(platform::WinHandle w) const override {
        const Win* x = win(w);
        if (!x || x->destroyed) return {};
        return {x->position.x, x->position.y, x->client.width + 8, x->client.height + 30};
    }
    platform::Size clientSize(platform::WinHandle w) const override {
        const Win* x = win(w);
        return x && !x->destroyed ? x->client : platform::Size{};
    }
    void setContentSize(platform::WinHandle w, platform::Size content, platform::Size, platform::Size) override {
        if (Win* x = live(w)) x->content = content;
    }
    bool createControl(platform::WinHandle w, const platform::ControlSpec& spec) override {
        Win* x = live(w);
        if (!x) return false;
        x->controls[spec.id].spec = spec;
        return true;
    }
    bool hasControl(platform::WinHandle w, int id) const override {
        const Win* x = win(w);
        return x && !x->destroyed && x->controls.count(id);
    }
    bool setText(platform::WinHandle w, int id, std::string_view text) override {
        Control* c = mut(w, id);
        if (c) c->spec.text = std::string(text);
        return c != nullptr;
    }
    std::string text(platform::WinHandle w, int id) const override {
        const Control* c = control(w, id);
        return c ? c->spec.text : std::string();
    }
    void selectAll(platform::WinHandle w, int id) override {
        if (Control* c = mut(w, id)) c->selected = true;
    }
    void setChecked(platform::WinHandle w, int id, bool on) override {
        if (Control* c = mut(w, id)) c->checked = on;
    }
    bool checked(platform::WinHandle w, int id) const override {
        const Control* c = control(w, id);
        return c && c->checked;
    }
    // Focus changes reach the runtime as they happen: the old control loses
    // it, the new one gets it.
    void setFocus(platform::WinHandle w, int id) override {
        Win* x = live(w);
        if (!x || x->focus == id) return;
        int old = x->focus;
        x->focus = id;
        if (!x->shown) return;
        if (old) send({platform::EventKind::FocusOut, w, old, 0, false, false});
        send({platform::EventKind::FocusIn, w, id, 0, false, false});
    }
    int focusedControl(platform::WinHandle w) const override { return focusOf(w); }
    void destroyControl(platform::WinHandle w, int id) override {
        if (Win* x = live(w)) x->controls.erase(id);
    }
    void setControlEnabled(platform::WinHandle w, int id, bool on) override {
        if (Control* c = mut(w, id)) c->enabled = on;
    }
    int selection(platform::WinHandle w, int id) const override {
        const Control* c = control(w, id);
        return c ? c->row : -1;
    }
    // A combo box's text is its selected item; a list box reports a change.
    void setSelection(platform::WinHandle w, int id, int row) override {
        Control* c = mut(w, id);
        if (!c || c->row == row) return;
        c->row = row;
        if (row >= 0 && row < static_cast<int>(c->spec.items.size())) c->spec.text = c->spec.items[row];
        if (c->spec.kind == platform::ControlKind::ListBox)
            send({platform::EventKind::Selected, w, id, 0, false, false});
    }
    void runUntil(const std::function<bool()>& done) override {
        while (!done()) {
            if (script.empty()) {
                starved = true;
                return;
            }
            Step s = script.front();
            script.pop_front();
            if (s.probe) {
                s.probe();
                continue;
            }
            play(s.ev);
        }
    }

private:
    Win* live(platform::WinHandle w) {
        auto it = windows.find(w);
        return it == windows.end() || it->second.destroyed ? nullptr : &it->second;
    }
    Control* mut(platform::WinHandle w, int id) {
        Win* x = live(w);
        if (!x) return nullptr;
        auto c = x->controls.find(id);
        return c == x->controls.end() ? nullptr : &c->second;
    }
    bool send(const platform::Event& ev) { return sink ? sink(ev) : rt::WinDispatch(ev); }
    // An event the runtime does not use goes to the control as usual:
    // characters are typed into edits, Space toggles a check box.
    void play(platform::Event ev) {
        if (!ev.window) ev.window = rt::WinTop();
        if (ev.id == -1) ev.id = focusOf(ev.window);
        bool used = send(ev);
        if (used) return;
        Control* c = mut(ev.window, ev.id);
        if (!c) return;
        if (ev.kind == platform::EventKind::Char && c->spec.kind == platform::ControlKind::Edit &&
            !(c->spec.style & platform::style::ReadOnly)) {
            if (c->selected) c->spec.text.clear();
            c->selected = false;
            if (!c->spec.limit || static_cast<int>(c->spec.text.size()) < c->spec.limit)
                c->spec.text += static_cast<char>(ev.key);
        }
        if (ev.kind == platform::EventKind::Key && ev.key == platform::vk::SPACE &&
            c->spec.kind == platform::ControlKind::CheckBox)
            c->checked = !c->checked;
    }
};

}  // namespace screentest
