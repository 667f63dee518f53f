/*
 * Runs document reports: a definition file's lines are loaded into the shared area, following
 * :INCLUDE and :DYNAMIC_LINE lines, and the current data file is positioned within the limits
 * before a document is printed per record through DocumentPrint. A task line goes reportTaskLine
 * to reportTask, which loads the script and file set and repeats LimitsAsk; LimitsAsk receives the
 * RunArgs and hook that the registered reportWithLimits takes back, and reportWithLimits then
 * calls reportRun. g_reportScript holds the one loaded report script, and g_pdfNames holds each
 * PDF slot's output name between pdfOpen and pdfClose. reportRun drops parameter sets pushed
 * during the run until the task stack is back to the height it had at the start.
 */
#include "app/reportrun.h"

#include <cstring>

#include "core/environ.h"
#include "core/errors.h"
#include "core/errtext.h"
#include "core/files.h"
#include "core/lists.h"
#include "core/log.h"
#include "core/macro.h"
#include "core/paths.h"
#include "core/strarea.h"
#include "core/strfuncs.h"
#include "core/strstack.h"
#include "core/textfile.h"
#include "data/dictionary.h"
#include "data/record.h"
#include "datafile/datafile.h"
#include "datafile/filesets.h"
#include "datafile/scan.h"
#include "datafile/verbs.h"
#include "lang/eval.h"
#include "lang/params.h"
#include "lang/sysvars.h"
#include "lang/varstore.h"
#include "output/device.h"
#include "platform/platform.h"
#include "output/docprint.h"
#include "output/pdf.h"
#include "screens/capture.h"
#include "screens/screentasks.h"
#include "script/script.h"
#include "shell/progress.h"
#include "shell/tasks.h"

