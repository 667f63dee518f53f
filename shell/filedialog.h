// The file open/save dialog with the runtime's file kinds and filters, and
// the folder dialog.
//
// While an INPUT file is replayed both take the file's next line as the
// path (an empty line cancels) and show nothing; without a window system
// they answer as cancelled ("").
#pragma once
#include <cstdint>

#include "core/strdesc.h"
#include "platform/ui.h"

namespace rt {

namespace fileflag_dlg {
constexpr std::uint16_t KIND_MASK = 63;
constexpr std::uint16_t APP_PREFIX = 64;      // default names with the application prefix (else "??")
constexpr std::uint16_t RESTORE_FOLDER = 128; // the current folder is restored afterwards
}  // namespace fileflag_dlg

// The extensions of the file kinds, as the dialog's table numbers them.
constexpr const char* FILE_KIND_EXTENSIONS = "PPN,PAN,STP,DAT,DAT,PDC,PRX,VKA,PMT,PDF,TXT,PDI,HLP,CFG";

// The dialog a kind asks for (flags & 63): its filters (the kind's own, then
// all files), default name and, for saving, default extension.
platform::FileDialogSpec FileDialogSpecOf(bool save, std::uint16_t flags);

// The file dialog: the chosen path (pushed), "" when cancelled. With flag
// 128 the current folder is restored afterwards.
StrDesc FileDialog(bool save, std::uint16_t flags);

// The folder dialog starting at `start`: the chosen folder (pushed), ""
// when cancelled.
StrDesc FolderDialog(StrDesc title, StrDesc start);

}  // namespace rt
