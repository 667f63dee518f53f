#include "shell/menus.h"

#include <algorithm>

#include "core/environ.h"
#include "core/errors.h"
#include "core/errtext.h"
#include "core/lists.h"
#include "core/messages.h"
#include "core/options.h"
#include "core/osname.h"
#include "core/paths.h"
#include "core/strarea.h"
#include "core/strfuncs.h"
#include "core/strstack.h"
#include "core/textfile.h"
#include "lang/params.h"
#include "lang/varstore.h"
#include "platform/platform.h"
#include "shell/genwin.h"
#include "shell/replay.h"
#include "shell/tasks.h"
#include "shell/winstack.h"

namespace rt {
namespace {

// _SCRSTAT bits: the main window is open (2), a RUN task replaces it (8).
constexpr std::uint16_t SCR_MAINWINDOW = 2;
constexpr std::uint16_t SCR_RUNTASK = 8;
// _AUXSTAT bit 32: closing needs no confirmation.
constexpr std::uint16_t AUX_CLOSE_UNCONFIRMED = 32;
// _COMPAT bit 16: menu definitions fall back to the old key names.
constexpr std::uint16_t COMPAT_MENUKEYS = 16;
// The main window's bitmap: a picture file beside the program, and its control.
constexpr const char* MAIN_PICTURE = "main-window.png";
constexpr int MAIN_PICTURE_ID = 102;

// Builds the menu bar line by line.
class MenuBuilder {
public:
    MenuBuilder() { open_.emplace_back(); }

    // One menu line (without its line end).
    ErrCode line(StrDesc raw) {
        StrDesc s = StrTrim(raw, kBlankTab, 2);
        if (s.len == 0) return err::OK;
        int level = 0;
        while (level < s.len && s[level] == '\t') ++level;
        if (level >= MENU_MAX_LEVELS) return err::DATAOUTBOUND;
        StrDesc body = StrMid(s, level);
        // The line belongs to the pop-up opened at the level above it: a
        // lower level closes the pop-ups opened since.
        while (open_.size() > static_cast<std::size_t>(level) + 1) close();
        if (ListCount(body, ',') <= 1) {
            if (open_.size() > static_cast<std::size_t>(MENU_MAX_LEVELS)) return err::DATAOUTBOUND;
            platform::MenuItem popup;
            popup.caption = body.str();
            popup.popup = true;
            open_.push_back(std::move(popup));
            return err::OK;
        }
        StrMarkT m = StrMark();
        StrDesc task = ListSetItem(body, ',', -1, StrView(""));
        std::uint16_t index = AreaCount(area::MENUTASKS);
        ErrCode e = task.isError() ? StrError(task) : AreaSet(area::MENUTASKS, index, task);
        if (!e) {
            platform::MenuItem entry;
            entry.caption = ListItem(body, ',', 1).str();
            entry.command = MENU_FIRST_COMMAND + index;
            open_.back().items.push_back(std::move(entry));
        }
        StrRelease(m);
        return e;
    }

    // Closes every open pop-up and hands the bar over.
    void finish(std::vector<platform::MenuItem>& bar) {
        while (open_.size() > 1) close();
        bar = std::move(open_.front().items);
    }

private:
    void close() {
        platform::MenuItem popup = std::move(open_.back());
        open_.pop_back();
        open_.back().items.push_back(std::move(popup));
    }

    std::vector<platform::MenuItem> open_;  // [0] holds the bar's pop-ups and entries
};

// Builds the lines queued on table 38 (copies: storing task lines moves
// the StringArea) and empties the queue.
ErrCode buildQueued(std::vector<platform::MenuItem>& bar) {
    MenuBuilder builder;
    ErrCode e = err::OK;
    std::uint16_t count = AreaCount(area::MENUQUEUE);
    for (std::uint16_t i = 0; i < count && !e; ++i) {
        StrMarkT m = StrMark();
        e = StrPush(AreaGet(area::MENUQUEUE, i));
        if (!e) e = builder.line(StrTop());
        StrRelease(m);
    }
    AreaTruncate(area::MENUQUEUE, 0);
    if (e) {
        bar.clear();
        return e;
    }
    builder.finish(bar);
    return err::OK;
}

// A copy of a value on the string stack ("" when it is an error value).
StrDesc kept(StrDesc v) {
    if (v.isError() || StrPush(v)) return StrView("");
    return StrTop();
}

// The menu definition reader (menu lines onto table 38).
class DefinitionReader {
public:
    // The menu keys of the current set, with the old names as fallbacks
    // while _COMPAT bit 16 is set. Pushed copies.
    struct Keys {
        StrDesc menu, caller, exec, load;
    };

