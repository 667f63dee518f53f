/*
 * Runs scripts as a task. Given a wildcard pattern, it lists the matching files of the default
 * folder, each described by its first remark line, and runs whichever one the user picks until the
 * list is dismissed. Otherwise it parses "files,entry,extra files...", evaluates the extra files,
 * loads the libraries, runs the main file from the entry and unloads the libraries again.
 * ScriptsRegister installs ScriptTask as the handler for the PrcExec task kind.
 */
#include "script/scripttask.h"

#include <algorithm>
#include <string_view>

#include "core/environ.h"
#include "core/errors.h"
#include "core/errtext.h"
#include "core/files.h"
#include "core/lists.h"
#include "core/messages.h"
#include "core/paths.h"
#include "core/strfuncs.h"
#include "core/strstack.h"
#include "lang/eval.h"
#include "platform/platform.h"
#include "script/script.h"
#include "shell/listchoose.h"
#include "shell/tasks.h"

namespace rt {

namespace {

constexpr std::uint16_t LISTED_MAX = 256;  // scripts offered by one pattern

// The main file runs after its libraries are loaded; the libraries are
// unloaded afterwards, the script windows closed and pending events handled.
ErrCode runWithLibraries(StrDesc files, StrDesc entry) {
    StrMarkT m = StrMark();
    std::uint16_t count = files.len ? ListCount(files, ';') : 0;
    std::uint16_t loaded[SCRIPT_SLOTS];
    std::uint16_t loadedCount = 0;
    ErrCode result = err::OK;
    // Items 2 onward are libraries, loaded from the last to the second; item 1 is the main file,
    // run with local variables. A library load error of 128 or more stops everything before the
    // run.
    for (std::uint16_t i = count; i >= 2 && !result; --i) {
        StrDesc lib = StrUnquote(StrTrim(ListItem(files, ';', i)));
        if (lib.isError()) {
            result = StrError(lib);
            break;
        }
        if (lib.len == 0) continue;
        std::uint16_t r = scriptLoad(lib);
        if (scriptLoadOk(r)) loaded[loadedCount++] = r;
        else if (r >= 128) result = r;
    }
    if (!result) {
        StrDesc main = StrUnquote(StrTrim(ListItem(files, ';', 1)));
        result = main.isError() ? StrError(main) : scriptRun(main, entry, scriptmode::LOCAL);
    }
    while (loadedCount) scriptUnload(loaded[--loadedCount]);
    scriptWindowsClose();
    platform::backend().pumpEvents();
    StrRelease(m);
    return result;
}

ErrCode runCommaForm(StrDesc args) {
    StrMarkT m = StrMark();
    std::uint16_t n = ListCount(args, ',');
    ErrCode result = err::OK;
    // Items 3 onward are files evaluated with evalFile before any script loads; item 1 is the ';'
    // list of the main file and libraries, and item 2 is the unquoted entry.
    for (std::uint16_t k = 3; k <= n && !result; ++k) {
        StrDesc file = StrUnquote(StrTrim(ListItem(args, ',', k)));
        if (file.isError()) result = StrError(file);
        else if (file.len) {
            // Found as named, else in the default folder like the scripts.
            StrDesc path = FileSearch(EnvGet(envstr::DOCPATH), file);
            result = evalFile(path.isError() || path.len == 0 ? file : path, true);
        }
    }
    if (!result) {
        StrDesc files = StrTrim(ListItem(args, ',', 1));
        StrDesc entry = StrUnquote(StrTrim(ListItem(args, ',', 2)));
        if (files.isError() || entry.isError()) result = err::OUTOFMEMORY;
        else result = runWithLibraries(files, entry);
    }
    StrRelease(m);
    return result;
}

// The list text of a script: the first line of its file when that is a
// remark starting with ";", else its name; quoted for the comma list.
StrDesc description(StrDesc path, StrDesc name) {
    StrMarkT m = StrMark();
    StrDesc text = name;
    std::uint16_t h = FileOpen(path, fileflag::READ | fileflag::READONLY | fileflag::QUIET);
    if (h < FILE_HANDLES) {
        StrDesc line = FileReadValue(h, 0, FILE_NONE);
        FileClose(h);
        if (!line.isError() && line.len && line.ptr[0] == ';') text = StrTrim(StrMid(line, 1));
    }
    // A text containing an apostrophe is wrapped in double quotes; otherwise a text with a comma
    // or double quote is wrapped in single quotes. Example: it's done becomes "it's done".
    const bool apostrophe = StrFindChar(text, 0, '\'', true) != STR_NPOS;
    const bool special = apostrophe || StrFindAny(text, StrView(",\""), true) != STR_NPOS;
    if (special) text = StrWrap(text, apostrophe ? '"' : '\'');
    return StrReturn(m, text);
}

bool before(StrDesc a, StrDesc b) { return a.view() < b.view(); }

ErrCode runPatternForm(StrDesc pattern) {
    StrMarkT m = StrMark();
    StrDesc full = FolderFile(pattern, folder::DEFAULT);
    if (full.isError()) return StrError(StrReturn(m, full));
    if (FileFind(full) != err::OK) {
        StrRelease(m);
        return ErrorReport(ctx::NONE, err::FILENOTFOUND, MsgText(StrView("0031")));
    }
    // On success the matches are read from the string top as NUL-separated names; empty names are
    // skipped, and at most LISTED_MAX are kept.
    StrDesc found = StrTop();
    StrDesc names[LISTED_MAX];
    std::uint16_t count = 0;
    for (std::uint16_t at = 0; at < found.len && count < LISTED_MAX;) {
        std::uint16_t end = StrFindChar(found, at, '\0', true);
        if (end == STR_NPOS) end = found.len;
        if (end > at) names[count++] = StrMid(found, at, static_cast<std::uint16_t>(end - at));
        at = static_cast<std::uint16_t>(end + 1);
    }
    // Sorted in plain byte order, so upper-case names come before lower-case ones.
    std::sort(names, names + count, before);
    StrDesc folderOf = PathPart(full, pathpart::DRIVE | pathpart::FOLDER);
    StrDesc paths[LISTED_MAX];
    StrDesc items{"", 0};
    for (std::uint16_t i = 0; i < count; ++i) {
        paths[i] = PathJoin(folderOf, names[i]);
        StrMarkT im = StrMark();
        StrDesc d = description(paths[i], names[i]);
        items = StrReturn(im, i ? StrJoin(items, StrView(","), d) : d);
    }
    if (items.isError()) return StrError(StrReturn(m, items));
    // The list is offered again after each run until the user picks none. The choice is 1-based,
    // and run errors of 122 or more are shown and then cleared.
    for (;;) {
        std::uint16_t choice = ListChoose(MsgText(StrView("0088")), items,
                                          listflag::OWN_WINDOW | listflag::LIST_BOX, platform::Point{-1, -1});
        if (choice == 0 || choice > count) break;
        ErrCode r = runWithLibraries(paths[choice - 1], StrView(""));
        if (r >= 122) ErrorShow(r);
        ErrorRecordClear();
    }
    StrRelease(m);
    return err::OK;
}

}  // namespace

ErrCode ScriptTask(StrDesc args) {
    if (args.isError()) return StrError(args);
    StrDesc a = StrTrim(args);
    // Any '*' in the arguments selects the pattern form; otherwise the comma form is used.
    if (StrFindChar(a, 0, '*', true) != STR_NPOS) return runPatternForm(a);
    return runCommaForm(a);
}

void ScriptsRegister() { TaskHandlerSet(TaskKind::PrcExec, &ScriptTask); }

}  // namespace rt