namespace rt {

namespace {

// The accumulator array, created with 256 scaled elements when it does not exist yet.
constexpr StrDesc kAccum{"_#(", 3};
// UPSTAT bit that skips limits positioning in reportWithLimits.
constexpr std::uint16_t UPSTAT_NO_LIMITS = 4;
// With this AUXSTAT bit set, accumulators are not cleared before each document; the run bits are
// cleared when reportRun ends.
constexpr std::uint16_t AUXSTAT_KEEP_ACCUMULATORS = 1;
constexpr std::uint16_t AUXSTAT_RUN_BITS = 1 | 2 | 4;
// Formatted with the upper limit: with upper limit "100" the condition compares KEY$() against
// '100'+'z'.
constexpr const char* kDefaultRepeat = "(IER()<2&&KEY$()<='%s'+'z')";
// Used as LIMITS$ items 1 and 2 when LIMITS$ is empty.
constexpr const char* kDefaultLimit1 = "FN$TRIM(FN$PARM(_$(.envvar;.dialog);1);'FIT')";
constexpr const char* kDefaultLimit2 = "FN$TRIM(FN$PARM(_$(.envvar;.dialog);2);'FIT')";
// Includes nest at most this deep (a file including itself stops here).
constexpr int kIncludeDepth = 16;
// The confirmation routine of a Report task given as a data-entry screen.
constexpr std::uint16_t REPORT_CONFIRM_ROUTINE = 5;
// Room the string stack must have before a document.
constexpr std::uint32_t kDocumentRoom = 16384;

// What the limits step hands to reportWithLimits.
struct RunArgs {
    // An empty device makes reportTask pass DeviceSelect as the hook, so the device is asked for
    // each run.
    StrDesc device{"", 0};
    StrDesc definition{"", 0};
    StrDesc conditions{"", 0};
    // reportTask leaves this empty; reportWithLimits puts it in front of COND$ and the screen's
    // condition.
    StrDesc callerCondition{"", 0};
    unsigned flags = 0;
};

// Errors pass through first, and an empty side drops the "&&": ("A>1","") gives "A>1", and
// ("A>1","B<2") gives "A>1&&B<2".
StrDesc joinAnd(StrDesc a, StrDesc b) {
    if (a.isError()) return a;
    if (b.isError()) return b;
    if (a.len == 0) return b;
    if (b.len == 0) return a;
    return StrConcatN({a, StrView("&&"), b});
}

// The condition list without its ";" script part.
StrDesc conditionList(StrDesc sets) { return ListItem(sets, ';', 1); }

// 0 when there is no current file or no control block; reportWithLimits compares it before and
// after a run.
std::uint16_t currentPageSlot() {
    std::uint16_t file = currentFile();
    DataFileCtrl* c = file ? controlBlock(file) : nullptr;
    return c ? c->pageSlot : 0;
}

// --- The definition file ----------------------------------------------------------

bool startsWithWord(StrDesc text, const char* word) {
    // The word must be given in upper case. Text matches regardless of case and must end there or
    // continue with a blank or tab: "include x" matches INCLUDE, "INCLUDED" does not.
    std::size_t n = std::strlen(word);
    if (text.len < n) return false;
    for (std::size_t i = 0; i < n; ++i)
        if (CharUpper(text[i]) != word[i]) return false;
    return text.len == n || text[n] == ' ' || text[n] == '\t';
}

// Declared ahead because directive and loadLines call each other.
ErrCode loadLines(StrDesc name, int depth, bool dynamic);

// A directive line's file name: its expression evaluated.
ErrCode directive(StrDesc rest, int depth, bool dynamic) {
    StrMarkT m = StrMark();
    // The rest of the line is an expression, so the file name can be computed.
    StrDesc file = evalText(StrTrim(rest));
    ErrCode e = file.isError() ? StrError(file) : loadLines(StrTrim(file), depth + 1, dynamic);
    StrRelease(m);
    return e;
}

ErrCode loadLines(StrDesc name, int depth, bool dynamic) {
    // Nested includes deeper than 16 fail, which also stops a file that includes itself.
    if (depth > kIncludeDepth) return ErrorReport(ctx::NONE, err::LOOPFAILURE, name);
    StrMarkT m = StrMark();
    StrDesc path = EnvExpand(name);
    if (path.isError() || path.len == 0 || FileAbsent(path)) {
        ErrCode e = ErrorReport(ctx::Streams, err::FILENOTFOUND, name);
        StrRelease(m);
        return e;
    }
    StrDesc all = FileLoad(path, 0, 65535);
    if (all.isError()) {
        // A NOTFOUND load is reported like a missing file, naming the unexpanded name.
        ErrCode e = StrError(all) == err::NOTFOUND ? ErrorReport(ctx::Streams, err::FILENOTFOUND, name) : StrError(all);
        StrRelease(m);
        return e;
    }
    ErrCode e = 0;
    std::uint32_t at = 0;
    // Lines end at CR, LF or CRLF, and each line is pushed onto the shared area.
    while (!e && at < all.len) {
        std::uint32_t end = at;
        while (end < all.len && all[end] != '\r' && all[end] != '\n') ++end;
        StrDesc line = StrMake(all.ptr + at, end - at);
        at = end;
        // CRLF is consumed as one break, so "a\r\nb" gives two lines and "a\n\nb" gives three, the
        // middle one empty.
        if (at < all.len && all[at] == '\r') ++at;
        if (at < all.len && all[at] == '\n') ++at;
        StrMarkT ml = StrMark();
        if (dynamic) {
            // Dynamic lines get a five-character "    1" prefix and are never checked for
            // directives.
            e = AreaPush(area::SHARED, StrConcat(StrView("    1"), line));
        } else {
            // The first five characters of a static line are a prefix that is skipped before
            // looking for ':'; lines of five characters or fewer are pushed as they are.
            StrDesc text = line.len > 5 ? StrMake(line.ptr + 5, line.len - 5u) : StrView("");
            // ":INCLUDE" is 8 characters, so the expression starts at text+8; for ":DYNAMIC_LINE"
            // it starts at 13.
            if (text.len && text[0] == ':' && startsWithWord(StrMake(text.ptr + 1, text.len - 1u), "INCLUDE"))
                e = directive(StrMake(text.ptr + 8, text.len - 8u), depth, false);
            else if (text.len && text[0] == ':' && startsWithWord(StrMake(text.ptr + 1, text.len - 1u), "DYNAMIC_LINE"))
                e = directive(StrMake(text.ptr + 13, text.len - 13u), depth, true);
            else
                e = AreaPush(area::SHARED, line);
        }
        // Each line's temporaries are released, and only the pushed area entry remains.
        StrRelease(ml);
    }
    StrRelease(m);
    return e;
}

// --- Progress -----------------------------------------------------------------------

ErrCode scanProgress(StrDesc, void*) { return ProgressStep(0, 0, StrView("")); }

// --- The PDF writer behind the device layer -------------------------------------------

char g_pdfNames[PDF_SLOTS + 1][FILE_NAME_MAX + 1];

// Answers the slot that was opened, or PdfOpen's failure code; the name is kept for pdfClose, cut
// to FILE_NAME_MAX characters.
std::uint16_t pdfOpen(StrDesc file) {
    std::uint16_t slot = 0;
    if (ErrCode e = PdfOpen(PdfPosition{}, slot)) return e;
    std::size_t n = file.len > FILE_NAME_MAX ? FILE_NAME_MAX : file.len;
    std::memcpy(g_pdfNames[slot], file.ptr, n);
    g_pdfNames[slot][n] = 0;
    return slot;
}
ErrCode pdfText(std::uint16_t slot, std::uint16_t line, std::uint16_t column, StrDesc text) {
    return PdfWrite(slot, PdfPosition{line, column}, text);
}
ErrCode pdfClose(std::uint16_t slot, bool view) {
    // Slot 0 and slots beyond PDF_SLOTS are rejected before g_pdfNames is indexed.
    if (slot == 0 || slot > PDF_SLOTS) return err::BADFILENUMBER;
    return PdfClose(slot, StrMake(g_pdfNames[slot], std::strlen(g_pdfNames[slot])), view);
}
const DevicePdfHooks kPdfHooks{&pdfOpen, &pdfText, &pdfClose};

// True when `name` matches `pattern` ("@" any one character), ignoring case.
bool atMatch(StrDesc name, StrDesc pattern) {
    // Lengths must match: pattern "pdf_@@.png" matches "PDF_AB.PNG" but not "pdf_abc.png".
    if (name.len != pattern.len) return false;
    for (std::uint16_t i = 0; i < name.len; ++i)
        if (pattern[i] != '@' && CharUpper(pattern[i]) != CharUpper(name[i])) return false;
    return true;
}

bool pictureExists(StrDesc name) {
    StrMarkT m = StrMark();
    // The picture is searched along the DOCPATH environment setting.
    StrDesc path = FileSearch(EnvGet(envstr::DOCPATH), name);
    bool found = !path.isError() && path.len;
    StrRelease(m);
    return found;
}

}  // namespace

// --- Script seam -----------------------------------------------------------------------

// One report runs at a time: its script's index in the script table.
std::uint16_t g_reportScript = SCRIPT_SLOTS;

ErrCode reportScriptLoad(StrDesc script) {
    std::uint16_t index = scriptLoad(script);
    // On failure, scriptLoad's result is returned as the error and g_reportScript is left as it
    // was.
    if (!scriptLoadOk(index)) return index;
    g_reportScript = index;
    return err::OK;
}

void reportScriptUnload() {
    // SCRIPT_SLOTS marks that no script is loaded.
    if (g_reportScript < SCRIPT_SLOTS) scriptUnload(g_reportScript);
    g_reportScript = SCRIPT_SLOTS;
}

// --- Definition and picture --------------------------------------------------------------

ErrCode reportDefinitionLoad(StrDesc name, std::uint16_t& first, std::uint16_t& end) {
    // The lines are appended to the shared area; on failure the area is cut back, so it is
    // unchanged and first equals end.
    first = AreaCount(area::SHARED);
    ErrCode e = loadLines(name, 0, false);
    end = AreaCount(area::SHARED);
    if (e) {
        AreaTruncate(area::SHARED, first);
        end = first;
    }
    return e;
}

ErrCode reportPdfHeader(StrDesc definition) {
    StrMarkT m = StrMark();
    // With definition INVOICE.DOC and database item "SHOP", the tries are pdf_SHOP_INVOICE.png,
    // then pdf_INVOICE.png.
    StrDesc base = PathPart(PathNormalize(definition), pathpart::NAME);
    StrDesc database = StrUnquote(StrTrim(ListItem(EnvGet(envstr::DATABASE), ',', 2)));
    StrDesc chosen = StrView("");
    StrDesc first = StrConcatN({StrView("pdf_"), database, StrView("_"), base, StrView(".png")});
    StrDesc second = StrConcatN({StrView("pdf_"), base, StrView(".png")});
    if (!first.isError() && database.len && pictureExists(first)) {
        chosen = first;
    } else if (!second.isError() && pictureExists(second)) {
        chosen = second;
    } else if (FileFind(FolderFile(StrView("pdf_*.png"), folder::DEFAULT)) == 0) {
        StrDesc names = StrTop();
        for (std::uint16_t at = 0; at < names.len;) {
            std::uint16_t end = at;
            while (end < names.len && names[end] != '\0') ++end;
            StrDesc one = StrMake(names.ptr + at, end - at);
            if (one.len && !second.isError() && atMatch(second, one)) {
                chosen = FolderFile(one, folder::DEFAULT);
                break;
            }
            at = static_cast<std::uint16_t>(end + 1);
        }
    }
    // When no picture is found, the page picture is set to empty.
    ErrCode e = PdfSetPagePicture(chosen.isError() ? StrView("") : chosen);
    StrRelease(m);
    return e;
}

// --- The run ------------------------------------------------------------------------------

ErrCode reportRun(StrDesc device, StrDesc definition, StrDesc conditions, StrDesc callerCondition,
                  StrDesc upperLimit, unsigned flags, DeviceHook hook) {
    (void)flags;
    StrMarkT m = StrMark();
    // The height is recorded so that step 9 drops the AUXLOAD set and any others pushed during the
    // run.
    const std::uint16_t paramHeight = AreaCount(area::TASKSTACK);
    // 1. The device.
    if (hook) {
        device = hook(device);
        // The device hook can cancel: an empty answer ends the run with USERCANCELED.
        if (device.isError() || device.len == 0) {
            ErrCode e = device.isError() ? StrError(device) : err::USERCANCELED;
            StrRelease(m);
            return e;
        }
    } else if (device.len == 0) {
        device = StrView("CON");
    }
    // 2. Further parameter sections.
    ErrCode e = 0;
    // AUXLOAD items "file;section", such as "A.PPN;2,B.PPN;5", are read and joined with ':' into
    // one pushed set; unreadable sections are skipped.
    StrDesc aux = evalParam(paramValue(param::AUXLOAD));
    if (!aux.isError() && aux.len) {
        StrDesc joined = StrView("");
        for (std::uint16_t i = 1, n = ListCount(aux, ','); i <= n; ++i) {
            StrDesc item = ListItemValue(aux, ',', i);
            StrDesc file = ListItem(item, ';', 1);
            auto section = static_cast<std::uint16_t>(StrToInt(ListItem(item, ';', 2)));
            StrDesc text = TextFileJoin(file, section, section, StrView(":"));
            if (!text.isError()) joined = joined.len ? StrConcatN({joined, StrView(":"), text}) : text;
        }
        if (!joined.isError()) e = ParamPush(joined);
    }
    // 3. Accumulators and the parameter prefix.
    ArrayShape shape;
    // A non-zero arrayShape result means the array is missing, and it is created.
    if (!e && arrayShape(kAccum, shape) != 0) {
        VarArg size;
        size.num = 256 * static_cast<std::int64_t>(numScale());
        e = arrayCreate(kAccum, &size, 1);
    }
    // AUX is zero during the run and restored at the end.
    const std::int16_t savedAux = sysGet(SysVar::AUX);
    sysSet(SysVar::AUX, 0);
    // 4. The document context.
    DocumentContext ctx;
    ctx.definitionName = definition;
    ctx.upperLimit = upperLimit;
    StrDesc conds = conditionList(conditions);
    // Condition items 1 to 4 are start, step, repeat and document; the document condition is
    // joined with the caller's.
    ctx.startCondition = StrTrim(ListItem(conds, ',', 1));
    ctx.stepCondition = StrTrim(ListItem(conds, ',', 2));
    ctx.repeatCondition = StrTrim(ListItem(conds, ',', 3));
    ctx.documentCondition = joinAnd(StrTrim(ListItem(conds, ',', 4)), callerCondition);
    ctx.progressMode = StrTrim(paramValue(param::PROG_MODE));
    const std::uint16_t file = currentFile();
    StrDesc defaultRepeat = StrFormat(512, StrView(kDefaultRepeat), upperLimit);
    // A file with an N_LINE field gets the default repeat condition when none is given.
    if (ctx.repeatCondition.len == 0 && file && fieldPosition(file, StrView("N_LINE")) != DICT_NOFIELD)
        ctx.repeatCondition = defaultRepeat;
    // Failed values become empty, so later steps see no condition instead of an error.
    for (StrDesc* s : {&ctx.startCondition, &ctx.stepCondition, &ctx.repeatCondition, &ctx.documentCondition,
                       &ctx.progressMode, &defaultRepeat})
        if (s->isError()) *s = StrView("");
    StrDesc counter = evalParam(paramValue(param::COUNTER));
    if (counter.isError()) counter = StrView("");
    const bool pdf = (DeviceKindOf(device) & devkind::PDF) != 0;
    if (!e && pdf) e = reportPdfHeader(definition);
    // 5. The start condition.
    if (!e) {
        // A start condition of 0 ends with OUTOFDATA, and results of 122 and above are failures.
        ErrCode start = evalCondition(ctx.startCondition);
        if (start == 0) e = err::OUTOFDATA;
        else if (start >= 122) e = start;
    }
    // 6. The device; 7. the definition.
    bool opened = false, loaded = false;
    if (!e) {
        e = DeviceOpen(device, ctx.device);
        // opened is taken from the device itself, so it is closed even when DeviceOpen failed
        // after opening it.
        opened = ctx.device.open;
    }
    if (!e) {
        e = reportDefinitionLoad(definition, ctx.firstLine, ctx.endLine);
        loaded = !e;
    }
    // 8. The record loop.
    if (!e) {
        DocumentProgress(ctx);
        std::uint16_t stepFlags = 0;
        // The current record's key, up to 512 bytes, used to find the record again for extra
        // copies and to compare after a document.
        char kept[512];
        std::uint16_t keptLen = 0;
        ErrCode status = 0;
        for (;;) {
            StrMarkT ml = StrMark();
            // COUNTER gives the number of extra copies: a value of 2 prints 3 documents; no
            // counter prints one.
            std::int32_t copies = counter.len ? static_cast<std::int32_t>(evalInteger(counter)) : 0;
            status = 0;
            const std::uint16_t f = currentFile();
            DataFileCtrl* c = f ? controlBlock(f) : nullptr;
            // Without a step condition the scan advances the file itself; with one, positioning is
            // left to that condition.
            if (ctx.stepCondition.len == 0 && c) {
                status = scanStep(f, stepFlags, callerCondition, upperLimit, &scanProgress, nullptr);
                if (status < 2) {
                    StrDesc key = keyValue(f, c->currentKey);
                    keptLen = key.isError() ? 0 : (key.len > sizeof kept ? sizeof kept : key.len);
                    if (keptLen) std::memcpy(kept, key.ptr, keptLen);
                }
            }
            if (status < 2) {
                ErrCode step = evalCondition(ctx.stepCondition);
                if (step >= 122) {
                    status = step;
                } else if (step == 1) {
                    for (std::int32_t copy = 0; copy <= copies && !e; ++copy) {
                        // Each extra copy finds the kept key again, because printing may have
                        // moved the file; if the key is not found, an internal error is raised.
                        if (copy > 0 && c) {
                            scanEnd(f);
                            std::uint16_t st = findKey(f, c->currentKey, StrMake(kept, keptLen), 0);
                            if (st != 0) {
                                e = ErrorReport(ctx::DataFile, err::INTERNALERROR, StrMake(kept, keptLen));
                                break;
                            }
                        }
                        // Low string-stack room is only logged, and printing goes on.
                        if (StrScratch().len < kDocumentRoom) LogLine(StrView("Out of Memory"), 1);
                        // Unless AUXSTAT bit 1 is set, accumulators are cleared before every
                        // document.
                        if (!sysTest(SysVar::AUXSTAT, AUXSTAT_KEEP_ACCUMULATORS)) evalErrors(StrView("_#('CLS')"));
                        e = DocumentPrint(ctx);
                    }
                }
            }
            if (e) {
                StrRelease(ml);
                break;
            }
            // After a document that set END, when there is no repeat condition of its own, the
            // scan is advanced if the key is unchanged or the caller's condition no longer holds.
            if (status == 0 && (ctx.flags & docflag::END) &&
                (ctx.repeatCondition.len == 0 || StrCompare(ctx.repeatCondition, defaultRepeat) == 0) && c) {
                StrDesc key = keyValue(f, c->currentKey);
                bool same = !key.isError() && key.len == keptLen && std::memcmp(key.ptr, kept, keptLen) == 0;
                if (same || evalCondition(callerCondition) == 0) {
                    DocumentProgress(ctx);
                    stepFlags |= scanflag::ADVANCE;
                }
            }
            // STOPS, a status of 122 or more, or an empty repeat condition ends the loop; events
            // are pumped so that a progress cancel is seen.
            bool more = !(ctx.flags & docflag::STOPS) && status < 122 && ctx.repeatCondition.len;
            if (more) {
                platform::backend().pumpEvents();
                if (ProgressState().cancelled) more = false;
            }
            if (more && evalCondition(ctx.repeatCondition) != 1) more = false;
            StrRelease(ml);
            if (!more) break;
        }
        if (!e && status >= 128) e = status;
        // A cancel from the document becomes USERCANCELED, which reportTask turns into 0.
        if (!e && (ctx.flags & docflag::CANCEL)) e = err::USERCANCELED;
    }
    // 9. Clean up.
    if (loaded) AreaTruncate(area::SHARED, ctx.firstLine);
    if (StrCompare(ctx.progressMode, StrView("NONE")) != 0) ProgressClose();
    if (opened) {
        // Finishing runs only without an earlier failure, but closing always runs; a close failure
        // is returned only when nothing failed before it.
        if (!e) e = DeviceFinish(ctx.device);
        ErrCode c = DeviceClose(ctx.device);
        if (!e) e = c;
    }
    sysFlag(SysVar::AUXSTAT, AUXSTAT_RUN_BITS, false);
    sysSet(SysVar::AUX, savedAux);
    while (AreaCount(area::TASKSTACK) > paramHeight) ParamDrop();
    StrRelease(m);
    return e;
}

ErrCode reportWithLimits(StrDesc condition, void* run, DeviceHook hook) {
    const RunArgs& a = *static_cast<const RunArgs*>(run);
    StrMarkT m = StrMark();
    const std::uint16_t pageAtStart = currentPageSlot();
    StrDesc cond = condition;
    StrDesc upper = StrView("");
    ErrCode status = 0;
    // Unless UPSTAT bit 4 is set, the condition becomes the caller's, then COND$, then the
    // screen's; the file is placed at the lower limit on key INDEX% (0 means key 1) and scanned to
    // the first matching record.
    if (!sysTest(SysVar::UPSTAT, UPSTAT_NO_LIMITS)) {
        cond = joinAnd(joinAnd(a.callerCondition, evalParam(MacroExpand(paramValue(param::COND), 0))), condition);
        StrDesc limits = paramValue(param::LIMITS);
        StrDesc lowerExpr = limits.len ? ListItem(limits, ',', 1) : StrView(kDefaultLimit1);
        StrDesc upperExpr = limits.len ? ListItem(limits, ',', 2) : StrView(kDefaultLimit2);
        StrDesc lower = lowerExpr.len ? evalText(lowerExpr) : StrView("");
        upper = upperExpr.len ? evalText(upperExpr) : StrView("");
        if (cond.isError()) status = StrError(cond);
        else if (lower.isError()) status = StrError(lower);
        else if (upper.isError()) status = StrError(upper);
        const std::uint16_t file = currentFile();
        if (!status && file) {
            std::int32_t index = paramInt(param::INDEX);
            status = findKey(file, static_cast<std::uint16_t>(index ? index : 1), lower, findflag::ATORAFTER);
            if (status < 2) {
                ProgressOpen(0, 0, false);
                status = scanStep(file, 0, cond, upper, &scanProgress, nullptr);
                ProgressClose();
            }
            // A cancelled scan becomes UNDEFWARNING, which ends quietly with 0.
            if (status == err::USERCANCELED) status = err::UNDEFWARNING;
        }
    }
    ErrCode e;
    if (status < 2) {
        e = reportRun(a.device, a.definition, a.conditions, cond.isError() ? StrView("") : cond,
                      upper.isError() ? StrView("") : upper, a.flags, hook);
    } else if (status == err::UNDEFWARNING) {
        e = 0;
    } else if (status < 122) {
        // Statuses from 2 to 121, meaning no matching record, show OUTOFDATA.
        e = ErrorShow(err::OUTOFDATA);
    } else {
        e = status;
    }
    // The scan is ended when the page slot changed during the run.
    if (currentPageSlot() != pageAtStart && currentFile()) scanEnd(currentFile());
    StrRelease(m);
    return e;
}

ErrCode reportTask(StrDesc device, StrDesc definition, StrDesc conditions, StrDesc fileSet, unsigned flags) {
    StrMarkT m = StrMark();
    ErrCode e = 0;
    // The script name is the part of the conditions after ';'.
    StrDesc script = StrTrim(ListItem(conditions, ';', 2));
    bool scriptLoaded = false;
    if (!script.isError() && script.len) {
        e = reportScriptLoad(script);
        // Script failures of 122 and above stop before the file set is touched.
        if (e >= 122) {
            StrRelease(m);
            return e;
        }
        scriptLoaded = true;
    }
    bool setOpened = false;
    if (!fileSet.isError() && fileSet.len) {
        std::uint16_t st = selectFileSet(fileSet);
        if (st >= 122) e = st;
        else setOpened = true;
        // Status 2 still counts as opened, so the set is restored, but no report runs.
        if (st == 2) e = err::OUTOFDATA;
    }
    RunArgs args;
    args.device = device;
    args.definition = definition;
    args.conditions = conditions;
    args.flags = flags;
    DeviceHook hook = device.len == 0 ? &DeviceSelect : nullptr;
    while (!e) {
        StrMarkT ml = StrMark();
        StrDesc bound = MacroExpand(paramValue(param::ACBOUND), 0);
        if (bound.isError()) {
            e = StrError(bound);
            break;
        }
        e = LimitsAsk(bound, flags, &args, hook);
        // While results stay at 2 or below, ACBOUND$ is not empty and REPORT_NO_REPEAT is clear,
        // the limits screen comes back after each report.
        const bool again = e <= 2 && bound.len && !(flags & REPORT_NO_REPEAT);
        StrRelease(ml);
        if (!again) break;
        e = 0;
    }
    if (setOpened) selectFileSet(StrView("RESTORE"));
    if (scriptLoaded) reportScriptUnload();
    StrRelease(m);
    // Cancelling is not a failure for the task line.
    return e == err::USERCANCELED ? 0 : e;
}

// --- The task line ---------------------------------------------------------------------------

namespace {

// The report task with the parameters of the current set.
ErrCode reportFromParameters() {
    StrMarkT m = StrMark();
    // A device list such as "LPT1,COPIES=2" becomes "LPT1 /COPIES=2".
    StrDesc device = evalParam(paramValue(param::DEVICE));
    // Device options given as a list: each comma outside quotes starts an option.
    if (!device.isError()) {
        StrDesc text = StrView("");
        for (std::uint16_t i = 1, n = ListCount(device, ','); i <= n; ++i)
            text = i == 1 ? ListItem(device, ',', i) : StrConcatN({text, StrView(" /"), ListItem(device, ',', i)});
        device = text;
    }
    StrDesc definition = evalParam(paramValue(param::DOCNAME));
    StrDesc sets = paramValue(param::DOCSETS);
    StrDesc fileSet = evalParam(paramValue(param::OPEN));
    ErrCode e = 0;
    // The first failed value's error is kept.
    for (StrDesc s : {device, definition, sets, fileSet})
        if (!e && s.isError()) e = StrError(s);
    if (!e) e = reportTask(StrTrim(device), StrTrim(definition), sets, StrTrim(fileSet), 0);
    StrRelease(m);
    return e;
}

}  // namespace

ErrCode reportTaskLine(StrDesc args) {
    StrMarkT m = StrMark();
    ErrCode e = 0;
    const std::uint16_t items = ListCount(args, ',');
    StrDesc first = StrTrim(ListItem(args, ',', 1));
    StrDesc ext = StrUpper(PathPart(first, pathpart::EXT));
    // For the "file.PPN,section" form the section is loaded with kind 1, SET$ is expanded and
    // evaluated, then the report runs from its parameters.
    if (items == 2 && !ext.isError() && ext.view() == "PPN") {
        auto section = static_cast<std::uint16_t>(StrToInt(StrTrim(ListItem(args, ',', 2))));
        if (ParamLoad(EnvExpand(first), 1, section) == 65535) {
            e = ErrorReport(ctx::Streams, err::FILENOTFOUND, first);
        } else {
            StrDesc set = MacroExpand(ParamGet(StrView("SET$")), 1);
            if (set.isError()) e = StrError(set);
            else if (set.len) e = evalErrors(set);
            if (!e) e = reportFromParameters();
            // The section is dropped after the run, whatever the outcome.
            ParamDrop();
        }
    } else if (items >= 5) {
        // A data-entry screen whose confirmation prints (routine 5: DOCNAME$ on DEVICE$).
        e = ListItemNumber(args, ',', 7) == 8 ? AcceptTask(args, REPORT_CONFIRM_ROUTINE)
                                              : CaptureTask(args, capflag::DEFAULT, REPORT_CONFIRM_ROUTINE);
    } else if (StrToInt(StrTrim(ListItem(args, ',', 2))) != 0) {
        e = ErrorReport(ctx::NONE, err::SINTAXERROR, args);
    } else {
        // Otherwise colons are read as commas: "CON:INVOICE.DOC" gives device CON and definition
        // INVOICE.DOC; the file set comes from the FILE key of the original arguments.
        StrDesc text = StrReplaceAll(args, StrView(":"), StrView(","), true);
        StrDesc device = StrTrim(ListItem(text, ',', 1));
        StrDesc definition = StrTrim(ListItem(text, ',', 2));
        StrDesc fileSet = KeyValueFind(args, StrView("FILE"), 3);
        e = reportTask(device, definition, paramValue(param::DOCSETS), fileSet, 0);
    }
    StrRelease(m);
    return e;
}

void ReportRunnerRegister() {
    // The Report task, the limits routine and the PDF hooks are installed together.
    TaskHandlerSet(TaskKind::Report, &reportTaskLine);
    LimitsReportSet(&reportWithLimits);
    DevicePdfHooksSet(&kPdfHooks);
}

}  // namespace rt
