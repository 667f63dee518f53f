/*
 * Implements the graphic-report task lines: choosing a form by argument count, picking a report
 * from a file's title list, drawing a report as a chart, editing a report section's keys, and a
 * wizard that writes a new definition. Run and edit load a report section as the current parameter
 * set, read its values through paramCopy, and drop the set with ParamDrop before returning. A
 * merged report scans each LOAD$ section in turn (each loaded and dropped inside scanLoaded); a
 * plain report scans the current data file once. Every entry point marks the string stack and
 * releases it on each exit, and run, edit and create pass their failures through showFailure,
 * which shows and clears the error record.
 */
#include "app/graphreports.h"

#include "core/environ.h"
#include "core/errors.h"
#include "core/errtext.h"
#include "core/lists.h"
#include "core/macro.h"
#include "core/messages.h"
#include "core/paths.h"
#include "core/strarea.h"
#include "core/strfuncs.h"
#include "core/strstack.h"
#include "core/textfile.h"
#include "data/dictionary.h"
#include "datafile/datafile.h"
#include "datafile/filesets.h"
#include "lang/eval.h"
#include "lang/params.h"
#include "lang/varstore.h"
#include "reports/chart.h"
#include "reports/menugen.h"
#include "reports/reportgen.h"
#include "reports/statscan.h"
#include "screens/accept.h"
#include "shell/listchoose.h"

