/*
 * Implements the runtime's Windows-style path handling on a POSIX system. Paths use backslashes
 * and drive prefixes in their runtime form and are mapped to system names by FileSystemName just
 * before each dirent, stat, statx, mkdir or chdir call. The private split function cuts a path
 * into drive, folder, name and extension. PathPart rebuilds a path from a chosen subset of these
 * pieces, and PathResolve, FileFind and FolderCreate are built on PathPart. Text results are built
 * on the string stack above a mark and handed back with StrReturn, which drops the temporaries
 * below them.
 */
#include "core/paths.h"

#include <dirent.h>
#include <fnmatch.h>
#include <sys/stat.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>

#include "core/environ.h"
#include "core/errors.h"
#include "core/files.h"
#include "core/lists.h"
#include "core/osname.h"
#include "core/strfuncs.h"
#include "core/strstack.h"

namespace rt {
namespace {

// Upper bound on the length CurrentFolder returns; longer folders are cut to this length.
constexpr std::uint16_t CURRENT_FOLDER_MAX = 384;

// The operating system's name for a runtime name; false when it cannot be mapped.
bool osName(StrDesc name, char (&out)[OSNAME_BYTES]) {
    // FileSystemName reports success with 0.
    return FileSystemName(name, out, sizeof out) == 0;
}

// Pushes `len` bytes copied from p with "/" turned into "\".
StrDesc pushNormalized(const char* p, std::size_t len) {
    // A string value's length fits in 16 bits, so longer input cannot be pushed.
    if (len > 65535) return StrErrorValue(err::STRINGTOOLONG);
    if (StrReserve(static_cast<std::uint16_t>(len), 255)) return StrErrorValue(err::OUTOFMEMORY);
    char* out = StrTopWritable();
    for (std::size_t i = 0; i < len; ++i) out[i] = p[i] == '/' ? '\\' : p[i];
    return StrTop();
}

struct PathPieces {
    StrDesc drive, folder, name, ext;
};

// Splits a path at the first ":" (drive), the last "\" (folder) and the last
// "." after it (extension).
PathPieces split(StrDesc path) {
    PathPieces p;
    // Example: "C:\data\report.txt" gives drive "C:", folder "\data" (without its closing
    // backslash), name "report" and extension "txt".
    std::uint16_t colon = StrFindChar(path, 0, ':', true);
    std::uint16_t afterDrive = colon == STR_NPOS ? 0 : static_cast<std::uint16_t>(colon + 1);
    p.drive = StrMid(path, 0, afterDrive);
    StrDesc rest = StrMid(path, afterDrive);
    std::uint16_t slash = StrFindLastChar(rest, '\\', true);
    std::uint16_t nameStart = 0;
    if (slash != STR_NPOS) {
        p.folder = StrMid(rest, 0, slash);
        nameStart = static_cast<std::uint16_t>(slash + 1);
    } else {
        p.folder = StrMid(rest, 0, 0);
    }
    StrDesc file = StrMid(rest, nameStart);
    std::uint16_t dot = StrFindLastChar(file, '.', true);
    if (dot != STR_NPOS) {
        p.name = StrMid(file, 0, dot);
        p.ext = StrMid(file, dot + 1);
    } else {
        p.name = file;
        // A name without a dot gets an empty extension placed at the end of the name.
        p.ext = StrMid(file, file.len, 0);
    }
    return p;
}

}  // namespace

StrDesc PathNormalize(StrDesc path) {
    if (path.isError()) return path;
    StrMarkT m = StrMark();
    return StrReturn(m, pushNormalized(path.ptr, path.len));
}

StrDesc PathJoin(StrDesc a, StrDesc b) {
    if (a.isError()) return a;
    if (b.isError()) return b;
    StrMarkT m = StrMark();
    StrDesc na = PathNormalize(a);
    StrDesc nb = PathNormalize(b);
    bool sep = na.len > 0 && na[na.len - 1] != '\\' && nb.len > 0 && nb[0] != '\\';
    return StrReturn(m, StrConcatN({na, StrView(sep ? "\\" : ""), nb}));
}

StrDesc PathJoinExt(StrDesc a, StrDesc b) { return StrJoin(a, StrView("."), b); }

StrDesc PathPart(StrDesc path, std::uint16_t parts) {
    if (path.isError()) return path;
    StrMarkT m = StrMark();
    PathPieces p = split(path);
    StrDesc r = StrView("");
    if (parts & pathpart::DRIVE) r = p.drive;
    if (parts & pathpart::FOLDER) r = StrConcat(r, p.folder);
    if (parts & pathpart::NAME) {
        // The folder piece has no closing backslash, so one is added before the name, except at
        // the start or right after a drive colon: "C:" + "\data" + "\" + "report", but "C:" +
        // "report" for "C:report".
        bool sep = r.len > 0 && r[r.len - 1] != ':';
        r = StrConcatN({r, StrView(sep ? "\\" : ""), p.name});
    }
    if (parts & pathpart::EXT) r = PathJoinExt(r, p.ext);
    return StrReturn(m, r);
}

StrDesc PathResolve(StrDesc base, StrDesc relative) {
    if (base.isError()) return base;
    if (relative.isError()) return relative;
    StrMarkT m = StrMark();
    StrDesc rel = PathNormalize(relative);
    StrDesc b = base;
    // Each leading ".." strips base to its drive and folder and drops three characters of rel:
    // base "C:\a\b" with "..\c" becomes "C:\a" with "c", joined to "C:\a\c".
    while (rel.len >= 2 && rel[0] == '.' && rel[1] == '.' && (rel.len == 2 || rel[2] == '\\')) {
        b = PathPart(b, pathpart::DRIVE | pathpart::FOLDER);
        rel = StrMid(rel, 3);
    }
    StrDesc r = PathJoin(b, rel);
    // The replacement does not overlap, so "a\.\.\b" takes two passes: first "a\.\b", then "a\b".
    while (!r.isError() && StrFindText(r, StrView("\\.\\"), true) != STR_NPOS)
        r = StrReplaceAll(r, StrView("\\.\\"), StrView("\\"), true);
    return StrReturn(m, r);
}

ErrCode FileFind(StrDesc pattern) {
    StrMarkT m = StrMark();
    if (pattern.isError()) return StrError(pattern);
    StrDesc folderPart = PathPart(pattern, pathpart::DRIVE | pathpart::FOLDER);
    StrDesc namePart = PathPart(pattern, pathpart::NAME | pathpart::EXT);
    char dir[OSNAME_BYTES];
    // A pattern without drive or folder is searched in the current folder.
    if (!osName(folderPart.len ? folderPart : StrView("."), dir)) {
        StrRelease(m);
        return err::FILENOTFOUND;
    }
    ErrCode failure = err::OK;
    const char* glob = StrTerminated(namePart, &failure);
    if (!glob) {
        StrRelease(m);
        return failure;
    }
    // The names grow above the pattern's pieces, which must stay intact.
    const StrMarkT names = StrMark();
    StrDesc found = StrView("");
    bool any = false;
    if (DIR* d = opendir(dir)) {
        while (dirent* e = readdir(d)) {
            // Skips the "." and ".." entries.
            if (e->d_name[0] == '.' && (!e->d_name[1] || (e->d_name[1] == '.' && !e->d_name[2]))) continue;
            // FNM_CASEFOLD makes the match ignore case, as Windows names do.
            if (fnmatch(glob, e->d_name, FNM_CASEFOLD) != 0) continue;
            // The one-byte NUL separator needs StrMake with an explicit length.
            found = any ? StrConcatN({found, StrMake("\0", 1), StrFromTerminated(e->d_name)})
                        : StrFromTerminated(e->d_name);
            if (found.isError()) break;
            // Each grown list is moved down to the names mark, so only one copy of the list stays
            // on the stack.
            found = StrReturn(names, found);
            any = true;
        }
        closedir(d);
    }
    if (found.isError()) {
        StrRelease(m);
        return StrError(found);
    }
    // Also reached when the folder cannot be opened.
    if (!any) {
        StrRelease(m);
        return err::FILENOTFOUND;
    }
    // The NUL-separated list stays pushed at the caller's mark, and the StrError of that value is
    // returned.
    return StrError(StrReturn(m, found));
}

bool FileExists(StrDesc path) {
    if (path.isError() || path.len == 0) return false;
    char os[OSNAME_BYTES];
    struct stat st;
    return osName(path, os) && stat(os, &st) == 0;
}

StrDesc FileSearch(StrDesc folders, StrDesc name) {
    if (folders.isError()) return folders;
    if (name.isError()) return name;
    StrMarkT m = StrMark();
    // The plain name is tried before any folder of the list.
    if (FileExists(name)) return StrReturn(m, name);
    std::uint16_t n = ListCount(folders, ',');
    for (std::uint16_t i = 1; i <= n; ++i) {
        StrDesc path = PathJoin(ListItem(folders, ',', i), name);
        if (path.isError()) return StrReturn(m, path);
        if (FileExists(path)) return StrReturn(m, path);
        // Drops the failed candidate before trying the next folder.
        StrRelease(m);
    }
    return StrReturn(m, StrView(""));
}

std::uint32_t FileSize(StrDesc path) {
    char os[OSNAME_BYTES];
    struct stat st;
    if (path.isError() || !osName(path, os) || stat(os, &st) != 0) return 0;
    // Sizes of 4 GiB or more are clamped to 0xFFFFFFFF. An empty file and a missing one both give
    // 0.
    return st.st_size > 0xFFFFFFFFll ? 0xFFFFFFFFu : static_cast<std::uint32_t>(st.st_size);
}

std::int32_t FileTime(StrDesc path, int which, int as) {
    char os[OSNAME_BYTES];
    struct statx st;
    if (path.isError() || !osName(path, os) ||
        statx(AT_FDCWD, os, 0, STATX_BTIME | STATX_ATIME | STATX_MTIME | STATX_CTIME, &st) != 0)
        return 0;
    // Creation is the birth time where the file system keeps one, else the
    // last status change.
    statx_timestamp t = which == 0 ? ((st.stx_mask & STATX_BTIME) ? st.stx_btime : st.stx_ctime)
                        : which == 1 ? st.stx_atime
                                     : st.stx_mtime;
    time_t secs = static_cast<time_t>(t.tv_sec);
    struct tm local;
    if (!localtime_r(&secs, &local)) return 0;
    // Any which other than 0 or 1 gives the last write time.
    if (as == 0) return (local.tm_year + 1900) * 10000 + (local.tm_mon + 1) * 100 + local.tm_mday;
    // Any as other than 0 gives the time of day: 13:05:09.250 is ((13*60+5)*60+9)*1000+250 =
    // 47109250.
    return ((local.tm_hour * 60 + local.tm_min) * 60 + local.tm_sec) * 1000 + static_cast<std::int32_t>(t.tv_nsec / 1000000);
}

ErrCode FolderCreate(StrDesc path) {
    if (path.isError()) return StrError(path);
    StrMarkT m = StrMark();
    // A path with no name part, such as "C:", is refused with BADINPUTDATA.
    StrDesc p = StrTrim(PathNormalize(path), StrView("\\"), 2);
    StrDesc name = PathPart(p, pathpart::NAME | pathpart::EXT);
    if (p.isError() || name.len == 0) {
        ErrCode e = ErrorDetail(err::BADINPUTDATA, path);
        StrRelease(m);
        return e;
    }
    char os[OSNAME_BYTES];
    ErrCode result = err::OK;
    if (!osName(p, os)) {
        result = ErrorDetail(err::BADINPUTDATA, path);
    } else if (mkdir(os, 0777) != 0 && errno != EEXIST) {
        if (errno == ENOENT) {
            // A parent is missing: make it, then try once more.
            StrDesc parent = PathPart(p, pathpart::DRIVE | pathpart::FOLDER);
            // A parent that is empty or only a drive such as "D:" cannot be made, so the path is
            // refused.
            bool hasParent = parent.len > 0 && !(parent.len == 2 && parent[1] == ':');
            // The recursion creates missing ancestors from the top down before this folder is
            // tried again.
            result = hasParent ? FolderCreate(parent) : ErrorDetail(err::BADINPUTDATA, path);
            if (!result && (!osName(p, os) || (mkdir(os, 0777) != 0 && errno != EEXIST)))
                result = ErrorDetail(err::FILEOPENING, path);
        } else {
            result = ErrorDetail(err::FILEOPENING, path);
        }
    }
    StrRelease(m);
    return result;
}

ErrCode FolderChange(StrDesc path) {
    if (path.isError()) return StrError(path);
    StrMarkT m = StrMark();
    char os[OSNAME_BYTES];
    ErrCode e = err::OK;
    // Every failure, whether in mapping the name or in chdir, is reported as FILENOTFOUND.
    if (!osName(path, os) || chdir(os) != 0) e = ErrorDetail(err::FILENOTFOUND, path);
    StrRelease(m);
    return e;
}

StrDesc CurrentFolder() {
    char buf[4096];
    // When getcwd fails, the result is an empty view and nothing is pushed.
    if (!getcwd(buf, sizeof buf)) return StrView("");
    std::size_t len = std::strlen(buf);
    if (len > CURRENT_FOLDER_MAX) len = CURRENT_FOLDER_MAX;
    StrMarkT m = StrMark();
    return StrReturn(m, pushNormalized(buf, len));
}

StrDesc TempFileName(StrDesc extension) {
    if (extension.isError()) return extension;
    // The counter, together with the process id, makes each call's name differ within this
    // process.
    static unsigned counter = 0;
    StrMarkT m = StrMark();
    // The platform's temporary folder: TEMP as on Windows, else TMPDIR, else /tmp.
    StrDesc folder = EnvVar(StrView("TEMP"));
    if (folder.len == 0) folder = EnvVar(StrView("TMPDIR"));
    if (folder.len == 0) folder = StrView("/tmp");
    // A name unique to this process and call (no "." in it).
    StrDesc name = StrFormat(48, StrView("rt%u_%u"), static_cast<unsigned>(getpid()), ++counter);
    // PathJoin normalises the folder, so "/tmp" comes back as "\tmp" in the runtime's form.
    StrDesc path = PathJoin(folder, PathJoinExt(name, extension));
    // Deleting a leftover file gives the caller a name that is not in use.
    if (!path.isError() && FileExists(path)) FileDelete(path);
    return StrReturn(m, path);
}

}  // namespace rt
