// The file and folder dialogs at the Qt edge: Qt's own (non-native) dialogs,
// so that they work the same on every desktop, under Xvfb and offscreen.
// Names cross as Windows-1252; a backslash in a folder or name given is a
// separator.
#pragma once
#include <QStringList>

#include <string>
#include <string_view>

#include "platform/ui.h"

namespace platform::qt {

// The dialog's name filters in the order given: "title (p1 p2)"; a title
// that already ends in a parenthesised pattern list has it replaced by the
// filter's patterns.
QStringList nameFiltersOf(const FileDialogSpec& spec);

// Runs the open or save dialog: the chosen path ("" when cancelled); on save
// the default extension is added to a name without one.
std::string runFileDialog(const FileDialogSpec& spec);

// Runs the folder dialog: the chosen folder ("" when cancelled).
std::string runFolderDialog(std::string_view title, std::string_view start);

}  // namespace platform::qt