namespace rt {
namespace {

// The section kind passed to ParamLoad and ParamLoadOrEmpty for every report section read here.
constexpr std::uint16_t SECTION_KIND = 1;
// At most this many leading fields of a table are offered as limit fields, both on the wizard's
// L/S screen and in GraphReportLimitSpec.
constexpr std::uint16_t LIMIT_FIELDS_MAX = 8;
// The flags given to showStatistics by every chart run.
constexpr std::uint16_t CHART_FLAGS = 3;
// The editing screen's picture of string keys: the widest field the screens
// take (a definition's longer values are not offered whole).
constexpr const char* kStringPicture = "A255";
// Macro options for expanding the editing screen's field specification, which is expanded against
// the section's own set.
constexpr unsigned EDIT_DEFAULTS = MACRO_PLAIN | MACRO_NAMES | MACRO_EMPTYNUM | MACRO_QUOTE | MACRO_DQUOTE;

// Shows a failure with the error dialog and forgets it; returns it.
ErrCode showFailure(ErrCode e) {
    // Zero passes through without touching the dialog or the error record.
    if (e) {
        ErrorShow(e);
        // Clearing the record keeps a later ErrorRecordCode check, as in the wizard's retry loop,
        // from seeing a failure that was already shown.
        ErrorRecordClear();
    }
    return e;
}

// A copy of a value of the current parameter set (pushed).
StrDesc paramCopy(std::uint8_t code) { return StrConcatN({paramValue(code)}); }

// The answer i of a values list: unquoted, trailing blanks removed (a view).
StrDesc answerItem(StrDesc values, std::uint16_t i) {
    // The inner trim lets StrUnquote see the quotes and the outer one drops trailing blanks left
    // inside them: answer 1 of "'Sales  ',Yes" gives "Sales".
    return StrTrim(StrUnquote(StrTrim(ListItem(values, ',', i))), kBlankTab, 2);
}

// Empty or all-blank text is no; a first character of '1', 'T' or 't', or anything StrIsYes
// accepts, is yes, so "1" and "True" are yes.
bool answerYes(StrDesc v) {
    StrDesc t = StrTrim(v);
    return t.len && (t.ptr[0] == '1' || StrIsYes(t) || CharUpper(t.ptr[0]) == 'T');
}

// The report file: %NAME% expanded, found as given or in the data folder
// (pushed; "" when it does not exist).
StrDesc findReportFile(StrDesc name) {
    // Intermediate strings are released with the mark; StrReturn keeps only the result pushed.
    StrMarkT m = StrMark();
    StrDesc expanded = EnvExpand(StrTrim(name));
    if (expanded.isError()) return StrReturn(m, expanded);
    // The data folder is tried first with only the name and extension, so a name given with a
    // folder still prefers a file of the same name in the data folder.
    StrDesc inData = FolderFile(PathPart(expanded, pathpart::NAME | pathpart::EXT), folder::DATA);
    if (!inData.isError() && FileExists(inData)) return StrReturn(m, inData);
    if (FileExists(expanded)) return StrReturn(m, expanded);
    // An empty result, not an error, is what makes GraphReportPick show the not-found message.
    return StrReturn(m, StrView(""));
}

// Applies an OPEN$ value (a table set); failures of 128 and more. A table
// missing from the dictionary gives 164 with its name.
ErrCode applyOpen(StrDesc open) {
    // selectFileSet statuses below 128 count as success here, so only 128 and above come back as
    // errors.
    std::uint16_t st = selectFileSet(open);
    return st >= 128 ? st : err::OK;
}

// One series: the scan of the current data file with the set's key, the
// limits, RD_COND$ joined to the screen's condition and RD_EXP$.
ErrCode scanSeries(StrDesc from, StrDesc to, StrDesc screenCond) {
    StrMarkT m = StrMark();
    std::uint16_t file = currentFile();
    // Without a current data file there is nothing to scan; the failure names the OPEN$ parameter.
    if (file == 0) {
        StrRelease(m);
        return ErrorReport(ctx::NONE, err::FILEOUTBOUND, paramName(param::OPEN));
    }
    std::int32_t key = paramInt(param::INDEX);
    // INDEX% 0: no key of the table starts with the first limit field, so the
    // limits screen's first two values are no key range (read against key 1
    // they would cut the scan to unrelated rows); the scan covers the whole
    // table and the screen's condition does the limiting. LIMITS$ expressions
    // are meant for the key and are kept.
    if (key < 1 && paramCopy(param::LIMITS).len == 0) from = to = StrView("");
    // Both are macro-expanded; if either expansion fails, the first failing one's code is
    // returned.
    StrDesc cond = MacroExpand(paramCopy(param::RD_COND), 0);
    StrDesc exp = MacroExpand(paramCopy(param::RD_EXP), 0);
    if (cond.isError() || exp.isError()) {
        ErrCode e = StrError(cond.isError() ? cond : exp);
        StrRelease(m);
        return e;
    }
    // The section's RD_COND$ and the screen's condition are combined with "&&" into the one
    // condition the scan applies.
    StrDesc all = StrJoin(StrTrim(cond), StrView("&&"), screenCond);
    ErrCode e = all.isError() ? StrError(all)
                              : scanTable(file, static_cast<std::uint16_t>(key > 1 ? key : 1), from, to, all, exp,
                                          statflag::PROGRESS);
    StrRelease(m);
    // Reaching the end of data is how a scan normally ends and is not treated as a failure.
    return e == err::OUTOFDATA ? err::OK : e;
}

// The section named by a LOAD$ item: loaded, its OPEN$ applied, RESET$
// evaluated, scanned (sections without OPEN$ are not), then undone.
ErrCode scanLoaded(StrDesc file, std::int32_t section, StrDesc from, StrDesc to, StrDesc screenCond) {
    StrMarkT m = StrMark();
    // Section numbers outside 0..99 are rejected before ParamLoad is called; ParamLoad signals a
    // missing section with 65535.
    if (section < 0 || section > 99 || ParamLoad(file, SECTION_KIND, static_cast<std::uint16_t>(section)) == 65535) {
        // The detail reads "file,section", for example "SALES.PPN,7"; the room is the name's
        // length plus 24 for the comma and the number.
        StrDesc what = StrFormat(static_cast<std::uint16_t>(file.len + 24), StrView("%s,%i"), file, section);
        StrRelease(m);
        return ErrorReport(ctx::NONE, err::FILENOTFOUND, what);
    }
    StrDesc open = paramCopy(param::OPEN);
    ErrCode e = StrError(open);
    // A section without OPEN$ is loaded and dropped without being scanned and answers 0.
    if (!e && open.len) {
        e = applyOpen(open);
        if (!e) {
            StrDesc reset = MacroExpand(paramCopy(param::RESET), 0);
            // Only the error of the RESET$ evaluation is kept; the evaluated text itself is not
            // passed on from here.
            StrDesc labels = reset.isError() ? reset : evalText(reset);
            e = StrError(labels);
            if (!e) e = scanSeries(from, to, screenCond);
            // The file set is restored whether or not the scan succeeded, but only once applyOpen
            // has succeeded.
            selectFileSet(StrView("RESTORE"));
        }
    }
    // Every path after a successful load drops the section, including a failing OPEN$ or scan.
    ParamDrop();
    StrRelease(m);
    return e;
}

// The steps of a run after the section is loaded and its tables applied.
ErrCode runLoaded(StrDesc file, bool merged) {
    StrMarkT m = StrMark();
    auto done = [&](ErrCode e) {
        StrRelease(m);
        return e;
    };
    StrDesc acbound = paramCopy(param::ACBOUND);
    StrDesc fd = paramCopy(param::FD);
    StrDesc limits = paramCopy(param::LIMITS);
    StrDesc loads = paramCopy(param::LOAD);
    StrDesc reset = paramCopy(param::RESET);
    StrDesc assign = paramCopy(param::ASSIGN);
    // If any parameter copy failed, the run ends before any screen is shown.
    for (StrDesc s : {acbound, fd, limits, loads, reset, assign})
        if (s.isError()) return done(StrError(s));

    // The limits screen.
    ScreenResult limitsAnswer;
    // A "{}" in ACBOUND$ needs a current data file; with no file, the run fails with a message
    // that points to FILEDEF$.
    bool hasBraces = StrFindText(acbound, StrView("{}"), true) != STR_NPOS;
    if (currentFile() != 0 || !hasBraces) {
        // An empty ACBOUND$ shows no screen and leaves limitsAnswer default-constructed.
        if (acbound.len) {
            limitsAnswer = ScreenAccept(MsgText(StrView("0081")), acbound);
            // Cancelling the limits screen is not a failure: the run ends and answers 0.
            if (limitsAnswer.code == err::USERCANCELED) return done(err::OK);
            if (limitsAnswer.code) return done(limitsAnswer.code);
        }
    } else {
        StrDesc detail = StrFormat(256, StrView("No file has been defined and accept use {}. Use %s"),
                                   paramName(param::FILEDEF));
        return done(ErrorReport(ctx::NONE, err::BADINPUTDATA, detail));
    }

    // The labels.
    StrDesc labels = evalText(reset);
    // The labels are evaluated once here for the whole chart, before any scan.
    if (labels.isError()) return done(StrError(labels));

    // The from and to values.
    StrDesc from{"", 0}, to{"", 0};
    // LIMITS$ takes precedence: its items 1 and 2 are evaluated as text; otherwise the screen's
    // first two answers are used, unquoted.
    if (limits.len) {
        from = evalText(StrTrim(ListItem(limits, ',', 1)));
        to = evalText(StrTrim(ListItem(limits, ',', 2)));
    } else {
        from = StrUnquote(StrTrim(ListItem(limitsAnswer.values, ',', 1)));
        to = StrUnquote(StrTrim(ListItem(limitsAnswer.values, ',', 2)));
    }
    if (from.isError() || to.isError()) return done(StrError(from.isError() ? from : to));
    // The screen's condition is handed to every scan, whether the run is merged or plain.
    StrDesc cond = limitsAnswer.condition;

    // The scans.
    ErrCode e = err::OK;
    if (merged) {
        // In a merged run, each LOAD$ item is a section number of the same report file; the first
        // failing section stops the loop.
        std::uint16_t n = ListCount(loads, ',');
        for (std::uint16_t i = 1; i <= n && !e; ++i)
            e = scanLoaded(file, ListItemNumber(loads, ',', i), from, to, cond);
    } else {
        e = scanSeries(from, to, cond);
    }
    if (e) return done(e);

    // The chart.
    StrDesc title = StrUnquote(StrTrim(ListItem(fd, ',', 1)));
    // The title (item 1 of FD$) is used as written, while the legend (item 2) and the ASSIGN$
    // arrays are macro-expanded.
    StrDesc legend = MacroExpand(StrUnquote(StrTrim(ListItem(fd, ',', 2))), 0);
    StrDesc arrays = MacroExpand(assign, 0);
    if (legend.isError() || arrays.isError()) return done(StrError(legend.isError() ? legend : arrays));
    // The number of points is the number of labels: RESET$ giving "Jan,Feb,Mar" gives 3, and no
    // labels give 0.
    std::int32_t points = labels.len ? ListCount(labels, ',') : 0;
    return done(showStatistics(title, legend, StrView(""), labels, arrays, CHART_FLAGS, points));
}

// Reads a section as a parameter set; 164 naming "file,section" when it is not there.
ErrCode loadSection(StrDesc file, std::int32_t section) {
    // On success the section stays pushed as the current parameter set, and the caller must
    // ParamDrop it.
    if (section >= 0 && section <= 99 && ParamLoad(file, SECTION_KIND, static_cast<std::uint16_t>(section)) != 65535)
        return err::OK;
    StrMarkT m = StrMark();
    // Same "file,section" detail as in scanLoaded, pushed only while the report is made.
    StrDesc what = StrFormat(static_cast<std::uint16_t>(file.len + 24), StrView("%s,%i"), file, section);
    ErrCode e = ErrorReport(ctx::NONE, err::FILENOTFOUND, what);
    StrRelease(m);
    return e;
}

// The runner of the report list: view or edit.
ErrCode viewRunner(StrDesc args) { return GraphReportRun(args); }
// viewRunner and editRunner are the callbacks GraphReportPick hands to runReport.
ErrCode editRunner(StrDesc args) { return GraphReportEdit(args); }

// A value as the editing screen writes it back: numbers as they are,
// other text quoted (with double quotes when it holds an apostrophe).
StrDesc editedValue(StrDesc v) {
    // Empty text is not numeric. Every character must be a digit, '.' or '-', so "12.5" and "1-2"
    // are both written without quotes.
    bool numeric = v.len > 0;
    for (std::uint16_t i = 0; i < v.len && numeric; ++i)
        numeric = StrFindChar(StrView(".-1234567890"), 0, v.ptr[i], true) != STR_NPOS;
    if (numeric) return StrConcatN({v});
    bool apostrophe = StrFindChar(v, 0, '\'', true) != STR_NPOS;
    // For example, North becomes 'North' and O'Neil becomes "O'Neil".
    return StrWrap(v, apostrophe ? '"' : '\'');
}

}  // namespace

// Empty or all-blank arguments count as zero items. The second item's text is not checked: any two
// items open the edit list.
ErrCode GraphReportTask(StrDesc args) {
    if (args.isError()) return StrError(args);
    StrDesc a = StrTrim(args);
    std::uint16_t n = a.len ? ListCount(a, ',') : 0;
    if (n == 0) return GraphReportCreate();
    if (n == 1) return GraphReportPick(StrTrim(ListItem(a, ',', 1)), false);
    if (n == 2) return GraphReportPick(StrTrim(ListItem(a, ',', 1)), true);
    return ErrorReport(ctx::NONE, err::BADINPUTDATA, a);
}

ErrCode GraphReportPick(StrDesc file, bool edit) {
    StrMarkT m = StrMark();
    StrDesc path = findReportFile(file);
    // A missing or unresolvable file shows the message and answers 0 instead of failing.
    if (path.isError() || path.len == 0) {
        MsgBox(MsgText(StrView("0007")), MsgText(StrView("0012")), MSGBOX_INFO);
        StrRelease(m);
        return err::OK;
    }
    // The list keeps coming back until it is cancelled or nothing is chosen.
    for (;;) {
        StrMarkT lm = StrMark();
        // The edit list also offers hidden reports; the view list offers only the visible ones.
        StrDesc titles = reportTitles(path, edit ? reporttitles::ALL : reporttitles::VISIBLE);
        std::uint16_t choice = titles.isError() || titles.len == 0
                                   ? 0
                                   : ListChoose(MsgText(StrView("0114")), titles, listflag::OWN_WINDOW | listflag::LIST_BOX,
                                                platform::Point{-1, -1});
        // Both 0 (an empty or failed list, or no choice) and 65535 end the list and answer 0.
        if (choice == 0 || choice == 65535) {
            StrRelease(m);
            return err::OK;
        }
        // The report number is the title's position in the whole index.
        StrDesc all = reportTitles(path, reporttitles::ALL);
        // The chosen title is looked up in the full index because the visible list may skip hidden
        // reports: choice 2 of the visible list may be report 3.
        std::uint16_t number = ListIndexOf(all, StrTrim(ListItem(titles, ',', choice)), ',');
        // Failures were shown where they happened: the list comes back.
        runReport(path, number, edit ? editRunner : viewRunner);
        ErrorRecordClear();
        // Releasing the per-round mark keeps the string stack from growing while the list is
        // offered again.
        StrRelease(lm);
    }
}

ErrCode GraphReportRun(StrDesc args) {
    if (args.isError()) return StrError(args);
    StrMarkT m = StrMark();
    StrDesc file = StrTrim(ListItem(args, ',', 1));
    StrDesc ext = StrUpper(PathPart(file, pathpart::EXT));
    // The extension is upper-cased, so "ppn" passes; it is accepted with or without a leading dot.
    if (ListCount(args, ',') != 2 || ext.isError() || (ext.view() != ".PPN" && ext.view() != "PPN")) {
        StrRelease(m);
        return showFailure(ErrorReport(ctx::NONE, err::SINTAXERROR, args));
    }
    // A pushed copy of the name is used both for loading and for the merged sections.
    StrDesc fileCopy = StrConcatN({file});
    if (ErrCode e = loadSection(fileCopy, ListItemNumber(args, ',', 2))) {
        StrRelease(m);
        return showFailure(e);
    }
    StrDesc loads = paramCopy(param::LOAD);
    // A report is merged when LOAD$ is not blank.
    bool merged = !loads.isError() && StrTrim(loads).len != 0;
    bool opened = false;
    ErrCode e = StrError(loads);
    if (!e && merged) {
        StrDesc def = paramCopy(param::FILEDEF);
        std::uint16_t t = def.isError() ? 0 : tableNumber(def);
        // For a merged run FILEDEF$ names the table to make current; an empty name, an unknown
        // table or a number beyond tableCount fails.
        if (def.isError() || def.len == 0 || t == 0 || t > tableCount()) e = ErrorReport(ctx::DataFile, err::FILENOTFOUND, def);
        else setCurrentFile(t);
    } else if (!e) {
        StrDesc open = paramCopy(param::OPEN);
        e = StrError(open);
        if (!e && open.len) {
            e = applyOpen(open);
            // opened is set only when applyOpen succeeded, so RESTORE runs only after a set was
            // applied.
            opened = e == 0;
        }
    }
    if (!e) e = runLoaded(fileCopy, merged);
    // The file set is restored before the section is dropped.
    if (opened) selectFileSet(StrView("RESTORE"));
    ParamDrop();
    StrRelease(m);
    // The failure is shown and still returned, so the caller sees the code.
    return showFailure(e);
}

ErrCode GraphReportEdit(StrDesc args) {
    if (args.isError()) return StrError(args);
    StrMarkT m = StrMark();
    auto done = [&](ErrCode e) {
        StrRelease(m);
        return showFailure(e);
    };
    StrDesc file = StrConcatN({StrTrim(ListItem(args, ',', 1))});
    std::int32_t section = ListItemNumber(args, ',', 2);
    if (file.isError()) return done(StrError(file));
    // Out-of-range sections reach loadSection without any load being tried; loadSection then
    // produces the "file,section" report.
    if (section < 0 || section > 99 || ParamLoadOrEmpty(file, SECTION_KIND, static_cast<std::uint16_t>(section)) == 65535)
        return done(loadSection(file, section));
    // The loaded set's raw text of name=value pairs separated by ':' is copied from the task
    // stack, and the set is dropped while the screen is shown.
    StrDesc set = StrConcatN({AreaPeek(area::TASKSTACK)});
    ParamDrop();
    if (set.isError()) return done(StrError(set));

    // One field per integer or string key.
    std::uint16_t n = set.len ? ListCount(set, ':') : 0;
    StrDesc spec = StrView("");
    StrDesc names = StrView("");
    std::uint16_t fields = 0;
    for (std::uint16_t i = 1; i <= n; ++i) {
        StrDesc item = StrTrim(ListItem(set, ':', i));
        std::uint16_t eq = StrFindChar(item, 0, '=', false);
        StrDesc name = StrTrim(StrMid(item, 0, eq));
        VarKind kind = name.len ? varClassify(name) : VarKind::INVALID;
        // Only names that varClassify takes as integer or string variables become fields; other
        // pairs keep their values untouched.
        if (kind != VarKind::INTEGER && kind != VarKind::STRING) continue;
        // For an integer key named N the field reads "N: ":"A32":N:[N]; the room of 3 name lengths
        // plus 32 covers the three copies of the name and the fixed text.
        StrDesc field = StrFormat(static_cast<std::uint16_t>(3 * name.len + 32), StrView("\"%s: \":\"%s\":%s:[%s]"), name,
                                  StrView(kind == VarKind::INTEGER ? "A32" : kStringPicture), name, name);
        spec = StrJoin(spec, StrView(","), field);
        names = StrJoin(names, StrView(","), name);
        ++fields;
        if (spec.isError() || names.isError()) return done(StrError(spec.isError() ? spec : names));
    }
    // With no editable keys, no screen is shown and 0 is answered.
    if (fields == 0) return done(err::OK);
    spec = MacroExpand(spec, EDIT_DEFAULTS, set);
    if (spec.isError()) return done(StrError(spec));
    ScreenResult r = ScreenAccept(MsgText(StrView("1004")), spec);
    if (r.code == err::USERCANCELED) return done(err::OK);
    if (r.code) return done(r.code);

    // The entered values replace the keys' values.
    if (ErrCode e = ParamPush(set)) return done(e);
    bool changed = false;
    for (std::uint16_t i = 1; i <= fields; ++i) {
        StrMarkT fm = StrMark();
        StrDesc name = ListItem(names, ',', i);
        // Answer i belongs to name i because fields and names were joined in the same order.
        StrDesc value = StrConcatN({answerItem(r.values, i)});
        StrDesc old = StrConcatN({ParamGet(name)});
        if (value.isError() || old.isError()) {
            ParamDrop();
            return done(err::OUTOFMEMORY);
        }
        // Unchanged values are skipped, so a screen confirmed without edits writes nothing.
        if (value.view() == old.view()) {
            StrRelease(fm);
            continue;
        }
        // The pair's position in the set.
        StrDesc cur = StrConcatN({AreaPeek(area::TASKSTACK)});
        std::uint16_t count = cur.len ? ListCount(cur, ':') : 0, at = 0;
        for (std::uint16_t k = 1; k <= count && !at; ++k) {
            StrDesc item = StrTrim(ListItem(cur, ':', k));
            std::uint16_t eq = StrFindChar(item, 0, '=', false);
            if (StrTrim(StrMid(item, 0, eq)).view() == name.view()) at = k;
        }
        StrDesc next;
        if (value.len == 0) {
            // For an empty answer the pair's position is passed negated with empty text; a key not
            // in the set leaves the set unchanged.
            next = at ? ListSetItem(cur, ':', -static_cast<int>(at), StrView("")) : cur;
        } else {
            StrDesc pair = StrConcatN({name, StrView("="), editedValue(value)});
            // A key that is not yet in the set is appended after a ':'.
            next = at ? ListSetItem(cur, ':', at, pair) : StrJoin(cur, StrView(":"), pair);
        }
        if (next.isError()) {
            ParamDrop();
            return done(StrError(next));
        }
        // The old set is dropped before the new one is pushed, so the stack holds one edited set
        // at a time.
        ParamDrop();
        if (ErrCode e = ParamPush(next)) return done(e);
        changed = true;
        StrRelease(fm);
    }
    // The final set is copied and then dropped, so the task stack is back at the height it had
    // before the ParamPush.
    StrDesc result = StrConcatN({AreaPeek(area::TASKSTACK)});
    ParamDrop();
    if (result.isError()) return done(StrError(result));
    if (!changed) return done(err::OK);
    // The section is rewritten only when at least one key changed.
    return done(writeSection(file, static_cast<std::uint16_t>(section), result));
}

StrDesc GraphReportLimitSpec(std::uint16_t table, StrDesc answers, std::uint16_t& keyField) {
    keyField = 0;
    if (answers.isError()) return answers;
    StrMarkT m = StrMark();
    // Items 4 and 5 of message 0080 supply the words that follow the field name in the from and to
    // labels.
    StrDesc words = MsgText(StrView("0080"));
    StrDesc fromWord = ListItem(words, ',', 4), toWord = ListItem(words, ',', 5);
    StrDesc spec = StrView("");
    std::uint16_t n = fieldCount(table);
    if (n > LIMIT_FIELDS_MAX) n = LIMIT_FIELDS_MAX;
    // Each field item holds a quoted label (name and word), a picture made of the type character
    // and the length, then the name with "{}" and the comparison operator.
    StrDesc format = StrView("'%s %s:':'%c%u':%s{}%s");
    for (std::uint16_t f = 1; f <= n && !spec.isError(); ++f) {
        // Answers are unquoted, trimmed and upper-cased, so "l" and " L " both select a range.
        StrDesc a = StrUpper(StrTrim(StrUnquote(StrTrim(ListItem(answers, ',', f)))));
        if (a.isError()) return StrReturn(m, a);
        // Answers that do not start with L or S, such as "N" or an empty answer, skip the field.
        if (a.len == 0 || (a.ptr[0] != 'L' && a.ptr[0] != 'S')) continue;
        FieldDef def = fieldDef(table, f);
        StrDesc name = fieldName(table, f);
        std::uint16_t max = static_cast<std::uint16_t>(2 * name.len + 64);
        if (a.ptr[0] == 'L') {
            // A range gives two items, >= and <=. For example, field DATE of type D and length 8
            // gives 'DATE <from word>:':'D8':DATE{}>= followed by the <= item.
            spec = StrJoin(spec, StrView(","), StrFormat(max, format, name, fromWord, def.type, def.length, name, ">="));
            spec = StrJoin(spec, StrView(","), StrFormat(max, format, name, toWord, def.type, def.length, name, "<="));
        } else {
            // A single value gives one == item with no word after the name.
            spec = StrJoin(spec, StrView(","), StrFormat(max, format, name, "", def.type, def.length, name, "=="));
        }
        // keyField is the first selected field, whether it was chosen with L or S.
        if (!keyField) keyField = f;
    }
    // If a join fails, the loop stops and the error is what gets returned.
    return StrReturn(m, spec);
}

ErrCode GraphReportCreate() {
    StrMarkT m = StrMark();
    auto done = [&](ErrCode e) {
        StrRelease(m);
        showFailure(e);
        // Every outcome answers 0; failures are only shown.
        return err::OK;
    };
    // Title and flags. The catalogue has no title for this screen: without
    // one the window would show the program's name.
    StrDesc titleSpec = MsgText(StrView("0113"));
    ScreenResult first = ScreenAccept(StrView("New Report"), titleSpec);
    if (first.code == err::USERCANCELED) return done(err::OK);
    if (first.code) return done(first.code);
    ReportSpec spec;
    spec.title = StrConcatN({answerItem(first.values, 1)});
    // Flags start at 3; answer 2 adds MULTI (a merged report) and answer 3 adds HIDDEN.
    spec.flags = 3;
    if (answerYes(answerItem(first.values, 2))) spec.flags |= reportflag::MULTI;
    if (answerYes(answerItem(first.values, 3))) spec.flags |= reportflag::HIDDEN;

    // The table.
    std::uint16_t table = selectTable();
    // 255 from selectTable becomes a failure that names selectTable, and 0 means the user
    // cancelled.
    if (table == 255) return done(ErrorReport(ctx::NONE, err::FEATUREREMOVED, StrView("selectTable")));
    if (table == 0) return done(err::OK);
    spec.table = table;

    // The limit fields.
    StrDesc limitSpec = StrView("");
    std::uint16_t n = fieldCount(table);
    if (n > LIMIT_FIELDS_MAX) n = LIMIT_FIELDS_MAX;
    // One single-character answer per field, for up to 8 fields; field NAME gives
    // 'NAME(L/S):':'A1'.
    for (std::uint16_t f = 1; f <= n; ++f) {
        StrDesc name = fieldName(table, f);
        limitSpec = StrJoin(limitSpec, StrView(","),
                            StrFormat(static_cast<std::uint16_t>(name.len + 32), StrView("'%s(L/S):':'A1'"), name));
    }
    if (limitSpec.isError()) return done(StrError(limitSpec));
    // A table without fields skips the screen and leaves the limits empty.
    if (limitSpec.len) {
        ScreenResult lim = ScreenAccept(MsgText(StrView("0086")), limitSpec);
        if (lim.code == err::USERCANCELED) return done(err::OK);
        if (lim.code) return done(lim.code);
        spec.limits = GraphReportLimitSpec(table, lim.values, spec.keyField);
        if (spec.limits.isError()) return done(StrError(spec.limits));
    }

    // The statistics answers.
    StrDesc file = reportFilePath();
    if (file.isError()) return done(StrError(file));
    bool multi = spec.flags & reportflag::MULTI;
    // A merged report asks with message 1003 and a plain one with 1002.
    StrDesc fields = MsgText(StrView(multi ? "1003" : "1002"));
    for (;;) {
        ScreenResult r = ScreenAccept(MsgText(StrView("1001")), fields);
        if (r.code == err::USERCANCELED) return done(err::OK);
        if (r.code) return done(r.code);
        if (multi) {
            StrMarkT cm = StrMark();
            // For a merged report, answer 1 lists titles to merge, which are resolved against the
            // full index; an unknown or empty list shows 163 and the screen is asked again.
            StrDesc numbers = reportNumbers(reportTitles(file, reporttitles::ALL), answerItem(r.values, 1));
            bool missing = numbers.isError() || answerItem(r.values, 1).len == 0;
            StrRelease(cm);
            if (missing) {
                // An error already recorded while the titles were resolved is kept; otherwise the
                // answer itself is reported.
                if (!ErrorRecordCode()) ErrorReport(ctx::NONE, err::BADINPUTDATA, answerItem(r.values, 1));
                showFailure(err::BADINPUTDATA);
                continue;
            }
        }
        spec.answers = r.values;
        break;
    }
    // createReport shows its own failure.
    ErrCode e = createReport(file, spec, StrView(""), StrView(""));
    // The record is cleared so the wizard's outcome stays 0 with nothing left over.
    ErrorRecordClear();
    (void)e;
    StrRelease(m);
    return err::OK;
}

}  // namespace rt