    Keys keys() {
        const bool compat = sysTest(SysVar::COMPAT, COMPAT_MENUKEYS);
        Keys k;
        k.menu = kept(paramValue(2));
        if (k.menu.len == 0 && compat) {
            k.menu = kept(paramValue(4));
            if (k.menu.len == 0) k.menu = kept(StrJoin(kept(ParamGet(StrView("MODULO$"))), StrView(","),
                                                        kept(ParamGet(StrView("OPTIONS$")))));
        }
        k.caller = kept(paramValue(3));
        if (k.caller.len == 0 && compat) k.caller = kept(ParamGet(StrView("MODULOS$")));
        k.exec = kept(paramValue(6));
        k.load = kept(paramValue(5));
        return k;
    }

    ErrCode emit(int level, StrDesc caption, StrDesc task, bool entry) {
        StrMarkT m = StrMark();
        StrDesc tabs = StrRepeat(StrView("\t"), level);
        StrDesc text = entry ? StrConcatN({tabs, caption, StrView(","), task}) : StrConcat(tabs, caption);
        ErrCode e = text.isError() ? StrError(text) : AreaPush(area::MENUQUEUE, text);
        StrRelease(m);
        return e;
    }

    ErrCode load(StrDesc file, int section) {
        if (section < 0 || section > 99 || ParamLoad(file, 1, static_cast<std::uint16_t>(section)) == 65535)
            return ErrorReport(ctx::NONE, err::FILENOTFOUND, file, true);
        return err::OK;
    }

    ErrCode top(StrDesc file) {
        StrMarkT m = StrMark();
        ErrCode e = load(file, 1);
        if (e) return e;
        Keys k = keys();
        ParamDrop();
        std::uint16_t n = ListCount(k.caller, ',');
        for (std::uint16_t i = 1; i <= n && !e; ++i) {
            std::int32_t s = ListItemNumber(k.caller, ',', i);
            if (s) e = section(file, s, 0, StrView(""), StrView(""));
        }
        StrRelease(m);
        return e;
    }

