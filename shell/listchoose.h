// The list choice (buttons or a list box returning the chosen item's
// number) and the choice menu (a pop-up menu of a ","-list).
//
// While an INPUT file is replayed both take their answer from its next
// line (no window is shown): the item's number, or an item's text compared
// after unquoting; an empty line or "0" cancels.
#pragma once
#include <cstdint>

#include "core/strdesc.h"
#include "platform/ui.h"

namespace rt {

namespace listflag {
constexpr std::uint16_t OWN_WINDOW = 1;  // a dialog window of its own, titled with the title
constexpr std::uint16_t LIST_BOX = 2;    // a list box instead of buttons
constexpr std::uint16_t NEAR_FOCUS = 4;  // placed next to the focused control
}  // namespace listflag

constexpr int LIST_FIRST_BUTTON = 1500;
constexpr int LIST_BOX_ID = 3350;  // plus the item count

// The list choice: the chosen item's 1-based number, 0 when cancelled (Esc,
// the close box, no window system, a replay line that names no item),
// 65535 for an empty title (nothing shown, no line read). The result is
// also left in _STAT. `position` places the own window (x or y below 0:
// the window layer places it).
std::uint16_t ListChoose(StrDesc title, StrDesc items, std::uint16_t flags, platform::Point position);

// The choice menu: a pop-up menu of the items at `at` (x or y below 0: the
// mouse position); the 1-based item chosen, 0 for none.
std::uint16_t ChoiceMenu(StrDesc items, platform::Point at);

// The item a replay line answers: its number when the line is a number
// within the list, else the first item whose unquoted text equals the
// unquoted line; 0 for an empty line, "0" or no match.
std::uint16_t ChoiceOfAnswer(StrDesc line, StrDesc items);

// Where the list choice's button rows go: the column count and the rows
// for `count` items when a row takes 3 cells and the screen has
// `screenRows` rows (the column width doubles, the rows halve, until they fit).
struct ListGrid {
    int columns = 1;
    int rows = 0;
};
ListGrid ListChooseGrid(int count, int screenRows);

}  // namespace rt
