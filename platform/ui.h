// The window system as the runtime sees it: top-level windows of the
// runtime's kinds, controls addressed by (window, identifier), menus, focus,
// timers, modal loops, scrolling and the file and folder dialogs. Plain C++
// types only; the Qt backend implements them with Qt Widgets, the console
// backend has no windows (every creation answers 0).
//
// Everything that happens in a window reaches the runtime as a call of the
// one event sink (setEventSink), the way a window procedure is called: keys
// as the platform's virtual-key codes with the modifier state, focus changes
// of controls, commands of buttons and menu items, close requests, timer
// ticks. Positions and sizes are device-independent pixels.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/painter.h"

namespace platform {

// A top-level window (0 = none). Handles are never reused in a process.
using WinHandle = std::uint32_t;

struct Point {
    int x = 0;
    int y = 0;
};
struct Size {
    int width = 0;
    int height = 0;
};
struct Rect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

// How a top-level window looks and behaves (the runtime maps its window
// kinds 0-11 onto these).
enum class WindowStyle {
    Main,    // caption, system menu, minimise box; may carry a menu bar
    Dialog,  // pop-up with caption, system menu and modal frame: disables its owner
    Plain,   // plain overlapped window, shown without activation
};

struct WindowSpec {
    WindowStyle style = WindowStyle::Main;
    std::string className;   // windows of one kind share a class name
    std::string title;       // Windows-1252
    WinHandle owner = 0;     // the window below it (0: none)
    Size client;             // client-area size; 0 x 0 lets the backend choose
    Point position{-1, -1};  // frame's top-left on the screen; -1: centred on the work area
    std::string fontFace;    // the character-cell font of every control (empty: fixed system font)
    int fontHeight = 0;      // pixel height of that font (0: the backend's default)
    int fontWidth = 0;       // average character width (0: the face's own)
    int fontWeight = 400;
};

// Virtual-key codes as the runtime reads them.
namespace vk {
constexpr int BACK = 0x08, TAB = 0x09, RETURN = 0x0D, ESCAPE = 0x1B, SPACE = 0x20;
constexpr int PRIOR = 0x21, NEXT = 0x22, END = 0x23, HOME = 0x24;
constexpr int LEFT = 0x25, UP = 0x26, RIGHT = 0x27, DOWN = 0x28, DELETE_ = 0x2E;
constexpr int F1 = 0x70;  // F1..F24 follow
constexpr int OEM_6 = 0xDD;  // the ']' key
}  // namespace vk

enum class EventKind {
    Key,       // a key went down in a control or window: key = virtual key, shift, ctrl
    Char,      // a printable character was typed (after Key): key = the Windows-1252 byte
    FocusIn,   // control `id` (0: the window itself) got the focus
    FocusOut,  // control `id` lost the focus
    Command,   // button or menu item `id` was pressed / chosen
    DoubleClick,  // list box `id`: an item was double-clicked
    Close,     // the close box (or Alt+F4) asks the window to close
    Timer,     // timer `id` of the window fired
    Destroyed, // the window is gone (after destroyWindow or a system close)
    Activated, // the window became the active window again
    ContextMenu,  // the right mouse button was pressed in a canvas: `at` = screen position
    Selected,  // list box `id`: another item became the selected one
};

struct Event {
    EventKind kind = EventKind::Key;
    WinHandle window = 0;
    int id = 0;      // control or command identifier, timer id
    int key = 0;     // virtual key or character
    bool shift = false;
    bool ctrl = false;
    Point at{};      // ContextMenu: where the button was pressed (screen coordinates)
};

// The runtime's event function. For Key and Char events a true answer means
// the runtime used the key (the control does not see it); false lets the
// control handle it as usual (typing, cursor keys, Space in a check box).
// Other answers are ignored.
using EventSink = std::function<bool(const Event&)>;

enum class ControlKind {
    Label,      // static text; Style::RightAlign, Style::Center
    Edit,       // one-line input: Masked, ReadOnly, RightAlign; `limit` characters
    CheckBox,
    Button,     // push button; Style::Default marks the default button
    ListBox,    // one-column list; `items`
    ComboBox,   // drop-down list; `items`
    Progress,   // progress bar (range 0..limit)
    MultiText,  // multi-line read-only text
    Picture,    // an image file (`text` = its path), scaled to the rectangle
    Panel,      // a message panel: centred white text on grey, vertically centred
};

namespace style {
constexpr unsigned RightAlign = 1;
constexpr unsigned Masked = 2;
constexpr unsigned ReadOnly = 4;
constexpr unsigned Default = 8;
constexpr unsigned Center = 16;
constexpr unsigned NoTabStop = 32;
constexpr unsigned NoWrap = 64;  // MultiText: long lines scroll sideways; both scroll bars always shown
}  // namespace style

struct ControlSpec {
    ControlKind kind = ControlKind::Label;
    int id = 0;         // unique within its window; 0 = no identifier needed
    Rect rect;          // in the window's content coordinates
    std::string text;   // Windows-1252
    unsigned style = 0;
    int limit = 0;      // Edit: maximum characters (0: none); Progress: range maximum
    std::vector<std::string> items;  // ListBox / ComboBox
    std::string image;  // Button: a picture file shown on it instead of `text` (empty: the text)
    int itemHeight = 0;  // ListBox: row height in pixels (0: the font's)
};

// A menu bar: pop-ups hold entries and further pop-ups.
struct MenuItem {
    std::string caption;           // Windows-1252; '&' marks the mnemonic
    int command = 0;               // entries: the command identifier delivered
    std::vector<MenuItem> items;   // non-empty: a pop-up
    bool popup = false;            // true for a pop-up even when it is empty
};

// A file dialog's filters: pairs of (title, pattern list separated by ';').
struct FileFilter {
    std::string title;
    std::string patterns;
};
struct FileDialogSpec {
    bool save = false;
    std::string title;
    std::string folder;        // start folder (empty: the current one)
    std::string defaultName;   // initial file name or pattern
    std::string defaultExt;    // save: appended when the name has none
    std::vector<FileFilter> filters;
};

// The window-system part of a backend. Every method has a "no windows"
// meaning, which is what the console backend gives.
class WindowSystem {
public:
    virtual ~WindowSystem() = default;

