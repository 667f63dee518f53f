#include "screens/backup.h"

#include "core/environ.h"
#include "core/errors.h"
#include "core/errtext.h"
#include "core/lists.h"
#include "core/messages.h"
#include "core/paths.h"
#include "core/strfuncs.h"
#include "core/strstack.h"
#include "data/sqlconn.h"
#include "data/sqlcopy.h"
#include "lang/varstore.h"
#include "platform/platform.h"
#include "reports/menugen.h"
#include "screens/accept.h"
#include "shell/filedialog.h"
#include "shell/progress.h"
#include "shell/tasks.h"

namespace rt {
namespace {

// The total the running task's progress window was opened with.
std::uint32_t g_total = 0;

ErrCode progressStep() { return ProgressStep(g_total, 1, StrView("")) >= err::USERCANCELED ? err::USERCANCELED : 0; }

// Host hook 23 while a task's statements run: window events are handled on
// every poll, so the window repaints and its Cancel is seen (the statement
// is then stopped on the server). A window counting tables or steps keeps
// its count; a cycling one moves while the server works.
ErrCode copyProgress(StrDesc, std::uint16_t phase, void*) {
    if (ProgressState().cycling) {
        if (phase == 0 || phase == 2) ProgressTick(phase);
    } else if (phase == 2) {
        platform::backend().pumpEvents();
    }
    return ProgressState().cancelled ? err::USERCANCELED : err::OK;
}

// A progress window of `total` steps (0: cycling) with the hook installed
// for as long as it lives.
class ProgressScope {
public:
    explicit ProgressScope(std::uint32_t total) {
        g_total = total;
        hookSet(hook::SQLPROGRESS, copyProgress, &previous_);
        code_ = ProgressOpen(0, total, false);
    }
    ~ProgressScope() {
        ProgressClose();
        hookSet(hook::SQLPROGRESS, previous_);
        g_total = 0;
    }
    ProgressScope(const ProgressScope&) = delete;
    ProgressScope& operator=(const ProgressScope&) = delete;
    ErrCode code() const { return code_; }

private:
    HostHook previous_ = nullptr;
    ErrCode code_ = 0;
};

// A runtime path that names its place from the root or a drive.
bool absolutePath(StrDesc p) {
    return p.len && (p.ptr[0] == '\\' || p.ptr[0] == '/' || (p.len >= 2 && p.ptr[1] == ':'));
}

// The position of `name` in the comma list: exactly, else ignoring case (a
// file name typed or kept in another case on a case-blind disk).
std::uint16_t tableIndex(StrDesc list, StrDesc name) {
    if (!name.len) return 0;
    if (std::uint16_t i = ListIndexOf(list, name, ',')) return i;
    StrMarkT m = StrMark();
    std::uint16_t i = ListIndexOf(StrLower(list), StrLower(name), ',');
    StrRelease(m);
    return i;
}

}  // namespace

StrDesc serverPaths(std::uint16_t mode) {
    StrMarkT m = StrMark();
    StrDesc host = serverPathsHost();
    StrDesc stored = serverPathsRead(host);
    if (stored.isError()) stored = StrView("");
    if (stored.len && mode != 2) return StrReturn(m, stored);
    StrDesc server = StrUnquote(StrTrim(ListItem(stored, ',', 1)));
    StrDesc lan = StrUnquote(StrTrim(ListItem(stored, ',', 2)));
    StrDesc spec = StrFormat(1024, MsgText(StrView("0118")), server, lan);
    if (spec.isError()) {
        StrRelease(m);
        return StrView("");
    }
    ScreenResult r = ScreenAccept(MsgText(StrView("0122 Backup Folders")), spec);
    if (r.code) {
        StrRelease(m);
        return StrView("");
    }
    server = StrUnquote(StrTrim(ListItem(r.values, ',', 1)));
    lan = StrUnquote(StrTrim(ListItem(r.values, ',', 2)));
    // A path the file cannot hold is used for this run all the same.
    if (ErrCode e = serverPathsStore(host, server, lan)) ErrorShow(e);
    StrDesc paths = StrConcatN({StrView("'"), server, StrView("','"), lan, StrView("'")});
    return StrReturn(m, paths.isError() ? StrView("") : paths);
}

StrDesc chooseFolder(StrDesc start, StrDesc title) {
    StrMarkT m = StrMark();
    StrDesc from = start.len && !start.isError() ? start : CurrentFolder();
    StrDesc caption = title.len && !title.isError() ? title : MsgText(StrView("0049"));
    return StrReturn(m, FolderDialog(caption, from));
}

ErrCode copyTable(std::uint16_t index, StrDesc localFolder, std::uint16_t direction, bool progress) {
    StrMarkT m = StrMark();
    StrDesc paths = serverPaths(1);
    ErrCode code = copyTableWith(index, paths, localFolder, direction, progress ? progressStep : nullptr);
    StrRelease(m);
    return code;
}

ErrCode backupOrRestore(std::uint16_t direction) {
    if (direction > copydir::RESTORE) return err::OK;
    StrMarkT m = StrMark();
    auto done = [&](ErrCode code) {
        StrRelease(m);
        return code;
    };
    StrDesc paths = serverPaths(1);
    if (paths.isError() || !paths.len) return done(err::USERCANCELED);
    StrDesc backups = FolderPath(folder::BACKREL);
    if (backups.isError()) return done(StrError(backups));
    if (!FileExists(backups))
        if (ErrCode e = FolderCreate(backups)) return done(e);

    // The server is asked for nothing before the user has chosen.
    StrDesc list;
    StrDesc local;
    std::uint16_t index = 0;
    if (direction == copydir::BACKUP) {
        local = chooseFolder(backups, StrView(""));
        if (local.isError() || !local.len) return done(err::USERCANCELED);
        list = tableList();
        // No table at all, or the list could not be read: nothing was backed
        // up, which must not be reported as done.
        if (list.isError()) return done(StrError(list));
        if (!list.len) return done(err::OUTOFDATA);
    } else {
        // The open dialog starts in the backup folder; the current folder
        // comes back afterwards.
        StrDesc current = CurrentFolder();
        if (ErrCode e = FolderChange(backups)) return done(e);
        StrDesc file = FileDialog(false, fileflag_dlg::RESTORE_FOLDER);
        if (!current.isError()) FolderChange(current);
        if (file.isError() || !file.len) return done(err::USERCANCELED);
        file = absolutePath(file) ? PathNormalize(file) : PathJoin(backups, file);
        StrDesc name = PathPart(file, pathpart::NAME | pathpart::EXT);
        list = tableList();
        if (list.isError()) return done(StrError(list));
        index = tableIndex(list, name);
        if (!index) return done(ErrorDetail(err::BADINPUTDATA, name));
        local = PathPart(file, pathpart::DRIVE | pathpart::FOLDER);
    }

    ErrCode result = err::OK;
    bool onlyServer = false;
    {
        std::uint16_t tables = ListCount(list, ',');
        ProgressScope progress(direction == copydir::BACKUP ? tables : 0);
        result = progress.code();
        if (!result && direction == copydir::BACKUP) {
            // Every table from the same moment of the database, the list of
            // tables included.
            result = copySnapshotBegin();
            if (!result) {
                // Read again inside the snapshot; a failure here (a Cancel
                // included) must not pass for an empty database.
                StrDesc now = tableList();
                if (now.isError()) result = StrError(now);
                else if (!now.len) result = err::OUTOFDATA;
                else tables = ListCount(now, ',');
            }
            for (std::uint16_t i = 1; !result && i <= tables; ++i) {
                ErrCode code = copyTableWith(i, paths, local, direction, progressStep);
                if (code == err::GENERIC) onlyServer = true;
                else result = code;
            }
            ErrCode end = copySnapshotEnd(!result);
            if (!result) result = end;
        } else if (!result) {
            result = copyTableWith(index, paths, local, direction, progressStep);
        }
    }
    if (!result && !onlyServer) ErrorShow(err::OK);
    return done(result);
}

ErrCode CopyTask(StrDesc args) {
    StrMarkT m = StrMark();
    std::int32_t direction = StrToInt(StrTrim(args));
    StrRelease(m);
    if (direction < 0 || direction > copydir::RESTORE) return err::OK;
    return backupOrRestore(static_cast<std::uint16_t>(direction));
}

ErrCode ReorgTask(StrDesc) {
    std::uint16_t table = selectTable();
    if (!table) return err::USERCANCELED;
    ErrCode result;
    {
        ProgressScope progress(4);
        result = progress.code();
        if (!result) result = reindexTable(table, progressStep);
    }
    if (!result) ErrorShow(err::OK);
    return result;
}

void BackupRegister() {
    TaskHandlerSet(TaskKind::Copy, CopyTask);
    TaskHandlerSet(TaskKind::Reorg, ReorgTask);
}

}  // namespace rt
