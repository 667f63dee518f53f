/*
 * Builds Qt menus from the runtime's MenuItem tree. makeMenuBar and the recursive fillMenu turn
 * separators, pop-ups and command entries into Qt items, and each entry's triggered signal calls
 * the shared onCommand with that entry's command. runPopupMenu stands apart: it blocks until the
 * user chooses or closes the menu.
 */
#include "platform/qt/qt_menus.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QPoint>

#include <utility>

#include "platform/qt/qt_text.h"

namespace platform::qt {
namespace {

bool isPopup(const MenuItem& item) { return item.popup || !item.items.empty(); }
// A separator needs all three conditions, so an empty caption that has a command is still an
// entry.
bool isSeparator(const MenuItem& item) { return !isPopup(item) && item.caption.empty() && item.command == 0; }

void fillMenu(QMenu* menu, const std::vector<MenuItem>& items, const std::function<void(int)>& onCommand) {
    for (const MenuItem& item : items) {
        if (isSeparator(item)) {
            menu->addSeparator();
        } else if (isPopup(item)) {
            fillMenu(menu->addMenu(fromWindows1252(item.caption)), item.items, onCommand);
        } else {
            // Each lambda copies its own command; the menu is the connection's context, so the
            // connection ends when the menu is destroyed.
            const int command = item.command;
            QObject::connect(menu->addAction(fromWindows1252(item.caption)), &QAction::triggered, menu,
                             [onCommand, command] { onCommand(command); });
        }
    }
}

}  // namespace

QMenuBar* makeMenuBar(const std::vector<MenuItem>& menus, std::function<void(int)> onCommand) {
    auto* bar = new QMenuBar;
    // Keep the bar in the window on every desktop (no global menu).
    bar->setNativeMenuBar(false);
    // At the top level a non-pop-up item becomes an action on the bar itself, and separators are
    // dropped.
    for (const MenuItem& item : menus) {
        if (isPopup(item)) {
            fillMenu(bar->addMenu(fromWindows1252(item.caption)), item.items, onCommand);
        } else if (!isSeparator(item)) {
            const int command = item.command;
            QObject::connect(bar->addAction(fromWindows1252(item.caption)), &QAction::triggered, bar,
                             [onCommand, command] { onCommand(command); });
        }
    }
    return bar;
}

int runPopupMenu(const std::vector<std::string>& items, QPoint at) {
    QMenu menu;
    std::vector<QAction*> actions;
    for (const std::string& item : items) actions.push_back(menu.addAction(fromWindows1252(item)));
    QAction* chosen = menu.exec(at);
    // Matching by action pointer keeps duplicate captions apart; exec returns null when the menu
    // closes without a choice, which matches no action and gives -1.
    for (std::size_t i = 0; i < actions.size(); ++i)
        if (actions[i] == chosen) return static_cast<int>(i);
    return -1;
}

}  // namespace platform::qt
