// Menus at the Qt edge: a window's menu bar from the runtime's menu items,
// and the pop-up menu of a list of captions.
#pragma once
#include <functional>
#include <string>
#include <vector>

#include "platform/ui.h"

class QMenuBar;
class QWidget;
class QPoint;

namespace platform::qt {

// A menu bar of `menus` (pop-ups with entries and further pop-ups, '&' marks
// mnemonics, an empty caption with command 0 is a separator); choosing an
// entry calls `onCommand` with its command identifier.
QMenuBar* makeMenuBar(const std::vector<MenuItem>& menus, std::function<void(int)> onCommand);

// Shows a pop-up menu of `items` at `at` (screen coordinates) and waits for
// the choice: the 0-based index, or -1 when the menu is closed without one.
int runPopupMenu(const std::vector<std::string>& items, QPoint at);

}  // namespace platform::qt
