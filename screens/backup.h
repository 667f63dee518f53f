// The maintenance tasks of the default dispatcher: "Copy 0" backs up every
// table of the database into a chosen folder, "Copy 1" restores one table
// from a chosen backup file, "Reorg" rebuilds the indexes of a chosen table.
// Each runs with a progress window whose Cancel stops the running statement.
//
// The server folder and the LAN folder of the current database host come
// from "ServerPaths.dat" or, when none are stored, from the server paths
// dialog (message 0118). While an INPUT file is replayed every question
// (the dialog, the folder, the file, the table) takes the next line.
#pragma once
#include <cstdint>

#include "core/errcode.h"
#include "core/strdesc.h"

namespace rt {

// The two folders of the current host, "'server','lan'" (pushed). When none
// are stored, or with mode 2, the dialog asks for them (the stored ones as
// defaults) and an accepted answer is stored. "" when it was cancelled.
StrDesc serverPaths(std::uint16_t mode);

// The folder dialog starting at `start` (empty: the current folder), titled
// `title` (empty: message 0049). The folder (pushed), "" when none was chosen.
StrDesc chooseFolder(StrDesc start, StrDesc title);

// Copies table `index` (1-based, of the server's table list) between the
// server and the local folder with the current host's paths; `progress`
// advances the open progress window once before the COPY. Codes as
// copyTableWith (data/sqlcopy.h); 163 when no paths are known.
ErrCode copyTable(std::uint16_t index, StrDesc localFolder, std::uint16_t direction, bool progress);

// The Copy task: direction 0 backs up every table into a folder chosen from
// the backup folder (all in one snapshot; stops at the first failure of 122
// or more), 1 restores the table named by a file chosen there. 122 when the
// paths, the folder or the file were not given, 163 for a file not named
// after a table. Success shows the completion message and returns 0; a
// backup whose tables only reached the server (121 each, each reported)
// returns 0 without it. Other directions do nothing.
ErrCode backupOrRestore(std::uint16_t direction);

// The task handlers: "Copy n" (backupOrRestore of n) and "Reorg" (the table
// selection, then reindexTable with a progress window of 4 steps; 122 when
// no table was chosen; the completion message on success).
ErrCode CopyTask(StrDesc args);
ErrCode ReorgTask(StrDesc args);

// Registers both task handlers with the dispatcher.
void BackupRegister();

}  // namespace rt