    // Section n at `level`, titled t, with the base task line b.
    ErrCode section(StrDesc file, std::int32_t n, int level, StrDesc t, StrDesc b) {
        if (level >= MENU_MAX_LEVELS) return err::DATAOUTBOUND;
        StrMarkT m = StrMark();
        ErrCode e = load(file, n);
        if (e) return e;
        Keys k = keys();
        ParamDrop();
        StrDesc title = t.len ? t : ListItem(k.menu, ',', 1);
        if (k.menu.len == 0 && k.caller.len == 0) {
            e = emit(level, title, b.len ? b : ListItemValue(k.exec, ',', 1), true);
            StrRelease(m);
            return e;
        }
        e = emit(level, title, StrView(""), false);
        if (k.caller.len) {
            std::uint16_t count = ListCount(k.caller, ',');
            for (std::uint16_t i = 1; i <= count && !e; ++i) {
                std::int32_t s = ListItemNumber(k.caller, ',', i);
                if (s) e = section(file, s, level + 1, ListItem(k.menu, ',', static_cast<std::uint16_t>(i + 1)), StrView(""));
            }
            StrRelease(m);
            return e;
        }
        std::uint16_t first = b.len ? 1 : 2;
        std::uint16_t count = ListCount(k.menu, ',');
        for (std::uint16_t item = first; item <= count && !e; ++item) {
            StrMarkT im = StrMark();
            auto i = static_cast<std::uint16_t>(item - first + 1);
            StrDesc caption = ListItem(k.menu, ',', item);
            StrDesc task = ListItemValue(k.exec, ',', i);
            if (!task.isError() && task.len == 0) {
                StrDesc number = StrFormat(16, StrView("%i"), ListItemNumber(b, ',', 3) + i);
                task = StrConcatN({ListItem(b, ',', 1), StrView(" "), ListItem(b, ',', 2), StrView(","), number});
            }
            e = StrError(task);
            StrDesc sub = ListItemValue(k.load, ',', i);
            if (!e && sub.len)
                e = section(ListItem(sub, ',', 1), ListItemNumber(sub, ',', 2), level + 1, caption, task);
            else if (!e)
                e = emit(level + 1, caption, task, true);
            StrRelease(im);
        }
        StrRelease(m);
        return e;
    }
};

// The file of a menu argument's item 1 with the extension, from the data
// folders ("" when none). Pushed.
StrDesc menuFile(StrDesc name, const char* extension) {
    StrMarkT m = StrMark();
    if (name.len == 0) return StrReturn(m, StrView(""));
    return StrReturn(m, FileSearch(EnvGet(envstr::DOCPATH), StrConcat(name, StrView(extension))));
}

// The main window's events: menu commands run their task lines, the close
// box asks CloseCheck, F1 runs the Help task.
bool menuProc(void*, const platform::Event& ev) {
    ErrCode r = err::OK;
    switch (ev.kind) {
    case platform::EventKind::Command: {
        if (ev.id < MENU_FIRST_COMMAND || ev.id >= MENU_FIRST_COMMAND + MENU_COMMANDS) return false;
        StrMarkT m = StrMark();
        // The application's menu-command hook declines: the line goes to TaskRun.
        if (!StrPush(MenuTaskLine(ev.id))) r = TaskRun(StrTop());
        StrRelease(m);
        break;
    }
    case platform::EventKind::Close:
        if (CloseCheck()) WinCloseAll();
        return true;
    case platform::EventKind::Key:
        if (ev.key != platform::vk::F1) return false;
        r = TaskRun(StrView("Help"));
        break;
    default:
        return false;
    }
    if (r >= err::USERCANCELED) ErrorShow(r);
    return true;
}

// The main window's client area: the screen layout's size, but at least
// three fifths of the work area (a main window is where the user works),
// and never more than the work area.
platform::Size mainClientSize() {
    const ScreenLayout& l = LayoutCurrent();
    platform::Size size = LayoutClientSize(l.columns, l.rows);
    platform::Rect area = platform::backend().workArea();
    size.width = std::min(std::max(size.width, area.width * 3 / 5), area.width);
    size.height = std::min(std::max(size.height, area.height * 3 / 5), area.height);
    return size;
}

// The main window's picture (the program's main-window bitmap, a file in
// the program's folder) at (3, 3), filling the client area less 6 pixels.
// No picture file: the area stays empty.
void mainPicture(platform::WinHandle h, platform::Size client) {
    StrMarkT m = StrMark();
    StrDesc path = FolderFile(StrView(MAIN_PICTURE), folder::RUNPATH);
    char os[1024];
    if (!path.isError() && FileExists(path) && FileSystemName(path, os, sizeof os) == err::OK) {
        platform::ControlSpec picture;
        picture.kind = platform::ControlKind::Picture;
        picture.id = MAIN_PICTURE_ID;
        picture.rect = {3, 3, client.width - 6, client.height - 6};
        picture.text = os;
        platform::backend().createControl(h, picture);
    }
    StrRelease(m);
}

// The main window of a menu: menu bar, title, and its event loop.
ErrCode mainWindowRun(StrDesc spec) {
    sysFlag(SysVar::SCRSTAT, SCR_MAINWINDOW, true);
    std::vector<platform::MenuItem> bar;
    ErrCode e = MenuBuild(spec, bar);
    if (e) return e;
    StrMarkT m = StrMark();
    WinOpenSpec ws;
    ws.kind = winkind::APP;
    ws.title = StatusText(StrView(""));
    ws.proc = &menuProc;
    ws.client = mainClientSize();
    platform::WinHandle h = 0;
    e = StrError(ws.title);
    if (!e) e = WinCreate(ws, h);
    if (!e) {
        platform::backend().setMenuBar(h, bar);
        mainPicture(h, ws.client);
        e = WinPush(h);
        if (e) WinClose(h);
        else WinModalRun(h);
    }
    StrRelease(m);
    return e;
}

}  // namespace

ErrCode MenuTextBuild(StrDesc text, std::vector<platform::MenuItem>& bar) {
    bar.clear();
    if (text.isError()) return StrError(text);
    MenuBuilder builder;
    std::uint16_t start = 0;
    for (std::uint32_t i = 0; i <= text.len; ++i) {
        if (i < text.len && text[i] != '\r' && text[i] != '\n') continue;
        StrMarkT m = StrMark();
        ErrCode e = StrPush(StrMid(text, start, static_cast<std::uint16_t>(i - start)));
        if (!e) e = builder.line(StrTop());
        StrRelease(m);
        if (e) return e;
        if (i + 1 < text.len && text[i] == '\r' && text[i + 1] == '\n') ++i;
        start = static_cast<std::uint16_t>(i + 1 > text.len ? text.len : i + 1);
    }
    builder.finish(bar);
    return err::OK;
}

void MenuTasksReset() { AreaTruncate(area::MENUTASKS, 0); }

StrDesc MenuTaskLine(int command) {
    int index = command - MENU_FIRST_COMMAND;
    if (index < 0 || index >= AreaCount(area::MENUTASKS)) return StrView("");
    return AreaGet(area::MENUTASKS, static_cast<std::uint16_t>(index));
}

ErrCode MenuDefinitionRead(StrDesc file) {
    StrMarkT m = StrMark();
    ErrCode e = StrPush(file);  // a copy: the file name may lie in the StringArea
    std::int16_t compat = sysGet(SysVar::COMPAT);
    sysFlag(SysVar::COMPAT, COMPAT_MENUKEYS, true);
    std::uint16_t sets = AreaCount(area::TASKSTACK);
    if (!e) e = DefinitionReader().top(StrTop());
    while (AreaCount(area::TASKSTACK) > sets) ParamDrop();
    sysSet(SysVar::COMPAT, compat);
    StrRelease(m);
    return e;
}

StrDesc AppMenuName(StrDesc name) {
    StrMarkT m = StrMark();
    if (name.isError() || name.len) return StrReturn(m, name);
    StrDesc start = StrTrim(OptionValue(opt::APSTART));
    if (!start.isError() && start.len == 0) start = StrConcat(AppPrefix(), StrView("MENU"));
    if (start.isError()) return StrReturn(m, start);
    StrDesc file = StrTrim(ListItem(start, ',', 1));
    bool found = menuFile(file, ".PMT").len || menuFile(file, ".PPN").len;
    return StrReturn(m, found ? start : StrView(""));
}

ErrCode MenuBuild(StrDesc spec, std::vector<platform::MenuItem>& bar) {
    bar.clear();
    MenuTasksReset();
    StrMarkT m = StrMark();
    StrDesc name = StrTrim(ListItem(spec, ',', 1));
    StrDesc pmt = menuFile(name, ".PMT");
    ErrCode e = err::OK;
    if (pmt.len) {
        AreaTruncate(area::MENUQUEUE, 0);
        TextFileRead(pmt, 0, 0, area::MENUQUEUE);
    } else {
        StrDesc ppn = menuFile(name, ".PPN");
        if (ppn.len) {
            AreaTruncate(area::MENUQUEUE, 0);
            e = MenuDefinitionRead(ppn);
        }
    }
    if (e) AreaTruncate(area::MENUQUEUE, 0);
    else e = buildQueued(bar);
    StrRelease(m);
    return e;
}

ErrCode MenuRun(StrDesc spec) {
    StrMarkT m = StrMark();
    ErrCode result = StrPush(spec);  // a copy: the menu text may lie in the StringArea
    spec = StrTop();
    StrDesc run = result ? StrView("") : kept(OptionValue(opt::RUN));
    if (!result && spec.len == 0 && run.len == 0) result = err::BADINPUTDATA;
    StrDesc output = result ? StrView("") : kept(OptionValue(opt::OUTPUT));
    if (!result && output.len) result = OutputOpen(output);
    StrDesc input = result ? StrView("") : kept(OptionValue(opt::INPUT));
    if (!result && input.len) {
        result = ReplayOpen(input);
        while (!result && ReplayActive()) {
            StrMarkT lm = StrMark();
            StrDesc line;
            ErrCode read = ReplayLine(line);
            if (read == 0) result = TaskRun(line);
            else if (read != 2) result = read;
            StrRelease(lm);
            if (read == 2) break;
        }
        ReplayClose();
    }
    if (!result) {
        if (run.len) {
            sysFlag(SysVar::SCRSTAT, SCR_RUNTASK, true);
            result = TaskRun(run);
        } else if (platform::backend().windowsAvailable()) {
            result = mainWindowRun(spec);
        }
    }
    OutputClose();
    StrRelease(m);
    if (result) ErrorShow(result);
    return result;
}

int CloseCheck() {
    int screens = 0, windows = 0;
    ScreenCounts(screens, windows);
    StrMarkT m = StrMark();
    int close = 0;
    if (screens > 1 || windows > 1) {
        MsgBox(StrFormat(1024, MsgText(StrView("0032")), screens, windows), StrView(""), MSGBOX_WARNING);
    } else if (sysTest(SysVar::AUXSTAT, AUX_CLOSE_UNCONFIRMED)) {
        close = 1;
    } else {
        close = MsgAsk(StrFormat(1024, MsgText(StrView("0033")), screens, windows)) == 1 ? 1 : 0;
    }
    StrRelease(m);
    return close;
}

}  // namespace rt
