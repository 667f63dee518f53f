// Backup, restore and reindex at the database level: the server paths file,
// the copy of one table between the server and a local folder, and the
// rebuilding of a table's indexes.
//
// A table is copied with the server's COPY statement. Each database host has
// an entry in "ServerPaths.dat" with two folders: where the server writes
// and reads COPY files, and the same folder as the workstation reaches it
// (the LAN folder). An entry whose server folder is empty copies through the
// connection instead (COPY ... TO STDOUT / FROM STDIN), straight to and from
// the local file, so no folder needs to be shared with the server.
//
// Local files are written beside the old one (name + ".new") and renamed
// over it, so a copy that stops midway leaves the previous backup intact. A
// restore empties and refills the table in one transaction (a savepoint
// when a transaction is already open): a failed COPY leaves the rows as they
// were. Long statements run through the asynchronous form with host hook 23
// when it is installed; its non-zero answer stops the statement.
#pragma once
#include <cstdint>

#include "core/errcode.h"
#include "core/strdesc.h"

namespace rt {

constexpr const char* SERVER_PATHS_FILE = "ServerPaths.dat";

// The host of the run's database connection (environment string 11, item
// 1, unquoted), in lower case (pushed).
StrDesc serverPathsHost();
// The stored entry of `host` in "ServerPaths.dat" of the current folder:
// "'server','lan'" (a comma list of quoted items, pushed); "" when the file
// or the entry is missing.
StrDesc serverPathsRead(StrDesc host);
// Writes the entry of `host` first, then the file's other entries, and
// evaluates the entries whose names are variable names (the string variable
// host$ then holds the paths). 163 when a folder holds a quote or the host
// is empty, 131 when the file cannot be written (the old file stays).
ErrCode serverPathsStore(StrDesc host, StrDesc serverFolder, StrDesc lanFolder);

// A step of the caller's progress display: 0 to go on, 122 to stop.
using CopyStep = ErrCode (*)();

namespace copydir {
constexpr std::uint16_t BACKUP = 0;
constexpr std::uint16_t RESTORE = 1;
}  // namespace copydir

// Copies table `index` (1-based, of tableList()) between the server and the
// local folder with the server paths `paths` ("server,lan" as serverPathsRead
// gives them). Backup with a server folder: COPY to the server file, then
// the LAN file is copied to the local folder (when both are known); without
// a LAN folder message 0121 is shown and 121 returned. Restore with a server
// folder: the local file is copied to the LAN folder (175 with the LAN file
// name when that fails or no LAN folder is known), then DELETE and COPY from
// the server file. With an empty server folder the rows go through the
// connection. 163 for empty paths, a bad index, or a restore (or a backup
// through the connection) without a local folder; 164 for a missing local
// file; 131 for a local file that cannot be written; 175 for a failed copy
// between the local and the LAN folder; execute's codes (162) for the
// statements. `step` is called once per table, before the COPY.
ErrCode copyTableWith(std::uint16_t index, StrDesc paths, StrDesc localFolder, std::uint16_t direction,
                      CopyStep step);

// COPY "table" TO STDOUT into `file` (written beside it, then renamed). 0,
// 162 for the statement, 131 when the file cannot be written.
ErrCode copyTableToFile(StrDesc table, StrDesc file);
// Empties the table and fills it with the rows of `file` (COPY FROM STDIN)
// in one transaction. 164 when the file cannot be read, 162 when the server
// refuses its content: the table is then unchanged.
ErrCode copyTableFromFile(StrDesc table, StrDesc file);

// Copies a file to `to` through a file beside it renamed over the target.
// false when anything failed (nothing is left at to + ".new").
bool fileCopyReplacing(StrDesc from, StrDesc to);

// One snapshot for a backup of several tables: a read-only repeatable-read
// transaction (a savepoint inside an open transaction). End it with
// copySnapshotEnd, committing when `ok`.
ErrCode copySnapshotBegin();
ErrCode copySnapshotEnd(bool ok);

// Rebuilds the indexes of dictionary table `table`: counts its rows, sends
// "REINDEX TABLE" twice and counts again; `step` after each of the four. 141
// when the counts differ, 162 for a failed statement or count, 163 for a bad
// table number.
ErrCode reindexTable(std::uint16_t table, CopyStep step);

}  // namespace rt