    // True when windows can be created and shown.
    virtual bool windowsAvailable() const { return false; }
    virtual void setEventSink(EventSink sink) { (void)sink; }

    // The usable desktop area (without task bars).
    virtual Rect workArea() const { return {0, 0, 1024, 768}; }
    // Frame size added to a client area by a window of `style` (with a menu bar when asked).
    virtual Size frameExtra(WindowStyle style, bool withMenu) const { (void)style; (void)withMenu; return {}; }
    // Pixel cell of the font described (average character width, height).
    virtual Size textCell(const WindowSpec& font) const { (void)font; return {8, 16}; }

    // Creates a hidden top-level window; 0 when it cannot.
    virtual WinHandle createWindow(const WindowSpec& spec) { (void)spec; return 0; }
    // Destroys a window and its controls; a Destroyed event follows.
    virtual void destroyWindow(WinHandle w) { (void)w; }
    virtual void showWindow(WinHandle w, bool activate) { (void)w; (void)activate; }
    virtual void setTitle(WinHandle w, std::string_view title) { (void)w; (void)title; }
    virtual void setEnabled(WinHandle w, bool enabled) { (void)w; (void)enabled; }
    virtual void activate(WinHandle w) { (void)w; }
    // Client-area size and frame position.
    virtual void setClientSize(WinHandle w, Size client) { (void)w; (void)client; }
    virtual void move(WinHandle w, Point frameTopLeft) { (void)w; (void)frameTopLeft; }
    virtual Rect frameRect(WinHandle w) const { (void)w; return {}; }
    virtual Size clientSize(WinHandle w) const { (void)w; return {}; }
    // The content is `content` pixels; when the client area is smaller the
    // window shows scroll bars. Line steps and page steps in pixels.
    virtual void setContentSize(WinHandle w, Size content, Size lineStep, Size pageStep) {
        (void)w; (void)content; (void)lineStep; (void)pageStep;
    }
    virtual Point scrollPosition(WinHandle w) const { (void)w; return {}; }
    virtual void setMenuBar(WinHandle w, const std::vector<MenuItem>& menus) { (void)w; (void)menus; }

