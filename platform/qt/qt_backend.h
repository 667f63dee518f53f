// The Qt side of the Qt backend: what the backend's own windows (and its
// tests) need beyond the plain interface of platform/platform.h.
#pragma once

#include "platform/ui.h"

class QFont;
class QString;
class QWidget;

namespace platform::qt {

// Registers the application's main window: message boxes belong to it and
// `hasMainWindow()` turns true. Null unregisters it; a registered window
// that is destroyed unregisters itself.
void setMainWindow(QWidget* window);

// The width a message box keeps for a window title bar showing `title` whole
// (bold text in `font`, the window icon and the title bar's buttons).
int messageBoxTitleWidth(const QString& title, const QFont& font);

// The registered main window, or null.
QWidget* mainWindow();

// The Qt widgets behind the installed backend's window handles (null when
// the backend is not the Qt one or there is no such window or control); for
// the backend's own tests, which drive them with real input events.
QWidget* windowWidget(WinHandle w);
QWidget* controlWidget(WinHandle w, int id);

}  // namespace platform::qt
