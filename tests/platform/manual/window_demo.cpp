// A manual look at the window system (not a test): a main window with a menu
// bar and a form dialog of labels, inputs, a check box and buttons placed in
// character cells, as the screens place them. Run it on a display, or with
// screenshot.sh. Esc or the close box ends it.
#include <string>
#include <vector>

#include "platform/platform.h"

using namespace platform;

namespace {

// Fills a ControlSpec. The demo uses limit as an edit's maximum length (8, 30, 10) or as a
// progress bar's top value (100).
ControlSpec control(ControlKind kind, int id, Rect rect, std::string text, unsigned st = 0, int limit = 0) {
    ControlSpec spec;
    spec.kind = kind;
    spec.id = id;
    spec.rect = rect;
    spec.text = std::move(text);
    spec.style = st;
    spec.limit = limit;
    return spec;
}

MenuItem entry(std::string caption, int command, std::vector<MenuItem> items = {}) {
    MenuItem item;
    item.caption = std::move(caption);
    item.command = command;
    item.items = std::move(items);
    // An entry is a popup exactly when it has sub-items, so the top-level File and Help entries
    // are popups and the leaf entries are not.
    item.popup = !item.items.empty();
    return item;
}

}  // namespace

int main(int argc, char** argv) {
    install(makeQtBackend(argc, argv));
    Backend& ui = backend();
    WindowSpec font;
    font.fontFace = "Lucida Console";
    font.fontHeight = 16;
    const Size text = ui.textCell(font);
    // A cell is one pixel wider and three taller than the font's text cell: an 8 by 16 text cell
    // gives 9 by 19.
    const Size cell{text.width + 1, text.height + 3};
    // x(column) is (column + 1) * width + 1, one cell in from the left edge; y(row) is row *
    // height + 1. With a 9 by 19 cell, x(0) = 10 and y(1) = 20.
    const auto x = [&](int column) { return (column + 2 - 1) * cell.width + 1; };
    const auto y = [&](int row) { return (row + 1 - 1) * cell.height + 1; };

    WindowSpec mainSpec = font;
    mainSpec.title = "Trendor - main window";
    // The client area is sized in cells, 80 columns by 10 rows, rather than in pixels.
    mainSpec.client = {80 * cell.width, 10 * cell.height};
    mainSpec.position = {20, 20};
    const WinHandle mainWin = ui.createWindow(mainSpec);
    ui.setMenuBar(mainWin, {entry("&File", 0, {entry("&Open", 1501), entry("", 0), entry("E&xit", 1502)}),
                            entry("&Help", 0, {entry("&About", 1503)})});
    ui.createControl(mainWin, control(ControlKind::Panel, 10, {x(0), y(1), 40 * cell.width, 4 * cell.height},
                                      "Message panel\r\nsecond line"));
    ui.showWindow(mainWin, true);

    // With an argument only the main window is shown (to look at its menus).
    const bool withForm = argc < 2;
    // The form is always built; withForm only decides whether it is shown and focused.
    WindowSpec formSpec = font;
    formSpec.style = WindowStyle::Dialog;
    formSpec.title = "Customer";
    formSpec.owner = mainWin;
    formSpec.client = {46 * cell.width, 9 * cell.height};
    formSpec.position = {140, 300};
    const WinHandle form = ui.createWindow(formSpec);
    // Two labels hold non-ASCII bytes, to see how the backend renders such text.
    const std::vector<std::string> labels = {"Customer number", "Name", "Caf\xE9 price \x80", "Password", "Active"};
    for (int i = 0; i < static_cast<int>(labels.size()); ++i) {
        const int row = i + 1;
        ui.createControl(form, control(ControlKind::Label, 4000 + row, {x(0), y(row), 18 * cell.width, cell.height},
                                       labels[static_cast<std::size_t>(i)], style::RightAlign));
    }
    // The inputs start a quarter cell left of column 19, just past the 18-cell right-aligned
    // labels.
    const int left = x(19) - cell.width / 4;
    ui.createControl(form, control(ControlKind::Edit, 2000, {left, y(1), 8 * cell.width, cell.height}, "1042",
                                   style::RightAlign, 8));
    ui.createControl(form, control(ControlKind::Edit, 2001, {left, y(2), 20 * cell.width, cell.height},
                                   "M\xFCller & Sons", 0, 30));
    ui.createControl(form, control(ControlKind::Edit, 2002, {left, y(3), 10 * cell.width, cell.height}, "12.50",
                                   style::RightAlign | style::ReadOnly, 10));
    ui.createControl(form, control(ControlKind::Edit, 2003, {left, y(4), 10 * cell.width, cell.height}, "secret",
                                   style::Masked, 10));
    ui.createControl(form, control(ControlKind::CheckBox, 2004, {left, y(5), 4 * cell.width, cell.height}, ""));
    ui.setChecked(form, 2004, true);
    // The Ok button runs from column 32 over 12 cells, ending two columns short of the 46-column
    // client. It is raised half a cell from row 7, like the progress bar beside it.
    ui.createControl(form, control(ControlKind::Button, 3100,
                                   {x(46 - 14), y(7) - cell.height / 2, 12 * cell.width, cell.height}, "Ok",
                                   style::Default));
    // The progress bar is a fixed 17 pixels high instead of a cell high. Its range tops at 100 and
    // it is set to 40, so it shows 40 percent.
    ui.createControl(form, control(ControlKind::Progress, 5, {x(0), y(7) - cell.height / 2, 20 * cell.width, 17}, "",
                                   0, 100));
    ui.setValue(form, 5, 40);
    if (withForm) {
        ui.showWindow(form, true);
        ui.setFocus(form, 2001);
    }

    bool quit = false;
    // Esc, any close event, or the Exit command (1502) end the loop. Open (1501) and About (1503)
    // do nothing here. The sink returns false for every event.
    ui.setEventSink([&](const Event& ev) {
        if ((ev.kind == EventKind::Key && ev.key == vk::ESCAPE) || ev.kind == EventKind::Close ||
            (ev.kind == EventKind::Command && ev.id == 1502))
            quit = true;
        return false;
    });
    // Events are pumped until the sink sets quit.
    ui.runUntil([&] { return quit; });
    ui.destroyWindow(mainWin);
    // The backend is uninstalled before main returns.
    install(nullptr);
    return 0;
}