    // Controls. createControl answers false when the window does not exist.
    virtual bool createControl(WinHandle w, const ControlSpec& spec) { (void)w; (void)spec; return false; }
    virtual void destroyControl(WinHandle w, int id) { (void)w; (void)id; }
    virtual bool hasControl(WinHandle w, int id) const { (void)w; (void)id; return false; }
    virtual bool setText(WinHandle w, int id, std::string_view text) { (void)w; (void)id; (void)text; return false; }
    virtual std::string text(WinHandle w, int id) const { (void)w; (void)id; return {}; }
    virtual void setChecked(WinHandle w, int id, bool on) { (void)w; (void)id; (void)on; }
    virtual bool checked(WinHandle w, int id) const { (void)w; (void)id; return false; }
    virtual void setControlEnabled(WinHandle w, int id, bool on) { (void)w; (void)id; (void)on; }
    virtual void moveControl(WinHandle w, int id, Rect r) { (void)w; (void)id; (void)r; }
    virtual void selectAll(WinHandle w, int id) { (void)w; (void)id; }
    virtual void setValue(WinHandle w, int id, int value) { (void)w; (void)id; (void)value; }  // progress position
    virtual void setRange(WinHandle w, int id, int maximum) { (void)w; (void)id; (void)maximum; }
    virtual int selection(WinHandle w, int id) const { (void)w; (void)id; return -1; }  // list/combo, -1: none
    virtual void setSelection(WinHandle w, int id, int row) { (void)w; (void)id; (void)row; }
    // Button highlight (the list choice's cursor).
    virtual void setHighlighted(WinHandle w, int id, bool on) { (void)w; (void)id; (void)on; }

    // Focus: the control with the keyboard focus in the active window.
    virtual void setFocus(WinHandle w, int id) { (void)w; (void)id; }
    // Identifier of the focused control of `w` (0 = none or the window).
    virtual int focusedControl(WinHandle w) const { (void)w; return 0; }
    // Rectangle of a control in screen coordinates (the list choice's placing).
    virtual Rect controlScreenRect(WinHandle w, int id) const { (void)w; (void)id; return {}; }
    virtual Point cursorPosition() const { return {}; }

    // Timers: `Timer` events every `ms` milliseconds until killed.
    virtual void startTimer(WinHandle w, int id, int ms) { (void)w; (void)id; (void)ms; }
    virtual void killTimer(WinHandle w, int id) { (void)w; (void)id; }

    // Runs the event loop until `done` answers true (checked after each
    // batch of events) or no window is left.
    virtual void runUntil(const std::function<bool()>& done) { (void)done; }

    // A pop-up menu of `items` at `at` (screen coordinates); the 0-based
    // index chosen, or -1.
    virtual int popupMenu(const std::vector<std::string>& items, Point at) { (void)items; (void)at; return -1; }
    // File dialog: the chosen path, "" when cancelled.
    virtual std::string fileDialog(const FileDialogSpec& spec) { (void)spec; return {}; }
    // Folder dialog: the chosen folder, "" when cancelled.
    virtual std::string folderDialog(std::string_view title, std::string_view start) {
        (void)title; (void)start; return {};
    }

    // Drawn surfaces (platform/painter.h).
    // The client area of `w` becomes a canvas painted by `paint` on every
    // paint event (at its current size; the user may resize the window);
    // right-button presses in it arrive as ContextMenu events, keys as
    // usual. False when the window does not exist.
    virtual bool setCanvas(WinHandle w, PaintFn paint) { (void)w; (void)paint; return false; }
    // Asks for the canvas of `w` to be painted again soon.
    virtual void repaint(WinHandle w) { (void)w; }
    // The print dialog, then one landscape page painted by `paint` and
    // printed under `docName` (Windows-1252). Cancelled when the dialog is.
    virtual PrintResult printPage(std::string_view docName, const PaintFn& paint) {
        (void)docName; (void)paint; return PrintResult::Failed;
    }
    // Starts a document of text pages on a printer: the print dialog when
    // `spec.askUser`, else the printer `spec.printer` (or the default one).
    // Null, with `result` Cancelled or Failed, when no job could be started.
    virtual std::unique_ptr<PrintJob> startPrintJob(const PrintJobSpec& spec, PrintResult& result) {
        (void)spec;
        result = PrintResult::Failed;
        return nullptr;
    }
    // Writes what `paint` draws on a surface of `size` pixels to `path`
    // (a PNG image, an SVG drawing, a landscape one-page PDF whose page
    // takes the drawing scaled to fit). False when it cannot be written.
    virtual bool renderFile(const std::string& path, ImageFormat format, Size size, const PaintFn& paint) {
        (void)path; (void)format; (void)size; (void)paint; return false;
    }
};

}  // namespace platform
