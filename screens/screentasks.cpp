/*
 * Task handlers that connect screens to the task system. AcceptTask loads a parameter section,
 * runs ScreenAccept on its ACBOUND spec and hands the entered values to a numbered confirm
 * routine. AcceptRunTask picks either AcceptTask or CaptureTask from the shape of the argument
 * list. CaptureAux writes the parameter file, or pushes or drops the screen's options as
 * parameters, and LoginScreen serves as the login dialog. ScreensRegister installs all of them.
 */
#include "screens/screentasks.h"

#include "core/errors.h"
#include "core/lists.h"
#include "core/strfuncs.h"
#include "core/strstack.h"
#include "core/textfile.h"
#include "data/sqlconn.h"
#include "lang/eval.h"
#include "lang/params.h"
#include "lang/varstore.h"
#include "platform/platform.h"
#include "screens/accept.h"
#include "screens/capture.h"
#include "screens/fieldspec.h"
#include "screens/fieldstore.h"
#include "screens/screenopts.h"
#include "screens/screenwin.h"
#include "shell/replay.h"
#include "shell/tasks.h"

namespace rt {

namespace {

ErrCode callRoutine(std::uint16_t number, const ScreenResult& r, bool& found) {
    ConfirmRoutine fn = ConfirmRoutineGet(number);
    // found tells whether a routine exists; when there is none, the result is 0.
    found = fn != nullptr;
    return fn ? fn(r.exitKey, r.values, r.condition, r.code) : 0;
}

ErrCode namedError(ErrCode code, std::uint8_t param) {
    StrScope scope;
    ErrorDetail(code, paramName(param));
    return code;
}

StrDesc quotedArg(StrDesc v) {
    // Uses the quote that the value does not contain: text holding a single quote, such as "it's",
    // is wrapped in double quotes, and any other text in single quotes.
    bool single = StrFindChar(v, 0, '\'', true) != STR_NPOS;
    StrDesc q = StrView(single ? "\"" : "'");
    return StrConcatN({q, v, q});
}

}  // namespace

ErrCode AcceptTask(StrDesc args, std::uint16_t routine) {
    StrMarkT m = StrMark();
    // The file is the part of the first argument before any ';'.
    StrDesc file = StrTrim(ListItem(StrTrim(ListItem(args, ',', 1)), ';', 1));
    std::int32_t section = ListItemNumber(args, ',', 2);
    // Sections up to 99 are numbered in columns 1-2 of a line, higher ones in columns 1-4.
    std::uint16_t kind = section > 99 ? 3 : 1;
    // A negative or zero section is loaded as 0, and a return of 65535 is treated as a file that
    // was not found.
    if (ParamLoad(file, kind, static_cast<std::uint16_t>(section > 0 ? section : 0)) == 65535) {
        ErrorDetail(err::FILENOTFOUND, file);
        StrRelease(m);
        return err::FILENOTFOUND;
    }
    ErrCode result = 0;
    StrDesc spec = paramValue(param::ACBOUND);
    if (spec.isError() || spec.len == 0) {
        result = namedError(err::BADINPUTDATA, param::ACBOUND);
    } else {
        StrDesc title = evalParam(paramValue(param::WINNAME));
        if (title.isError()) title = StrDesc{"", 0};
        ScreenResult r = ScreenAccept(title, spec);
        if (r.code) {
            result = r.code;
        } else if (r.values.len) {
            std::uint16_t number = routine;
            // Routine 255 means that ACCEPT_PRC is taken from the spec's own options, else from
            // the loaded parameters, and only 1-255 is accepted.
            if (number == 255) {
                StrDesc fields, options;
                FieldSpecSplit(FieldSpecNormalize(spec), fields, options);
                std::int32_t n = ScreenOptionInt(options, param::ACCEPT_PRC, 0);
                if (!n) n = paramInt(param::ACCEPT_PRC);
                number = static_cast<std::uint16_t>(n > 0 && n < 256 ? n : 0);
            }
            if (number == 0) {
                result = namedError(err::BADINPUTDATA, param::ACCEPT_PRC);
            } else {
                bool found = false;
                // found is not checked, so a routine number with no routine behind it gives 0.
                result = callRoutine(number, r, found);
            }
        }
    }
    // The loaded section is dropped on every path that follows a successful load.
    ParamDrop();
    StrRelease(m);
    return result;
}

ErrCode AcceptRunTask(StrDesc args) {
    std::uint16_t n = args.isError() || args.len == 0 ? 0 : ListCount(args, ',');
    // Fewer than four arguments, or 8 as the seventh argument, run an accept; anything else runs a
    // capture.
    if (n < 4 || ListItemNumber(args, ',', 7) == 8) return AcceptTask(args, 255);
    return CaptureTask(args, capflag::DEFAULT, 255);
}

ErrCode CaptureAux(StrDesc args) {
    StrMarkT m = StrMark();
    std::int32_t op = ListItemNumber(args, ',', 1);
    ScreenWindow* w = ScreenWindowCurrent();
    // The screen of the current window is preferred, else the current screen; with neither, the
    // options are empty.
    Screen* s = w ? ScreenAt(w->screen) : ScreenCurrent();
    StrDesc options = s ? s->options : StrDesc{"", 0};
    ErrCode e = 0;
    if (op == 0) {
        StrDesc file = ScreenOptionText(options, param::PARM_FILE);
        StrDesc list = ScreenOptionText(options, param::PARM_FILE_WRITE);
        if (!file.isError() && !list.isError() && file.len && list.len) {
            StrDesc expr = StrConcatN({StrView("WRITE("), quotedArg(file), StrView(";-2;"), quotedArg(list), StrView(")")});
            e = expr.isError() ? StrError(expr) : evalErrors(expr);
        }
    } else if (op == 1) {
        // A non-zero second argument pushes the options as parameters, and zero drops them.
        if (ListItemNumber(args, ',', 2) != 0) e = ParamPush(options);
        else e = ParamDrop();
    } else {
        e = err::BADINPUTDATA;
    }
    StrRelease(m);
    return e;
}

ErrCode LoginScreen(StrDesc title, StrDesc fieldSpec, StrDesc* answer) {
    // Nobody can answer: the refusal of the server stays the login's result.
    if (!platform::backend().windowsAvailable() && !ReplayActive()) return err::SCREENENVIRON;
    StrMarkT m = StrMark();
    ScreenResult r = ScreenAccept(title, fieldSpec);
    if (r.code) {
        StrRelease(m);
        return r.code;
    }
    *answer = StrReturn(m, r.values);
    return 0;
}

void ScreenCountsOf(int& screens, int& windows) {
    screens = ScreenCount();
    windows = ScreenWindowCount();
}

void ScreensRegister() {
    loginDialogSet(LoginScreen);
    hookSet(hook::FIELDS, ScreenFieldHook);
    TaskHandlerSet(TaskKind::AcceptRun, AcceptRunTask);
    TaskHandlerSet(TaskKind::MantAux, CaptureAux);
    TaskHandlerSet(TaskKind::MantAuto, MantAutoTask);
    ScreenCountsSet(ScreenCountsOf);
}

}  // namespace rt
